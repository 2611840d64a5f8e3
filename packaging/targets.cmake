# SPDX-License-Identifier: MIT
# The release's targets, from CMakePresets.json: every configure preset that
# is not hidden and inherits the hidden preset "target", itself or through
# its parents, in the file's order, one a line:
#
#   PRESET TRIPLET
#
# TRIPLET is the preset's WAVPEEK_TRIPLET, which names the target and its C
# library ("-" for Windows). packaging/build-all builds these presets and
# .ci/run installs the compilers of the glibc ones, so a target is added by
# its preset alone.
#
# usage: cmake -P packaging/targets.cmake
file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
set(names "")
foreach(i RANGE ${last})
  foreach(key IN ITEMS name inherits hidden cacheVariables.WAVPEEK_TRIPLET)
    string(REPLACE "." ";" path ${key})
    string(JSON ${key} ERROR_VARIABLE missing GET "${presets}" configurePresets ${i} ${path})
    if(missing)
      set(${key} "")
    endif()
  endforeach()
  if(inherits MATCHES "^\\[")
    message(FATAL_ERROR "preset ${name}: a target inherits one preset, not a list")
  endif()
  list(APPEND names ${name})
  set(parent_${name} "${inherits}")
  set(hidden_${name} "${hidden}")
  set(triplet_${name} "${cacheVariables.WAVPEEK_TRIPLET}")
endforeach()

foreach(name IN LISTS names)
  set(up "${parent_${name}}")
  while(up AND NOT up STREQUAL "target")
    set(up "${parent_${up}}")
  endwhile()
  if(up AND NOT hidden_${name})
    if(triplet_${name} STREQUAL "")
      set(triplet_${name} -)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${name} ${triplet_${name}}")
  endif()
endforeach()
