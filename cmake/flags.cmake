# SPDX-License-Identifier: MIT
# wavpeek_add_flags(COMPILE|LINK FLAG...): give both programs each flag that this
# toolchain takes. A flag taken with a warning (clang's "argument unused" for
# another target's option, a linker that ignores an option it does not know)
# is not taken. A LINK flag is the linker's own (-z,relro), passed through
# the compiler. Each flag's answer is WAVPEEK_<KIND><flag> (the flag as a C
# identifier), in the cache.
#
# All the flags are tried together first, and one by one only if that
# fails: a check is a compile and a link, and a cross compiler's can take a
# tenth of a second, which a release pays for every flag of every target.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

function(wavpeek_check_flags kind flags result)
  if(kind STREQUAL "LINK")
    list(JOIN flags "," joined)
    check_linker_flag(CXX "LINKER:--fatal-warnings,${joined}" ${result})
  else()
    check_cxx_compiler_flag("${flags}" ${result})
  endif()
endfunction()

function(wavpeek_add_flags kind)
  set(CMAKE_REQUIRED_FLAGS -Werror)
  set(together NO)
  if(ARGC GREATER 2)
    string(SHA1 all "${ARGN}")
    string(SUBSTRING ${all} 0 12 all)
    wavpeek_check_flags(${kind} "${ARGN}" WAVPEEK_${kind}_ALL_${all})
    set(together ${WAVPEEK_${kind}_ALL_${all}})
  endif()
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "WAVPEEK_${kind}${flag}" can)
    if(together)
      set(${can} 1 CACHE INTERNAL "Taken with the others of its list")
    else()
      wavpeek_check_flags(${kind} "${flag}" ${can})
    endif()
    if(NOT ${can})
      continue()
    elseif(kind STREQUAL "LINK")
      target_link_options(wavpeek-flags INTERFACE "LINKER:${flag}")
    else()
      target_compile_options(wavpeek-flags INTERFACE "${flag}")
    endif()
  endforeach()
endfunction()
