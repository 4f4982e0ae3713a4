# SPDX-License-Identifier: MIT
# Zips a page folder as the release ships it, in CMake's script mode:
#   cmake -DPAGE=build-web/page -DTOP=korvath-VERSION-web -DZIP=FILE
#         -DZIP_PROGRAM=zip -DEPOCH=SECONDS -P zip-page-folder.cmake
# The zip unpacks to TOP/; its entries come in sorted order, each with the
# time EPOCH and a package's permissions, so that the same page always
# makes the same bytes.
foreach(name IN ITEMS PAGE TOP ZIP ZIP_PROGRAM EPOCH)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "zip-page-folder.cmake needs -D${name}=...")
    endif()
endforeach()

get_filename_component(ZIP ${ZIP} ABSOLUTE)
get_filename_component(stage ${ZIP}.stage ABSOLUTE)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(COPY ${PAGE}/ DESTINATION ${stage}/${TOP})
file(CHMOD_RECURSE ${stage}/${TOP} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)
file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE ${stage} ${stage}/${TOP}/*)
list(APPEND files ${TOP})
list(SORT files)
# A zip's times are local times without a zone: written in UTC, whatever
# the zone of the machine that makes it; -X leaves out owners and the
# access and change times, -D the folders' own entries.
string(REPLACE ";" "\n" listing "${files}")
file(WRITE ${stage}/zip-files "${listing}\n")
execute_process(COMMAND touch -h -d @${EPOCH} ${files} WORKING_DIRECTORY ${stage}
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -D -q ${ZIP} -@
                INPUT_FILE ${stage}/zip-files WORKING_DIRECTORY ${stage}
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
