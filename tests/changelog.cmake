# SPDX-License-Identifier: MIT
# CHANGELOG may begin with an entry for the next version before that
# version is set: configure still takes this version's entry and its date,
# and neither package's changelog holds the unreleased one. Without this
# version's entry, configure fails.
#
# usage: cmake -DSOURCE=DIR -DVERSION=X.Y.Z -DWORK=DIR -P changelog.cmake
file(READ ${SOURCE}/CHANGELOG changelog)
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/CHANGELOG "wavpeek 99.0.0 (unreleased)\n\n  * Something to come.\n\n${changelog}")
execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${WORK}/CHANGELOG -DVERSION=${VERSION}
                        -P ${SOURCE}/packaging/changelog.cmake
                OUTPUT_VARIABLE taken RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed OR NOT taken MATCHES "^[0-9]+-[0-9]+-[0-9]+wavpeek 99\\.0\\.0 \\(unreleased\\)$")
  message(FATAL_ERROR "an unreleased entry on top: configure gives '${taken}' (status ${failed})")
endif()
foreach(format IN ITEMS debian rpm)
  execute_process(COMMAND awk -v format=${format} -v release=0 -v signer=x -f ${SOURCE}/packaging/changelog.awk
                          ${WORK}/CHANGELOG OUTPUT_VARIABLE rendered COMMAND_ERROR_IS_FATAL ANY)
  if(rendered MATCHES "99\\.0\\.0|Something to come" OR NOT rendered MATCHES "${VERSION}-0")
    message(FATAL_ERROR "the ${format} changelog holds the unreleased entry, or lacks ${VERSION}:\n${rendered}")
  endif()
endforeach()
file(WRITE ${WORK}/CHANGELOG "wavpeek 99.0.0 (unreleased)\n\n  * Something to come.\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${WORK}/CHANGELOG -DVERSION=${VERSION}
                        -P ${SOURCE}/packaging/changelog.cmake
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(NOT failed)
  message(FATAL_ERROR "a CHANGELOG without the entry for ${VERSION} was taken")
endif()
message(STATUS "an unreleased entry is taken above ${VERSION}'s, and left out of the packages")
