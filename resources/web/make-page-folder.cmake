# SPDX-License-Identifier: MIT
# Makes a program's page folder, in CMake's script mode (run after the
# program is linked; see webpage.cmake).
foreach(name IN ITEMS PROGRAM BUILT OUT TITLE STYLE_HASH SOURCES ICONS MAP LICENSE README START QT_NOTICES
                      WHOLE_FONT BROTLI ZOPFLI TERSER)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "make-page-folder.cmake needs -D${name}=...")
    endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/icons ${OUT}/licenses)
file(COPY ${QT_NOTICES}/licenses/ DESTINATION ${OUT}/licenses/qt)
# For the host, not the browser: how nginx serves the folder, and what a
# folder that no longer holds Korvath serves in its place.
file(COPY_FILE ${SOURCES}/nginx.conf ${OUT}/nginx.conf)
file(COPY ${SOURCES}/retired DESTINATION ${OUT})

# The page's files, each as FILE=FROM: what the page loads, and the texts
# its line of links opens. This one list makes the folder and is what the
# service worker keeps, so that the page works offline with its links. A
# FROM ending in .in is filled in, in this order: the page needs the
# program's size.
set(page_files
    ${PROGRAM}.js=${BUILT}/${PROGRAM}.js
    ${PROGRAM}.wasm=${BUILT}/${PROGRAM}.wasm
    qtloader.js=${BUILT}/qtloader.js
    start.js=${START}
    page.css=${SOURCES}/page.css
    map.gif=${MAP}
    icons/korvath.svg=${ICONS}/korvath.svg
    icons/korvath-32.png=${ICONS}/korvath-32.png
    icons/korvath-128.png=${ICONS}/korvath-128.png
    icons/korvath-256.png=${ICONS}/korvath-256.png
    icons/korvath-192.png=${ICONS}/korvath-192.png
    icons/korvath-512.png=${ICONS}/korvath-512.png
    icons/korvath-maskable-512.png=${ICONS}/korvath-maskable-512.png
    icons/korvath-home-180.png=${ICONS}/korvath-home-180.png
    README.txt=${README}
    LICENSE.txt=${LICENSE}
    licenses/qt/LGPL-3.0-only.txt=${QT_NOTICES}/licenses/LGPL-3.0-only.txt
    licenses/qt/SOURCE.txt=${QT_NOTICES}/qt-source.txt
    manifest.webmanifest=${SOURCES}/manifest.webmanifest.in
    index.html=${SOURCES}/index.html.in)

set(KORVATH_PROGRAM ${PROGRAM})
set(KORVATH_PAGE_TITLE ${TITLE})
set(KORVATH_TOOLKIT_STYLE_HASH ${STYLE_HASH})
set(kept)
foreach(entry IN LISTS page_files)
    string(REGEX REPLACE "=.*" "" file "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" from "${entry}")
    if(from MATCHES "\\.in$")
        # The progress bar's end is the program's size.
        file(SIZE ${OUT}/${PROGRAM}.wasm KORVATH_WASM_BYTES)
        configure_file(${from} ${OUT}/${file} @ONLY)
    elseif(file MATCHES "\\.js$")
        # The scripts come before the program can start, so they go with
        # short local names and without their comments but the licence
        # lines: a third of their bytes with brotli. Names the page and
        # the scripts share (qtLoad, the program's entry) stay as they are.
        execute_process(COMMAND ${TERSER} ${from} --compress passes=2 --mangle
                                --comments "/SPDX-License-Identifier|Copyright/"
                                --output ${OUT}/${file}
                        COMMAND_ERROR_IS_FATAL ANY)
    else()
        file(COPY_FILE ${from} ${OUT}/${file})
    endif()
    list(APPEND kept ${file})
endforeach()

# The whole of the font the toolkit embeds in part (where it does), which
# the program fetches the first time a typed text needs it. Most visits
# never do, so the service worker keeps it only once it is fetched.
set(later)
if(WHOLE_FONT)
    file(MAKE_DIRECTORY ${OUT}/fonts)
    file(COPY_FILE ${WHOLE_FONT} ${OUT}/fonts/DejaVuSans.ttf)
    list(APPEND later fonts/DejaVuSans.ttf)
endif()

# The service worker keeps each file with its SHA-256, and installs a
# version only when every file the server sends matches; the version's
# name is a digest of them all and of the worker's own code, so that a
# worker that differs in anything keeps its copy under a name of its own.
file(SHA256 ${SOURCES}/service-worker.js.in digests)
string(APPEND digests " service-worker.js.in\n")
foreach(list IN ITEMS kept later)
    set(listed)
    foreach(file IN LISTS ${list})
        file(SHA256 ${OUT}/${file} digest)
        string(APPEND digests "${digest} ${file}\n")
        list(APPEND listed "    '${file}': '${digest}',")
    endforeach()
    list(JOIN listed "\n" listed_${list})
endforeach()
string(SHA256 KORVATH_PAGE_VERSION "${digests}")
string(SUBSTRING ${KORVATH_PAGE_VERSION} 0 16 KORVATH_PAGE_VERSION)
set(KORVATH_PAGE_FILES "${listed_kept}")
set(KORVATH_PAGE_LATER_FILES "${listed_later}")
configure_file(${SOURCES}/service-worker.js.in ${OUT}/service-worker.js @ONLY)

# The program, its JavaScript and the font compressed ahead of time, at
# the highest levels, beside themselves: a server that serves such files
# (nginx's gzip_static and brotli_static) sends them without compressing on
# every request. The gzip files are made by Zopfli, which any gzip reader
# reads, and which takes a twentieth off what gzip -9 leaves of the
# program, for the hosts that send gzip alone; it stores no name and no
# time, so that the bytes depend on the file alone.
foreach(file IN ITEMS ${PROGRAM}.wasm ${PROGRAM}.js qtloader.js ${later})
    execute_process(COMMAND ${BROTLI} --best --force --output=${OUT}/${file}.br ${OUT}/${file}
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${ZOPFLI} --gzip -c ${OUT}/${file}
                    OUTPUT_FILE ${OUT}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Readable by any web server's user, as the release zips them.
file(GLOB_RECURSE made ${OUT}/*)
file(CHMOD ${made} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
