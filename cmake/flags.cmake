# SPDX-License-Identifier: MIT
# wavpeek_add_flags(COMPILE|LINK FLAG...): give both programs each flag that this
# toolchain takes. A flag taken with a warning (clang's "argument unused" for
# another target's option, a linker that ignores an option it does not know)
# is not taken. A LINK flag is the linker's own (-z,relro), passed through
# the compiler.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

function(wavpeek_add_flags kind)
  set(CMAKE_REQUIRED_FLAGS -Werror)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "WAVPEEK_${kind}${flag}" can)
    if(kind STREQUAL "LINK")
      check_linker_flag(CXX "LINKER:--fatal-warnings,${flag}" ${can})
      if(${can})
        target_link_options(wavpeek-flags INTERFACE "LINKER:${flag}")
      endif()
    else()
      check_cxx_compiler_flag("${flag}" ${can})
      if(${can})
        target_compile_options(wavpeek-flags INTERFACE "${flag}")
      endif()
    endif()
  endforeach()
endfunction()
