# SPDX-License-Identifier: MIT
# Makes the Windows packages from a finished build, in CMake's script mode
# (the `windows_packages` target runs it):
# - STAGE/korvath-VERSION/: korvath.exe, LICENSE.txt, README.txt and Qt's
#   notices, as the zip unpacks and as the installer installs them;
# - ZIP, that folder zipped, its entries in a fixed order with one time;
# - SETUP, the NSIS installer, whose file list is written here from the
#   same folder, so that the uninstaller removes exactly those files.
foreach(name IN ITEMS EXE LICENSE README QT_NOTICES STAGE ZIP ZIP_PROGRAM NSI NSIS_FILES SETUP
                      MAKENSIS VERSION EPOCH)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "package.cmake needs -D${name}=...")
    endif()
endforeach()

set(top korvath-${VERSION})
set(folder ${STAGE}/${top})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${folder}/licenses)
file(COPY_FILE ${EXE} ${folder}/korvath.exe)
file(COPY_FILE ${LICENSE} ${folder}/LICENSE.txt)
file(COPY_FILE ${README} ${folder}/README.txt)
file(COPY ${QT_NOTICES}/licenses/ DESTINATION ${folder}/licenses/qt)
file(COPY_FILE ${QT_NOTICES}/qt-source.txt ${folder}/licenses/qt/SOURCE.txt)
# The zip keeps each entry's Unix permissions, which the copies took from
# the user's umask: the same for every build, as a package's are.
file(CHMOD_RECURSE ${folder} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)
file(CHMOD ${folder}/korvath.exe PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${folder}/*)
list(SORT files)

# The zip: the file list in sorted order, every entry with the same time,
# and nothing of the build machine's: no owners, no access or change times
# (zip -X leaves out the extra fields that hold them). A zip's times are
# local times without a zone: written in UTC, whatever the zone of the
# machine that makes it.
file(REMOVE ${ZIP})
string(REPLACE ";" "\n" listing "${files}")
file(WRITE ${STAGE}/zip-files "${listing}\n")
execute_process(COMMAND touch -h -d @${EPOCH} ${files} WORKING_DIRECTORY ${STAGE}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -D -q ${ZIP} -@
                INPUT_FILE ${STAGE}/zip-files WORKING_DIRECTORY ${STAGE}
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${STAGE}/zip-files)

# The installer's file list: each folder, then its files; the uninstaller
# removes the files, then the folders, deepest first.
set(install "!macro InstallKorvathFiles\n")
set(remove "!macro RemoveKorvathFiles\n")
set(folders)
set(current "(none yet)")
foreach(file IN LISTS files)
    string(REPLACE "${top}/" "" inside "${file}")
    get_filename_component(directory "${inside}" DIRECTORY)
    string(REPLACE "/" "\\" windowsPath "${inside}")
    if(NOT directory STREQUAL current)
        if(directory)
            string(REPLACE "/" "\\" windowsDirectory "${directory}")
            string(APPEND install "    SetOutPath \"$INSTDIR\\${windowsDirectory}\"\n")
            list(APPEND folders "${windowsDirectory}")
        else()
            string(APPEND install "    SetOutPath \"$INSTDIR\"\n")
        endif()
        set(current "${directory}")
    endif()
    string(APPEND install "    File \"${STAGE}/${file}\"\n")
    string(APPEND remove "    Delete \"$INSTDIR\\${windowsPath}\"\n")
endforeach()
string(APPEND install "    SetOutPath \"$INSTDIR\"\n!macroend\n")
# Parent folders too (licenses above licenses\qt), deepest first.
set(all_folders)
foreach(windowsDirectory IN LISTS folders)
    set(path "${windowsDirectory}")
    while(path)
        list(APPEND all_folders "${path}")
        string(FIND "${path}" "\\" last REVERSE)
        if(last EQUAL -1)
            set(path "")
        else()
            string(SUBSTRING "${path}" 0 ${last} path)
        endif()
    endwhile()
endforeach()
list(REMOVE_DUPLICATES all_folders)
list(SORT all_folders)
list(REVERSE all_folders)
foreach(windowsDirectory IN LISTS all_folders)
    string(APPEND remove "    RMDir \"$INSTDIR\\${windowsDirectory}\"\n")
endforeach()
string(APPEND remove "!macroend\n")
file(WRITE ${NSIS_FILES} "; Made by package.cmake from the staged folder.\n${install}${remove}")

file(REMOVE ${SETUP})
execute_process(COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 ${NSI} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Windows packages: ${ZIP} ${SETUP}")
