# SPDX-License-Identifier: MIT
# The page a program built for the browser runs in (included for
# EMSCRIPTEN builds).
#
#   korvath_add_web_page(TARGET FOLDER TITLE)
#     after TARGET is linked, makes FOLDER: the page index.html titled
#     TITLE, the program with Qt's loader, the service worker that keeps it
#     for use offline, the web app manifest and icons, and the licences.

# The style sheet Qt's web platform writes into the page for the windows'
# frames, by its SHA-256: the page's security policy allows this one inline
# style and no other. It is Qt's text with our patches
# (tools/qt-patches/web), so it changes only with them; the browser tests
# see any refusal of it.
set(KORVATH_TOOLKIT_STYLE_HASHES
    "6.8.2" "sha256-ePvpXSPxBuKQhGguIkZ9yBovSrK2Y4v5Gaacy21Sxas=")
# For another Qt, KORVATH_TOOLKIT_STYLE_HASH=sha256-... (set in the
# environment, or with -D) gives its hash.
if(NOT KORVATH_TOOLKIT_STYLE_HASH AND DEFINED ENV{KORVATH_TOOLKIT_STYLE_HASH})
    set(KORVATH_TOOLKIT_STYLE_HASH "$ENV{KORVATH_TOOLKIT_STYLE_HASH}")
endif()
if(NOT KORVATH_TOOLKIT_STYLE_HASH)
    list(FIND KORVATH_TOOLKIT_STYLE_HASHES "${Qt6_VERSION}" known)
    if(known GREATER -1)
        math(EXPR known "${known} + 1")
        list(GET KORVATH_TOOLKIT_STYLE_HASHES ${known} KORVATH_TOOLKIT_STYLE_HASH)
    else()
        message(FATAL_ERROR
            "The page's security policy allows the one style sheet Qt's web platform writes "
            "into the page by its SHA-256, which ${CMAKE_CURRENT_LIST_FILE} knows for other Qt "
            "versions than ${Qt6_VERSION}. To find it: run "
            "KORVATH_TOOLKIT_STYLE_HASH=sha256-unknown bash tools/web run (with the same "
            "KORVATH_QT_WEB), and open the page it serves in Chromium, whose console refuses "
            "the style and names the hash that would allow it ('sha256-...'). Then build with "
            "KORVATH_TOOLKIT_STYLE_HASH set to that (in the environment, or with -D), or add "
            "the pair to KORVATH_TOOLKIT_STYLE_HASHES there.")
    endif()
endif()

set(KORVATH_WEB_SOURCES ${CMAKE_CURRENT_LIST_DIR})

# Korvath's Qt for the web (tools/qt-build) embeds part of its font and
# keeps the whole of it beside itself (in the folder the top level found
# as qt_prefix), for the page to fetch when a text needs it. Another Qt
# embeds its whole font, and the page has no other.
set(KORVATH_WHOLE_FONT "")
if(EXISTS "${qt_prefix}/korvath/fonts/DejaVuSans.ttf")
    set(KORVATH_WHOLE_FONT "${qt_prefix}/korvath/fonts/DejaVuSans.ttf")
endif()

# The page's largest files go compressed ahead of time beside themselves.
find_program(KORVATH_BROTLI brotli REQUIRED)
find_program(KORVATH_ZOPFLI zopfli REQUIRED)
# The page's scripts are minified (make-page-folder.cmake).
find_program(KORVATH_TERSER terser REQUIRED)

function(korvath_add_web_page target folder title)
    # What must not be left to the toolkit's defaults in a page that allows
    # no eval(): the bindings between C++ and JavaScript made as closures,
    # not compiled from strings.
    target_link_options(${target} PRIVATE "SHELL:-s DYNAMIC_EXECUTION=0")
    # Linked for size, as Qt for the web is built: the link's optimiser
    # works on the whole program, Qt's code included, and at the build
    # type's -O3 it left korvath.wasm 4 % larger.
    target_link_options(${target} PRIVATE -Oz)
    # The page runs in browsers alone: none of the runtime's code for Node
    # or for shells.
    target_link_options(${target} PRIVATE "SHELL:-s ENVIRONMENT=web")
    set(readme ${CMAKE_CURRENT_BINARY_DIR}/${target}-page-README.txt)
    set(KORVATH_PROGRAM ${target})
    set(KORVATH_QT_VERSION ${Qt6_VERSION})
    configure_file(${KORVATH_WEB_SOURCES}/README.txt.in ${readme} @ONLY)
    # The page's script sizes the viewport by the map window and its frame.
    set(start ${CMAKE_CURRENT_BINARY_DIR}/${target}-start.js)
    list(GET KORVATH_MAP_WINDOW_SIZE 0 KORVATH_MAP_WINDOW_WIDTH)
    list(GET KORVATH_MAP_WINDOW_SIZE 1 KORVATH_MAP_WINDOW_HEIGHT)
    list(GET KORVATH_FRAME_ALLOWANCE 0 KORVATH_FRAME_WIDTH)
    list(GET KORVATH_FRAME_ALLOWANCE 1 KORVATH_FRAME_HEIGHT)
    configure_file(${KORVATH_WEB_SOURCES}/start.js.in ${start} @ONLY)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=${target} -DBUILT=$<TARGET_FILE_DIR:${target}>
                -DOUT=${folder} -DTITLE=${title} -DSTYLE_HASH=${KORVATH_TOOLKIT_STYLE_HASH}
                -DSOURCES=${KORVATH_WEB_SOURCES} -DICONS=${PROJECT_SOURCE_DIR}/resources/icons
                -DMAP=${PROJECT_SOURCE_DIR}/resources/map.gif
                -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DREADME=${readme} -DSTART=${start}
                -DQT_NOTICES=${KORVATH_QT_NOTICES} -DWHOLE_FONT=${KORVATH_WHOLE_FONT}
                -DBROTLI=${KORVATH_BROTLI} -DZOPFLI=${KORVATH_ZOPFLI} -DTERSER=${KORVATH_TERSER}
                -P ${KORVATH_WEB_SOURCES}/make-page-folder.cmake
        VERBATIM)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
        ${KORVATH_WEB_SOURCES}/index.html.in ${start}
        ${KORVATH_WEB_SOURCES}/page.css ${KORVATH_WEB_SOURCES}/service-worker.js.in
        ${KORVATH_WEB_SOURCES}/manifest.webmanifest.in ${KORVATH_WEB_SOURCES}/nginx.conf
        ${KORVATH_WEB_SOURCES}/retired/service-worker.js ${KORVATH_WEB_SOURCES}/retired/index.html
        ${KORVATH_WEB_SOURCES}/make-page-folder.cmake
        ${readme})
endfunction()
