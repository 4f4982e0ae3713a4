# SPDX-License-Identifier: MIT
# Every place that names the version names the project's version (CMake's
# project(VERSION)), in CMake's script mode:
#   cmake -DVERSION=... -DSOURCE_DIR=... -DBINARY_DIR=... -DWINDOWS=ON|OFF -P version.cmake
# The window texts are checked in the layouts themselves, the rest in what
# the build made of its templates, and the release tool by asking it. The
# tests, the benches, the test bed and the tools spell no window text out:
# they read them from the build's facts (windows/facts.cmake).
foreach(name IN ITEMS VERSION SOURCE_DIR BINARY_DIR WINDOWS)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "version.cmake needs -D${name}=...")
    endif()
endforeach()

# Windows writes a version in four parts.
string(REPLACE "." ";" parts "${VERSION}")
list(LENGTH parts count)
while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
endwhile()
string(REPLACE ";" "." dots "${parts}")
string(REPLACE ";" "," commas "${parts}")

set(disagreements)
# FILE must hold TEXT, exactly.
function(expect file text)
    if(NOT EXISTS "${file}")
        set(disagreements "${disagreements}\n  ${file}: missing" PARENT_SCOPE)
        return()
    endif()
    file(READ "${file}" content)
    string(FIND "${content}" "${text}" at)
    if(at EQUAL -1)
        string(REPLACE "\n" "\\n" shown "${text}")
        set(disagreements "${disagreements}\n  ${file}: no \"${shown}\"" PARENT_SCOPE)
    endif()
endfunction()
# The first match of REGEX in FILE must capture VALUE: the newest entry of a
# list of releases comes first.
function(expect_first file regex value)
    file(STRINGS "${file}" lines REGEX "${regex}")
    list(GET lines 0 first)
    string(REGEX REPLACE ".*${regex}.*" "\\1" found "${first}")
    if(NOT found STREQUAL value)
        set(disagreements "${disagreements}\n  ${file}: \"${found}\" where \"${value}\"" PARENT_SCOPE)
    endif()
endfunction()

expect("${SOURCE_DIR}/windows/mapwindow.ui" "<string> Korvath v.${VERSION} - Portland</string>")
expect("${SOURCE_DIR}/windows/aboutwindow.ui" "<string>Korvath v.${VERSION}</string>")

if(WINDOWS)
    expect("${BINARY_DIR}/app/korvath.rc" "FILEVERSION ${commas}\n")
    expect("${BINARY_DIR}/app/korvath.rc" "PRODUCTVERSION ${commas}\n")
    expect("${BINARY_DIR}/app/korvath.rc" "\"FileVersion\", \"${dots}\"")
    expect("${BINARY_DIR}/app/korvath.rc" "\"ProductVersion\", \"${dots}\"")
    expect("${BINARY_DIR}/app/korvath.exe.manifest" "name=\"Korvath\" version=\"${dots}\"")
    set(packaging "${BINARY_DIR}/packaging")
    expect("${packaging}/installer.nsi" "!define VERSION \"${VERSION}\"\n")
    expect("${packaging}/installer.nsi" "VIProductVersion \"${dots}\"\n")
    expect("${packaging}/README.txt" "Korvath ${VERSION} for Windows\n")
else()
    file(GLOB metainfo "${BINARY_DIR}/resources/*.metainfo.xml")
    expect_first("${metainfo}" "<release version=\"([^\"]*)\"" "${VERSION}")
    expect_first("${BINARY_DIR}/resources/changelog" "^korvath \\(([^)]*)\\)" "${VERSION}")
    expect("${BINARY_DIR}/resources/korvath.1" "\"Korvath ${VERSION}\"")
    expect("${BINARY_DIR}/CPackConfig.cmake" "set(CPACK_PACKAGE_VERSION \"${VERSION}\")")
    execute_process(COMMAND bash "${SOURCE_DIR}/tools/release" --version
                    OUTPUT_VARIABLE released OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT released STREQUAL VERSION)
        string(APPEND disagreements "\n  tools/release --version: \"${released}\" (exit ${status})")
    endif()
endif()

# As they are, or as a pattern for xdotool; this file checks the layouts'
# own and is left out.
file(GLOB_RECURSE readers LIST_DIRECTORIES false
     "${SOURCE_DIR}/tests/*" "${SOURCE_DIR}/testbed/*" "${SOURCE_DIR}/bench/*" "${SOURCE_DIR}/tools/*"
     "${SOURCE_DIR}/.ci/*")
list(FILTER readers EXCLUDE REGEX "/node_modules/|/tests/fuzz/corpus/|\\.(png|gif|ico|ttf)$")
list(REMOVE_ITEM readers "${CMAKE_CURRENT_LIST_FILE}")
foreach(file IN LISTS readers)
    file(READ "${file}" content)
    foreach(text IN ITEMS "Korvath v." "Korvath v\\\\." "About Korvath")
        string(FIND "${content}" "${text}" at)
        if(NOT at EQUAL -1)
            string(APPEND disagreements "\n  ${file}: spells out \"${text}\" (the build's facts have it)")
        endif()
    endforeach()
endforeach()

if(disagreements)
    message(FATAL_ERROR "These disagree with the project's version ${VERSION}:${disagreements}")
endif()
message(STATUS "Every place names version ${VERSION}")
