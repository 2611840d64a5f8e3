# SPDX-License-Identifier: MIT
# CHANGELOG may begin with an entry for the next version before that
# version is set: configure still takes this version's entry and its date,
# and neither package's changelog holds the unreleased one. So it is with
# CHANGELOG as it stands, whether or not it begins with such an entry
# itself, and with a made-up one above this version's. Without this
# version's entry, configure fails.
#
# usage: cmake -DSOURCE=DIR -DVERSION=X.Y.Z -DWORK=DIR -P changelog.cmake
file(READ ${SOURCE}/CHANGELOG changelog)
file(MAKE_DIRECTORY ${WORK})
# This version's entry and the older ones: CHANGELOG less the next
# version's entry, where it begins with one.
set(released "${changelog}")
set(next "")
if(changelog MATCHES "^wavpeek ([0-9][0-9.]*) \\(unreleased\\)\n")
  set(next ${CMAKE_MATCH_1})
  string(FIND "${changelog}" "\nwavpeek " second)
  if(second LESS 0)
    message(FATAL_ERROR "CHANGELOG holds only the entry for ${next}, not yet released")
  endif()
  math(EXPR second "${second} + 1")
  string(SUBSTRING "${changelog}" ${second} -1 released)
endif()

# taken FILE NEXT: configure takes FILE, whose first entry is for NEXT, not
# yet released (none where NEXT is empty), and the packages' changelogs
# hold VERSION's entry and not NEXT's.
function(taken file next)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${file} -DVERSION=${VERSION}
                          -P ${SOURCE}/packaging/changelog.cmake
                  OUTPUT_VARIABLE taken RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(heading "")
  if(next)
    string(REPLACE "." "\\." heading "wavpeek ${next} \\(unreleased\\)")
  endif()
  if(failed OR NOT taken MATCHES "^[0-9]+-[0-9]+-[0-9]+${heading}$")
    message(FATAL_ERROR "${file}: configure gives '${taken}' (status ${failed})")
  endif()
  foreach(format IN ITEMS debian rpm)
    execute_process(COMMAND awk -v format=${format} -v release=0 -v signer=x -f ${SOURCE}/packaging/changelog.awk
                            ${file} OUTPUT_VARIABLE rendered COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "." "\\." unreleased "${next}-0")
    if((next AND rendered MATCHES "${unreleased}|Something to come") OR NOT rendered MATCHES "${VERSION}-0")
      message(FATAL_ERROR "${file}: the ${format} changelog holds the unreleased entry, or lacks ${VERSION}:\n${rendered}")
    endif()
  endforeach()
endfunction()

taken(${SOURCE}/CHANGELOG "${next}")
file(WRITE ${WORK}/CHANGELOG "wavpeek 99.0.0 (unreleased)\n\n  * Something to come.\n\n${released}")
taken(${WORK}/CHANGELOG 99.0.0)
file(WRITE ${WORK}/CHANGELOG "wavpeek 99.0.0 (unreleased)\n\n  * Something to come.\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${WORK}/CHANGELOG -DVERSION=${VERSION}
                        -P ${SOURCE}/packaging/changelog.cmake
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(NOT failed)
  message(FATAL_ERROR "a CHANGELOG without the entry for ${VERSION} was taken")
endif()
if(next)
  message(STATUS "CHANGELOG's entry for ${next}, not yet released, and a made-up one are taken above ${VERSION}'s, "
                 "and left out of the packages")
else()
  message(STATUS "an unreleased entry is taken above ${VERSION}'s, and left out of the packages")
endif()
