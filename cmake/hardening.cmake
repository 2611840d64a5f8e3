# SPDX-License-Identifier: MIT
# The protections a distribution gives its own tools, from the OpenSSF
# Compiler Options Hardening Guide for C and C++, each only where this
# compiler and target take it: -fcf-protection is x86's, and Arm's branch
# protection is arm64's; g++ 12 has no -fstrict-flex-arrays and clang 14 no
# -ftrivial-auto-var-init=zero. CMakeLists.txt includes this file when
# WAVPEEK_HARDENING is on, as the presets have it; a distribution that builds
# with its own flags gets exactly those.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

if(MSVC)
  # Not proven here: no CI machine runs Visual C++.
  target_compile_options(wavpeek PRIVATE /sdl /guard:cf)
  target_link_options(wavpeek PRIVATE
    /DYNAMICBASE /HIGHENTROPYVA /NXCOMPAT /CETCOMPAT /guard:cf)
  return()
endif()

option(WAVPEEK_FORTIFY
       "Check the C library's calls against the buffers' sizes (_FORTIFY_SOURCE=3)" ON)
if(WAVPEEK_FORTIFY)
  # Whatever level the compiler's defaults set, this one.
  target_compile_options(wavpeek PRIVATE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
endif()
target_compile_definitions(wavpeek PRIVATE _GLIBCXX_ASSERTIONS)

# A flag taken with a warning (clang's "argument unused" for another
# target's option) is not taken.
set(CMAKE_REQUIRED_FLAGS -Werror)
set(compile_flags
    -fstack-protector-strong -fstack-clash-protection -ftrivial-auto-var-init=zero
    -fcf-protection=full -mbranch-protection=standard
    -Wformat=2 -Werror=format-security -Wimplicit-fallthrough)
foreach(flag IN LISTS compile_flags)
  string(MAKE_C_IDENTIFIER "WAVPEEK_CXX${flag}" can)
  check_cxx_compiler_flag(${flag} ${can})
  if(${can})
    target_compile_options(wavpeek PRIVATE ${flag})
  endif()
endforeach()
# MinGW links its stack-protector runtime (libssp, static with -static)
# only when the link is given the flag too.
if(WAVPEEK_CXX_fstack_protector_strong)
  target_link_options(wavpeek PRIVATE -fstack-protector-strong)
endif()

# ELF: the relocations read-only once resolved, all of them at start, no
# executable stack. (-z nodlopen is left out: the linker marks only a shared
# library with it, and an executable came out the same.) PE (MinGW): the
# image at a random 64-bit address, and data never run as code.
set(link_flags
    -z,relro -z,now -z,noexecstack
    --dynamicbase --high-entropy-va --nxcompat)
foreach(flag IN LISTS link_flags)
  string(MAKE_C_IDENTIFIER "WAVPEEK_LD${flag}" can)
  check_linker_flag(CXX LINKER:${flag} ${can})
  if(${can})
    target_link_options(wavpeek PRIVATE LINKER:${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
