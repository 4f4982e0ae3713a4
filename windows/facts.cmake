# SPDX-License-Identifier: MIT
# What the tests, benches and tools need to know of the program, read from
# the windows' layouts and the project's settings, so that each is written
# once: the windows' titles and fixed sizes, where their controls lie, the
# points a user clicks (the middles of "About" and " X"), the room kept for
# a window's frame, the version and the release page. Written into the build
# as facts/korvath_facts.h (for C++) and facts.json (for the page's tests
# and the tools); KORVATH_MAP_WINDOW_SIZE, KORVATH_MAP_TITLE and
# KORVATH_FRAME_ALLOWANCE are set for the build itself.
#
# Expects KORVATH_FRAME_ALLOWANCE and KORVATH_RELEASE_PAGE set.

set(facts_layouts ${CMAKE_CURRENT_LIST_DIR}/mapwindow.ui ${CMAKE_CURRENT_LIST_DIR}/aboutwindow.ui)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${facts_layouts})
file(READ ${CMAKE_CURRENT_LIST_DIR}/mapwindow.ui facts_map_ui)
file(READ ${CMAKE_CURRENT_LIST_DIR}/aboutwindow.ui facts_about_ui)

# The rectangle (x;y;width;height) of the widget `name` in `ui`: the first
# one after its name, its geometry.
function(korvath_layout_rect ui name out)
    string(FIND "${${ui}}" "name=\"${name}\">" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "windows/facts.cmake: no widget ${name} in ${ui}")
    endif()
    string(SUBSTRING "${${ui}}" ${at} -1 rest)
    if(NOT rest MATCHES "<rect><x>([0-9]+)</x><y>([0-9]+)</y><width>([0-9]+)</width><height>([0-9]+)</height></rect>")
        message(FATAL_ERROR "windows/facts.cmake: widget ${name} in ${ui} has no geometry")
    endif()
    set(${out} ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} PARENT_SCOPE)
endfunction()

# The text of the widget `name` in `ui`.
function(korvath_layout_text ui name out)
    string(FIND "${${ui}}" "name=\"${name}\">" at)
    string(SUBSTRING "${${ui}}" ${at} -1 rest)
    if(at EQUAL -1 OR NOT rest MATCHES "<property name=\"text\">[ \n]*<string>([^<]*)</string>")
        message(FATAL_ERROR "windows/facts.cmake: no text of ${name} in ${ui}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# The window's title in `ui`, and its one fixed size: geometry,
# minimumSize and maximumSize must agree.
function(korvath_layout_window ui name title_out size_out)
    if(NOT "${${ui}}" MATCHES "<property name=\"windowTitle\">[ \n]*<string>([^<]*)</string>")
        message(FATAL_ERROR "windows/facts.cmake: ${ui} names no window title")
    endif()
    set(${title_out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    korvath_layout_rect(${ui} ${name} rect)
    list(SUBLIST rect 2 2 size)
    list(JOIN size "</width><height>" sizes)
    foreach(bound IN ITEMS minimumSize maximumSize)
        if(NOT "${${ui}}" MATCHES "<property name=\"${bound}\">[ \n]*<size><width>${sizes}</height></size>")
            message(FATAL_ERROR "windows/facts.cmake: the geometry, minimumSize and maximumSize of "
                                "${name} must give the one fixed size it has")
        endif()
    endforeach()
    set(${size_out} ${size} PARENT_SCOPE)
endfunction()

# The middle of a rectangle, in whole pixels (rounded down, as a pointer
# aimed there lands).
function(korvath_middle rect out)
    list(GET rect 0 x)
    list(GET rect 1 y)
    list(GET rect 2 width)
    list(GET rect 3 height)
    math(EXPR mx "${x} + ${width} / 2")
    math(EXPR my "${y} + ${height} / 2")
    set(${out} ${mx} ${my} PARENT_SCOPE)
endfunction()

korvath_layout_window(facts_map_ui form2 KORVATH_MAP_TITLE KORVATH_MAP_WINDOW_SIZE)
korvath_layout_window(facts_about_ui Form3 facts_about_title facts_about_size)
set(facts_controls)
foreach(control IN ITEMS Label1 Label2 Label4 Label5 x1 y1 xy Command1)
    korvath_layout_rect(facts_map_ui ${control} facts_${control})
endforeach()
korvath_layout_rect(facts_about_ui Label1 facts_close_box)
korvath_layout_text(facts_about_ui Label2 facts_about_name)
korvath_middle("${facts_Command1}" facts_about_point)
korvath_middle("${facts_close_box}" facts_close_point)

# Each list of numbers as C++ writes it (a brace list, for Qt's own
# constant types) and as JSON does (an array).
set(facts_map_size ${KORVATH_MAP_WINDOW_SIZE})
set(facts_frame ${KORVATH_FRAME_ALLOWANCE})
foreach(fact IN ITEMS Label1 Label2 Label4 Label5 x1 y1 xy Command1 close_box about_point
                      close_point map_size about_size frame)
    list(JOIN facts_${fact} ", " joined)
    set(facts_${fact}_cpp "{${joined}}")
    set(facts_${fact}_json "[${joined}]")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/korvath_facts.h.in
               ${PROJECT_BINARY_DIR}/facts/korvath_facts.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/facts.json.in ${PROJECT_BINARY_DIR}/facts.json @ONLY)
add_library(korvath_facts INTERFACE)
target_include_directories(korvath_facts INTERFACE ${PROJECT_BINARY_DIR}/facts)
