# SPDX-License-Identifier: MIT
# An exe that takes Windows' DLLs from System32 only.
#
# Windows looks for each DLL that an exe imports in the exe's own folder
# first, unless it is one of Windows' known DLLs (knowndlls.txt). The
# program's own code (systemdlls_win.cpp) makes every later load search
# System32 alone, but the imports in the exe's import table are loaded
# before any of it runs. So the exe imports only known DLLs; every other DLL
# that Qt or Korvath calls is delay-loaded, at its first call.
#
# Which DLLs and functions those are comes from the link itself: the same
# program is linked first with ordinary imports (TARGET_static_imports), and
# its import table gives the delay-import libraries that the real link takes
# instead (delayimports.py). The real exe's delay-import directory is then
# filled in, which GNU ld leaves empty.
find_program(KORVATH_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool of the MinGW-w64 tool chain not found")
endif()
set(KORVATH_KNOWN_DLLS ${CMAKE_CURRENT_LIST_DIR}/knowndlls.txt)
set(korvath_delayimports ${CMAKE_CURRENT_LIST_DIR}/delayimports.py)

function(korvath_take_dlls_from_system32 target)
    # The program itself: every DLL it loads by name comes from System32.
    korvath_platform_sources(${target} ${PROJECT_SOURCE_DIR}/app/systemdlls)
    # The same sources, libraries and kind of program, ordinary imports.
    set(probe ${target}_static_imports)
    get_target_property(sources ${target} SOURCES)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    get_target_property(gui ${target} WIN32_EXECUTABLE)
    add_executable(${probe} EXCLUDE_FROM_ALL ${sources})
    korvath_target_defaults(${probe})
    set_target_properties(${probe} PROPERTIES WIN32_EXECUTABLE "${gui}")
    target_link_libraries(${probe} PRIVATE ${libraries})

    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-delayimports)
    set(arguments ${folder}/link.rsp)
    add_custom_command(OUTPUT ${arguments}
        COMMAND ${KORVATH_PYTHON3} ${korvath_delayimports} libraries $<TARGET_FILE:${probe}>
                ${KORVATH_KNOWN_DLLS} ${CMAKE_DLLTOOL} ${folder}
        DEPENDS ${probe} ${korvath_delayimports} ${KORVATH_KNOWN_DLLS}
        COMMENT "Delay-import libraries for ${target}"
        VERBATIM)
    add_custom_target(${target}_delayimports DEPENDS ${arguments})
    add_dependencies(${target} ${target}_delayimports)
    target_link_options(${target} PRIVATE "@${arguments}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arguments})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${KORVATH_PYTHON3} ${korvath_delayimports} directory $<TARGET_FILE:${target}>
                ${folder}/link.map
        VERBATIM)
endfunction()
