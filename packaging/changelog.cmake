# SPDX-License-Identifier: MIT
# The entry of CHANGELOG for VERSION, and its date: CHANGELOG, upstream's
# own and plain, begins with it, headed "wavpeek VERSION (YYYY-MM-DD HH:MM
# UTC)". An entry for the next version may stand above it, headed
# "wavpeek NEXT (unreleased)", while that version is not yet set in
# CMakeLists.txt; packaging/build-all releases nothing from such a tree.
# Sets WAVPEEK_DATE, and WAVPEEK_UNRELEASED to the next version's heading
# where there is one; fails when the entry is missing.
#
# CMakeLists.txt includes it; tests/CMakeLists.txt runs it alone:
#   cmake -DCHANGELOG=FILE -DVERSION=X.Y.Z -P packaging/changelog.cmake
if(NOT CHANGELOG)
  set(CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG)
endif()
if(NOT VERSION)
  set(VERSION ${PROJECT_VERSION})
endif()
file(STRINGS ${CHANGELOG} headings REGEX "^wavpeek ")
list(POP_FRONT headings latest)
set(WAVPEEK_UNRELEASED "")
if(latest MATCHES "^wavpeek [0-9][0-9.]* \\(unreleased\\)$")
  set(WAVPEEK_UNRELEASED "${latest}")
  list(POP_FRONT headings latest)
endif()
if(NOT latest MATCHES "^wavpeek ${VERSION} \\(([0-9]+-[0-9]+-[0-9]+) [0-9][0-9]:[0-9][0-9] UTC\\)$")
  message(FATAL_ERROR "CHANGELOG must begin with the entry for ${VERSION}: "
                      "wavpeek ${VERSION} (YYYY-MM-DD HH:MM UTC), or with an entry for the next "
                      "version, wavpeek NEXT (unreleased), and then that one")
endif()
set(WAVPEEK_DATE ${CMAKE_MATCH_1})
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${WAVPEEK_DATE}${WAVPEEK_UNRELEASED}")
endif()
