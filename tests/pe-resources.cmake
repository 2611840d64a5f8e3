# SPDX-License-Identifier: MIT
# What Windows reads from wavpeek.exe or wavpeek-check.exe before and
# besides running it, read back by windres: the manifest that makes the
# arguments UTF-8, and the version resource with the project's version and
# the program's name and description.
#
# usage: cmake -DWINDRES=... -DEXE=... -DVERSION=X.Y.Z -DPROGRAM=NAME -DDESCRIPTION=TEXT
#              -P pe-resources.cmake
execute_process(COMMAND ${WINDRES} -i ${EXE} -O rc
                OUTPUT_VARIABLE rc RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "windres cannot read the resources of ${EXE}")
endif()
string(REPLACE "." ", " commas "${VERSION}")
set(expected
    "1 24 /* RT_MANIFEST */"
    [[<activeCodePage xmlns=""http://schemas.microsoft.com/SMI/2019/WindowsSettings"">UTF-8</activeCodePage>]]
    [[<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>]]
    "FILEVERSION ${commas}, 0"
    "PRODUCTVERSION ${commas}, 0"
    "VALUE \"FileVersion\", \"${VERSION}\""
    "VALUE \"ProductVersion\", \"${VERSION}\""
    "VALUE \"OriginalFilename\", \"${PROGRAM}.exe\""
    "VALUE \"FileDescription\", \"${DESCRIPTION}\"")
set(missing "")
foreach(text IN LISTS expected)
  string(FIND "${rc}" "${text}" at)
  if(at EQUAL -1)
    string(APPEND missing "\n  ${text}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${EXE} lacks:${missing}\nIts resources:\n${rc}")
endif()
