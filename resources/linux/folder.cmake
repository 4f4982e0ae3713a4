# SPDX-License-Identifier: MIT
# Lays out the Linux folder in FOLDER and packs it into TARBALL (see
# CMakeLists.txt for the inputs). Every file's time is the commit's, and
# the archive's order and owners fixed, so the same tree packs the same.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/lib/fonts" "${FOLDER}/share/icons" "${FOLDER}/licenses")

file(COPY_FILE "${PROGRAM}" "${FOLDER}/lib/korvath")
execute_process(COMMAND "${STRIP}" "${FOLDER}/lib/korvath" COMMAND_ERROR_IS_FATAL ANY)
file(COPY "${MADE}/korvath" "${MADE}/desktop-entry" DESTINATION "${FOLDER}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)
file(COPY "${HERE}/fonts.conf" DESTINATION "${FOLDER}/lib")
file(COPY_FILE "${MADE}/README.txt" "${FOLDER}/README.txt")
file(COPY_FILE "${LICENSE}" "${FOLDER}/LICENSE.txt")

# The libraries and fonts it brings, as this system has them, and their
# copyrights.
file(STRINGS "${HERE}/bundled.txt" bundled REGEX "^[^#]")
foreach(line IN LISTS bundled)
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 file)
    list(GET fields 1 package)
    get_filename_component(name "${file}" NAME)
    find_file(found_${name} ${name}
              PATHS /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/share/fonts/truetype/liberation2
                    /usr/share/fonts/truetype/dejavu
              NO_DEFAULT_PATH REQUIRED)
    file(REAL_PATH "${found_${name}}" real)
    file(COPY_FILE "${real}" "${FOLDER}/lib/${file}")
    file(COPY_FILE "/usr/share/doc/${package}/copyright" "${FOLDER}/licenses/${package}.copyright")
endforeach()

# Qt's licences, those of the code of others it built in, and its source.
file(COPY "${QT_NOTICES}/licenses/" DESTINATION "${FOLDER}/licenses/qt")
file(COPY_FILE "${QT_NOTICES}/qt-source.txt" "${FOLDER}/licenses/qt/SOURCE.txt")

# What the launcher script puts into the user's own data folder.
file(COPY_FILE "${DESKTOP}" "${FOLDER}/share/${APP_ID}.desktop")
file(COPY_FILE "${RESOURCES}/icons/korvath.svg" "${FOLDER}/share/icons/${APP_ID}.svg")
foreach(size IN ITEMS 16 24 32 48 64 128 256 512)
    file(COPY_FILE "${RESOURCES}/icons/korvath-${size}.png" "${FOLDER}/share/icons/${APP_ID}-${size}.png")
endforeach()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git -C "${HERE}" log -1 --format=%ct OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
get_filename_component(parent "${FOLDER}" DIRECTORY)
execute_process(
    COMMAND tar --sort=name --mtime=@${epoch} --owner=0 --group=0 --numeric-owner
            --mode=go-w -cf - "${TOP}"
    COMMAND xz -9 -T1
    WORKING_DIRECTORY "${parent}" OUTPUT_FILE "${TARBALL}" COMMAND_ERROR_IS_FATAL ANY)
