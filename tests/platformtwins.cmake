# SPDX-License-Identifier: MIT
# The choice of platform twins, in CMake's script mode, on a folder of
# made-up twins:
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P platformtwins.cmake
# With -DPLATFORM=... -DNAME=... it only prints the twin that platform
# chooses for NAME, which is how the cases below ask it.
cmake_minimum_required(VERSION 3.25)
if(DEFINED PLATFORM)
    set(${PLATFORM} ON)
    include(${SOURCE_DIR}/tools/platformtwins.cmake)
    korvath_platform_twin(chosen ${NAME})
    get_filename_component(chosen ${chosen} NAME)
    message("chosen: ${chosen}")
    return()
endif()

foreach(name IN ITEMS SOURCE_DIR WORK_DIR)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "platformtwins.cmake needs -D${name}=...")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
foreach(twin IN ITEMS every_wasm every_win every_x11 every_unix every_generic every_stub
                      portable_generic portable_stub unix_unix unix_stub
                      misspelt_wayland misspelt_stub)
    file(WRITE ${WORK_DIR}/${twin}.cpp "")
endforeach()

set(failures)
# What PLATFORM chooses for NAME: the twin WANT, or a failure saying WANT.
function(expect platform name want)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DPLATFORM=${platform}
                            -DNAME=${WORK_DIR}/${name} -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # (CMake folds a long message at the width of its lines.)
    string(REGEX REPLACE "[ \n]+" " " out "${out}")
    if(want MATCHES "\\.cpp$")
        if(NOT status EQUAL 0 OR NOT out MATCHES "chosen: ${want} ")
            string(APPEND failures "\n  ${platform} ${name}: wanted ${want}, got ${out}")
        endif()
    elseif(status EQUAL 0 OR NOT out MATCHES "${want}")
        string(APPEND failures "\n  ${platform} ${name}: wanted a failure saying ${want}, got ${out}")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect(EMSCRIPTEN every every_wasm.cpp)
expect(WIN32 every every_win.cpp)
expect(XCB_FOUND every every_x11.cpp)
expect(NONE every every_unix.cpp)
foreach(platform IN ITEMS EMSCRIPTEN WIN32 XCB_FOUND NONE)
    expect(${platform} portable portable_generic.cpp)
endforeach()
expect(XCB_FOUND unix unix_unix.cpp)
expect(WIN32 unix unix_stub.cpp)
# A twin for no platform, even beside one that would serve.
expect(NONE misspelt "misspelt_wayland.cpp: \"wayland\" is not a platform twin's suffix")
expect(NONE missing "No .*missing_\\*.cpp for this platform \\(unix, generic, stub\\)")

# docs/building.md's table names every twin of the tree, and for each
# platform the one this chooser builds there (empty where none is built).
set(platforms EMSCRIPTEN WIN32 XCB_FOUND NONE) # the table's order of columns
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/bench/*.cpp
     ${SOURCE_DIR}/conversion/*.cpp ${SOURCE_DIR}/windows/*.cpp)
set(names)
foreach(source IN LISTS sources)
    if(source MATCHES "^(.*)_(wasm|win|x11|unix|generic|stub)\\.cpp$")
        list(APPEND names ${CMAKE_MATCH_1})
    endif()
endforeach()
list(REMOVE_DUPLICATES names)
file(STRINGS ${SOURCE_DIR}/docs/building.md rows REGEX "^\\| `[a-z]+/[a-z]+` \\|")
set(listed)
foreach(row IN LISTS rows)
    string(REGEX MATCH "^\\| `([a-z]+/[a-z]+)` \\|" _ "${row}")
    set(name ${CMAKE_MATCH_1})
    list(APPEND listed ${name})
    string(REGEX REPLACE "^\\| `[^`]*` \\|(.*)\\|$" "\\1" cells "${row}")
    string(REPLACE "|" ";" cells "${cells}")
    foreach(column RANGE 3)
        list(GET platforms ${column} platform)
        list(GET cells ${column} cell)
        string(STRIP "${cell}" cell)
        execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DPLATFORM=${platform}
                                -DNAME=${SOURCE_DIR}/${name} -P ${CMAKE_CURRENT_LIST_FILE}
                        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
        set(built "")
        if(status EQUAL 0 AND out MATCHES "chosen: [a-z]+_([a-z0-9]+)\\.cpp")
            set(built ${CMAKE_MATCH_1})
        endif()
        if(NOT cell STREQUAL built)
            string(APPEND failures "\n  docs/building.md: ${name} on ${platform} says \"${cell}\", "
                                   "the build takes \"${built}\"")
        endif()
    endforeach()
endforeach()
foreach(name IN LISTS names)
    if(NOT name IN_LIST listed)
        string(APPEND failures "\n  docs/building.md's table of twins lacks ${name}")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "platform twins chosen wrongly:${failures}")
endif()
message("platform twins: every case chosen as expected")
