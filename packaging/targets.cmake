# SPDX-License-Identifier: MIT
# The release's targets, from CMakePresets.json: every configure preset that
# inherits the hidden preset "target" and is not hidden itself, in the
# file's order, one a line:
#
#   PRESET TRIPLET
#
# TRIPLET is the GNU triplet of a Linux cross preset (its compiler is
# Debian's g++-TRIPLET), "-" for the others. packaging/build-all builds these
# presets and .ci/run installs their compilers, so a target is added by its
# preset alone.
#
# usage: cmake -P packaging/targets.cmake
file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${presets}" configurePresets ${i} name)
  list(APPEND names ${name})
  set(at_${name} ${i})
endforeach()

# member(PRESET OUT KEY...): that member of the preset itself, or empty.
function(member preset out)
  string(JSON value ERROR_VARIABLE missing GET "${presets}" configurePresets ${at_${preset}} ${ARGN})
  if(missing)
    set(value "")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# parents(PRESET OUT): the presets it inherits, nearest first ("inherits" is
# one name or a list of them).
function(parents preset out)
  member(${preset} list inherits)
  if(list MATCHES "^\\[")
    string(REGEX REPLACE "[][\" ]" "" list "${list}")
    string(REPLACE "," ";" list "${list}")
  endif()
  set(${out} ${list} PARENT_SCOPE)
endfunction()

# lookup(PRESET OUT KEY...): the member of PRESET, or of the first preset it
# inherits from that has it, or empty.
function(lookup preset out)
  member(${preset} value ${ARGN})
  if(value STREQUAL "")
    parents(${preset} list)
    foreach(parent IN LISTS list)
      lookup(${parent} value ${ARGN})
      if(NOT value STREQUAL "")
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# inherits(PRESET BASE OUT): whether PRESET inherits BASE, at any depth.
function(inherits preset base out)
  set(result OFF)
  parents(${preset} list)
  foreach(parent IN LISTS list)
    if(parent STREQUAL base)
      set(result ON)
    else()
      inherits(${parent} ${base} result)
    endif()
    if(result)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(lines "")
foreach(name IN LISTS names)
  member(${name} hidden hidden)
  inherits(${name} target shipped)
  if(shipped AND NOT hidden)
    lookup(${name} triplet cacheVariables WAVPEEK_TRIPLET)
    if(triplet STREQUAL "")
      set(triplet -)
    endif()
    string(APPEND lines "${name} ${triplet}\n")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
