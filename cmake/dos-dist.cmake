# cmake/dos-dist.cmake: makes the archive for BBS file areas (RIVET11.ZIP for 1.1), in
# script mode (cmake -P), from RIVETON.COM, the DOS documents and the sample reply:
#   -DSOURCE_DIR=  the sources (for the time of the last commit, or of the changelog)
#   -DTEXTS=       the folder of the documents as configured (UTF-8, CR LF), and of the
#                  sample reply REPLY.MSG (code page 437, CR LF, taken as it is)
#   -DPROGRAM=     RIVETON.COM
#   -DSTAGE=       a scratch folder
#   -DARCHIVE=     the archive to make
# The same inputs give the same bytes: the text files in code page 437, every file
# dated SOURCE_DATE_EPOCH in UTC (from the environment; else the time of the last commit
# of the sources' own git history; else, in a tree without history such as a release
# tarball, the date of the newest debian/changelog entry, as the Reproducible Builds
# convention has it), the members in a fixed order, and zip -X -k: no Unix owner, mode
# or extra times.
cmake_minimum_required(VERSION 3.25)

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  # Only a history whose top is the sources: a tarball unpacked inside some other
  # work tree has none of its own.
  execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" sources)
  if(status EQUAL 0 AND NOT top STREQUAL "")
    file(REAL_PATH "${top}" top)
  endif()
  if(status EQUAL 0 AND top STREQUAL sources)
    execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
endif()
if(epoch STREQUAL "" AND EXISTS ${SOURCE_DIR}/debian/changelog)
  # The first trailer line is the newest entry's: " -- NAME <ADDRESS>  DATE".
  file(STRINGS ${SOURCE_DIR}/debian/changelog trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" date "${trailer}")
  if(NOT date STREQUAL "")
    execute_process(COMMAND date -d "${date}" +%s OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR
          "The BBS archive: no SOURCE_DATE_EPOCH, no git history and no debian/changelog date to take it from")
endif()

set(members RIVETON.COM RIVETON.DOC FILE_ID.DIZ RIVEDIT.BAT REPLY.MSG)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY_FILE ${PROGRAM} ${STAGE}/RIVETON.COM)
file(COPY_FILE ${TEXTS}/REPLY.MSG ${STAGE}/REPLY.MSG)
foreach(text RIVETON.DOC FILE_ID.DIZ RIVEDIT.BAT)
  execute_process(COMMAND iconv -f UTF-8 -t CP437 ${TEXTS}/${text}
                  OUTPUT_FILE ${STAGE}/${text} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${text}: not all of it can be written in code page 437")
  endif()
endforeach()
foreach(member IN LISTS members)
  file(CHMOD ${STAGE}/${member} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC touch -d @${epoch} ${STAGE}/${member}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot date ${member}")
  endif()
endforeach()

file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -k -D -q ${ARCHIVE} ${members}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zip failed (Debian's zip package)")
endif()
# The time the members carry, for the check of this archive after later commits.
file(WRITE ${ARCHIVE}.epoch "${epoch}\n")
