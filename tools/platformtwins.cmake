# SPDX-License-Identifier: MIT
# What differs by platform lives in twin files, named as Qt names its own:
#
#   NAME_wasm.cpp     in the browser
#   NAME_win.cpp      on Windows
#   NAME_x11.cpp      on Linux and other Unix with X11
#   NAME_unix.cpp     on Linux and other Unix
#   NAME_generic.cpp  where what Qt or the C++ library does alike everywhere
#                     serves (the portable fallback)
#   NAME_stub.cpp     where the platform needs nothing done
#
# This is the one place that chooses between them and the one list of the
# suffixes. A twin with any other suffix is a mistake (a misspelling, a
# platform nobody builds for) that would otherwise be passed over for the
# fallback without a word, so it stops the configure step.
set(KORVATH_ALL_PLATFORM_SUFFIXES wasm win x11 unix generic stub)

# This platform's suffixes, most specific first (XCB_FOUND: Qt's X11
# platform and X11's client library are there).
if(EMSCRIPTEN)
    set(KORVATH_PLATFORM_SUFFIXES wasm generic stub)
elseif(WIN32)
    set(KORVATH_PLATFORM_SUFFIXES win generic stub)
elseif(XCB_FOUND)
    set(KORVATH_PLATFORM_SUFFIXES x11 unix generic stub)
else()
    set(KORVATH_PLATFORM_SUFFIXES unix generic stub)
endif()

# korvath_platform_twin(OUT NAME)
#   sets OUT to the first NAME_SUFFIX.cpp in this platform's order of
#   suffixes; NAME is a full path without the suffix.
function(korvath_platform_twin out name)
    file(GLOB twins LIST_DIRECTORIES false ${name}_*.cpp)
    foreach(twin IN LISTS twins)
        string(REGEX REPLACE "^.*_([^_]*)\\.cpp$" "\\1" suffix ${twin})
        if(NOT suffix IN_LIST KORVATH_ALL_PLATFORM_SUFFIXES)
            list(JOIN KORVATH_ALL_PLATFORM_SUFFIXES ", " known)
            message(FATAL_ERROR "${twin}: \"${suffix}\" is not a platform twin's suffix (${known})")
        endif()
    endforeach()
    foreach(suffix IN LISTS KORVATH_PLATFORM_SUFFIXES)
        if(EXISTS ${name}_${suffix}.cpp)
            set(${out} ${name}_${suffix}.cpp PARENT_SCOPE)
            return()
        endif()
    endforeach()
    list(JOIN KORVATH_PLATFORM_SUFFIXES ", " wanted)
    message(FATAL_ERROR "No ${name}_*.cpp for this platform (${wanted})")
endfunction()

# korvath_platform_sources(TARGET NAME...)
#   adds to TARGET, for each NAME (beside the calling CMakeLists.txt, or a
#   full path without the suffix), its twin for this platform.
function(korvath_platform_sources target)
    foreach(name IN LISTS ARGN)
        if(NOT IS_ABSOLUTE ${name})
            set(name ${CMAKE_CURRENT_SOURCE_DIR}/${name})
        endif()
        korvath_platform_twin(chosen ${name})
        target_sources(${target} PRIVATE ${chosen})
    endforeach()
endfunction()
