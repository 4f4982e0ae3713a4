# SPDX-License-Identifier: MIT
# Makes a program's page folder, in CMake's script mode (run after the
# program is linked; see webpage.cmake).
foreach(name IN ITEMS PROGRAM BUILT OUT TITLE STYLE_HASH SOURCES ICONS LICENSE README QT_NOTICES)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "page.cmake needs -D${name}=...")
    endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/icons ${OUT}/licenses)
foreach(file IN ITEMS ${PROGRAM}.js ${PROGRAM}.wasm qtloader.js)
    file(COPY_FILE ${BUILT}/${file} ${OUT}/${file})
endforeach()
file(COPY_FILE ${SOURCES}/start.js ${OUT}/start.js)
file(COPY_FILE ${SOURCES}/page.css ${OUT}/page.css)
foreach(icon IN ITEMS korvath.svg korvath-32.png korvath-128.png korvath-256.png)
    file(COPY_FILE ${ICONS}/${icon} ${OUT}/icons/${icon})
endforeach()
file(COPY_FILE ${LICENSE} ${OUT}/LICENSE.txt)
file(COPY_FILE ${README} ${OUT}/README.txt)
file(COPY ${QT_NOTICES}/licenses/ DESTINATION ${OUT}/licenses/qt)
file(COPY_FILE ${QT_NOTICES}/qt-source.txt ${OUT}/licenses/qt/SOURCE.txt)

# The progress bar's end is the program's size.
file(SIZE ${OUT}/${PROGRAM}.wasm KORVATH_WASM_BYTES)
set(KORVATH_PROGRAM ${PROGRAM})
set(KORVATH_PAGE_TITLE ${TITLE})
set(KORVATH_TOOLKIT_STYLE_HASH ${STYLE_HASH})
configure_file(${SOURCES}/index.html.in ${OUT}/index.html @ONLY)
configure_file(${SOURCES}/manifest.webmanifest.in ${OUT}/manifest.webmanifest @ONLY)

# What the service worker keeps: everything the page loads (the licences
# are only linked to), and the folder's own address, which serves the page.
# Its version is a digest of all of them.
set(kept ${PROGRAM}.js ${PROGRAM}.wasm qtloader.js start.js page.css index.html
         manifest.webmanifest icons/korvath.svg icons/korvath-32.png icons/korvath-128.png
         icons/korvath-256.png)
set(digests)
foreach(file IN LISTS kept)
    file(SHA256 ${OUT}/${file} digest)
    string(APPEND digests "${digest} ${file}\n")
endforeach()
string(SHA256 KORVATH_PAGE_VERSION "${digests}")
string(SUBSTRING ${KORVATH_PAGE_VERSION} 0 16 KORVATH_PAGE_VERSION)
list(TRANSFORM kept REPLACE "^(.+)$" "'\\1'")
list(PREPEND kept "'./'")
list(JOIN kept ", " KORVATH_PAGE_FILES)
configure_file(${SOURCES}/service-worker.js.in ${OUT}/service-worker.js @ONLY)
