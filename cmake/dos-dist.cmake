# cmake/dos-dist.cmake: makes RIVETON.ZIP, the archive for BBS file areas, in script
# mode (cmake -P), from RIVETON.COM and the DOS documents:
#   -DSOURCE_DIR=  the sources (for the time of the last commit)
#   -DTEXTS=       the folder of the documents as configured (UTF-8, CR LF)
#   -DPROGRAM=     RIVETON.COM
#   -DSTAGE=       a scratch folder
#   -DARCHIVE=     the archive to make
# The same inputs give the same bytes: the text files in code page 437, every file
# dated SOURCE_DATE_EPOCH (from the environment, else the last commit's time) in UTC,
# the members in a fixed order, and zip -X -k: no Unix owner, mode or extra times.
cmake_minimum_required(VERSION 3.25)

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR epoch STREQUAL "")
    message(FATAL_ERROR "RIVETON.ZIP: no SOURCE_DATE_EPOCH and no git history to take it from")
  endif()
endif()

set(members RIVETON.COM RIVETON.DOC FILE_ID.DIZ RIVEDIT.BAT)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY_FILE ${PROGRAM} ${STAGE}/RIVETON.COM)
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
