# SPDX-License-Identifier: MIT
# The protections a distribution gives its own tools, from the OpenSSF
# Compiler Options Hardening Guide for C and C++, each only where this
# compiler and target take it: -fcf-protection is x86's, and Arm's branch
# protection is arm64's; g++ 12 has no -fstrict-flex-arrays and clang 14 no
# -ftrivial-auto-var-init=zero. CMakeLists.txt includes this file when
# WAVPEEK_HARDENING is on, as the presets have it; a distribution that builds
# with its own flags gets exactly those.
include(CheckCXXSourceCompiles)

if(MSVC)
  # Not proven here: no CI machine runs Visual C++.
  target_compile_options(wavpeek-flags INTERFACE /sdl /guard:cf)
  target_link_options(wavpeek-flags INTERFACE
    /DYNAMICBASE /HIGHENTROPYVA /NXCOMPAT /CETCOMPAT /guard:cf)
  return()
endif()

# The C library's checked calls, where it has them: glibc, and macOS and
# FreeBSD for some calls; musl has none.
option(WAVPEEK_FORTIFY
       "Check the C library's calls against the buffers' sizes (_FORTIFY_SOURCE=3)" ON)
if(WAVPEEK_FORTIFY)
  # Whatever level the compiler's defaults set, this one.
  target_compile_options(wavpeek-flags INTERFACE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
endif()

# The C++ library's own checks, as each library spells them: libstdc++'s
# assertions; libc++'s hardening mode from libc++ 18 (its fast mode traps,
# and needs nothing from the compiled library), its assertions before. Zig
# configures its libc++ to ignore the checks in an optimised build; libc++'s
# own default, which the mode then decides, is put back.
check_cxx_source_compiles([[
#include <version>
#ifndef _LIBCPP_VERSION
#error libstdc++
#endif
int main() {}]] WAVPEEK_LIBCXX)
if(NOT WAVPEEK_LIBCXX)
  target_compile_definitions(wavpeek-flags INTERFACE _GLIBCXX_ASSERTIONS)
else()
  check_cxx_source_compiles([[
#include <version>
#if _LIBCPP_VERSION < 180000
#error before libc++ 18
#endif
int main() {}]] WAVPEEK_LIBCXX_HARDENING_MODE)
  if(WAVPEEK_LIBCXX_HARDENING_MODE)
    target_compile_options(wavpeek-flags INTERFACE
      -U_LIBCPP_HARDENING_MODE -D_LIBCPP_HARDENING_MODE=_LIBCPP_HARDENING_MODE_FAST
      -U_LIBCPP_ASSERTION_SEMANTIC_DEFAULT
      -D_LIBCPP_ASSERTION_SEMANTIC_DEFAULT=_LIBCPP_ASSERTION_SEMANTIC_HARDENING_DEPENDENT)
  else()
    target_compile_definitions(wavpeek-flags INTERFACE _LIBCPP_ENABLE_ASSERTIONS=1)
  endif()
endif()

# What every compiler here takes, then what only some processors have: each
# list is checked at once (cmake/flags.cmake).
wavpeek_add_flags(COMPILE
  -fstack-protector-strong -ftrivial-auto-var-init=zero
  -Wformat=2 -Werror=format-security -Wimplicit-fallthrough)
wavpeek_add_flags(COMPILE -fstack-clash-protection)
wavpeek_add_flags(COMPILE -fcf-protection=full)
wavpeek_add_flags(COMPILE -mbranch-protection=standard)
# MinGW links its stack-protector runtime (libssp, static with -static)
# only when the link is given the flag too.
if(WAVPEEK_COMPILE_fstack_protector_strong)
  target_link_options(wavpeek-flags INTERFACE -fstack-protector-strong)
endif()

# ELF: the relocations read-only once resolved, all of them at start, no
# executable stack. (-z nodlopen is left out: the linker marks only a shared
# library with it, and an executable came out the same.) PE (MinGW): the
# image at a random 64-bit address, and data never run as code. Mach-O:
# macOS's linker makes every program a PIE with a stack that is not
# executable.
if(WIN32)
  wavpeek_add_flags(LINK --dynamicbase --high-entropy-va --nxcompat)
elseif(NOT APPLE)
  wavpeek_add_flags(LINK -z,relro -z,now -z,noexecstack)
  # Whoever protects the RELRO range (the dynamic loader, glibc's static
  # start-up, wavpeek itself against musl) rounds its end down to a whole
  # page: on a kernel with 64 KiB pages a range that ends on a 4 KiB
  # boundary rounds to nothing, and stays writable. The linker pads it to
  # the largest page size the target's kernels use (a preset's
  # WAVPEEK_PAGE_SIZE), in memory only.
  set(WAVPEEK_PAGE_SIZE 4096 CACHE STRING "The largest page size of the target's Linux kernels, in bytes")
  if(WAVPEEK_PAGE_SIZE GREATER 4096)
    wavpeek_add_flags(LINK -z,common-page-size=${WAVPEEK_PAGE_SIZE})
    if(NOT WAVPEEK_LINK_z_common_page_size_${WAVPEEK_PAGE_SIZE})
      message(FATAL_ERROR "the linker does not pad RELRO to ${WAVPEEK_PAGE_SIZE}-byte pages")
    endif()
  endif()
endif()
