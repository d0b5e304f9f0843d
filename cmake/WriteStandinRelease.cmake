# cmake -DINSTALLED=<bin folder> -DCHANGES=<release's changed files> -DCLIENT=<release's client program>
#       -DFIXTURES=<fixture update tree> -DVERSION=<1_9_1> -DOUTPUT=<folder> -P WriteStandinRelease.cmake
# Writes the stand-in's update tree: the fixture tree, with the release's data folder holding the
# whole installed tree (every file of INSTALLED/hash.sha1) with the release's changes and its own
# client program on top, and the release's SHA-1 list written from that folder. Files are hard
# links where the file system allows, so a release costs little room.
set(work ${OUTPUT}.tmp)
file(REMOVE_RECURSE ${work})
file(COPY ${FIXTURES}/ DESTINATION ${work})
set(release ${work}/data/${VERSION})
file(REMOVE_RECURSE ${release})
file(MAKE_DIRECTORY ${release})

file(STRINGS ${INSTALLED}/hash.sha1 lines)
set(names)
foreach(line ${lines})
    string(REGEX MATCH "^([^=]+)=" found "${line}")
    if(NOT found)
        message(FATAL_ERROR "${INSTALLED}/hash.sha1: not an entry: ${line}")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
endforeach()
foreach(name ${names})
    get_filename_component(folder ${release}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${INSTALLED}/${name} ${release}/${name} COPY_ON_ERROR)
endforeach()
file(GLOB_RECURSE changes RELATIVE ${CHANGES} LIST_DIRECTORIES false ${CHANGES}/*)
foreach(name ${changes})
    get_filename_component(folder ${release}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(REMOVE ${release}/${name})
    file(COPY_FILE ${CHANGES}/${name} ${release}/${name})
endforeach()
file(REMOVE ${release}/voren)
file(CREATE_LINK ${CLIENT} ${release}/voren COPY_ON_ERROR)

file(GLOB_RECURSE files RELATIVE ${release} LIST_DIRECTORIES false ${release}/*)
list(SORT files)
set(body "")
foreach(name ${files})
    file(SHA1 ${release}/${name} digest)
    file(SIZE ${release}/${name} size)
    string(APPEND body "${name}=${size},${digest}\n")
endforeach()
file(WRITE ${work}/hash/${VERSION}.sha1 "${body}")

file(REMOVE_RECURSE ${OUTPUT})
file(RENAME ${work} ${OUTPUT})
