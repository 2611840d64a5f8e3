# SPDX-License-Identifier: MIT
# Zig's clang as the cross compiler, with the C library that zig carries for
# the target: Linux with musl (the release's static binaries), and macOS and
# FreeBSD, which CI builds for but cannot run. Zig is the Zig project's own
# package on PyPI, pinned (pip install ziglang==0.17.0; python3 -m ziglang);
# WAVPEEK_ZIG names another zig binary.
#
#   WAVPEEK_TRIPLET  the target as a GNU triplet: x86_64-linux-musl,
#                    i686-linux-musl, arm-linux-musleabihf, mipsel-linux-musl,
#                    aarch64-macos, x86_64-freebsd
#   WAVPEEK_CPU      the oldest processor the code may assume, in zig's
#                    names (i686, mips32r2, pwr8); zig's own default where
#                    unset
#   WAVPEEK_QEMU     what runs a Linux target's programs here, with the
#                    same baseline (qemu-arm -cpu cortex-r5f); none where
#                    the build machine runs them itself
set(WAVPEEK_ZIG_VERSION 0.17.0)
if(NOT WAVPEEK_ZIG)
  execute_process(COMMAND python3 -c "import ziglang, os; print(os.path.dirname(ziglang.__file__))"
                  OUTPUT_VARIABLE ziglang OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(WAVPEEK_ZIG ${ziglang}/zig)
endif()
execute_process(COMMAND ${WAVPEEK_ZIG} version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT version STREQUAL WAVPEEK_ZIG_VERSION)
  message(FATAL_ERROR "cmake/zig.cmake needs zig ${WAVPEEK_ZIG_VERSION}, which the release's bytes "
                      "depend on: pip install ziglang==${WAVPEEK_ZIG_VERSION} (found: '${WAVPEEK_ZIG}' "
                      "${version})")
endif()

string(REPLACE "-" ";" parts "${WAVPEEK_TRIPLET}")
list(GET parts 0 CMAKE_SYSTEM_PROCESSOR)
list(GET parts 1 os)
if(os STREQUAL "macos")
  set(CMAKE_SYSTEM_NAME Darwin)
  # macOS calls 64-bit Arm arm64.
  string(REPLACE aarch64 arm64 CMAKE_SYSTEM_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
elseif(os STREQUAL "freebsd")
  set(CMAKE_SYSTEM_NAME FreeBSD)
else()
  set(CMAKE_SYSTEM_NAME Linux)
endif()
# Zig's names for the same targets: x86 for 32-bit x86, whatever the model,
# and the hard-float ABI spelled out for 32-bit MIPS and PowerPC, where the
# musl triplet implies it.
string(REGEX REPLACE "^i[3-6]86-" "x86-" target ${WAVPEEK_TRIPLET})
string(REGEX REPLACE "^((mips|mipsel|powerpc)-linux-musl)$" "\\1eabihf" target ${target})
# With the target given apart, CMake identifies the compiler by compiling
# alone, and links nothing before the flags below are in force. Zig builds
# the target's C library the first time a program is linked, once for each
# kind of code: every compile and link here is position independent and
# optimised, CMake's own checks too, so that it builds one (a minute of
# processor time on a slow machine) and not four. (Without -fPIE, zig's
# -fno-PIC draws a warning on 64-bit MIPS, and -Werror fails every check.)
set(CMAKE_CXX_COMPILER ${WAVPEEK_ZIG} c++ -fPIE)
set(CMAKE_CXX_COMPILER_TARGET ${target})
if(WAVPEEK_CPU)
  list(APPEND CMAKE_CXX_COMPILER -mcpu=${WAVPEEK_CPU})
endif()
set(CMAKE_TRY_COMPILE_CONFIGURATION Release)
# wavpeek takes only headers from the C++ library (std::to_chars,
# std::bit_cast), nothing that is compiled into it, and zig would build
# libc++ for the target too. In the link rule, which no flag setting
# replaces.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> -nostdlib++ <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
# llvm-strip reads every processor's ELF and Mach-O.
find_program(CMAKE_STRIP NAMES llvm-strip llvm-strip-14 strip)

if(CMAKE_SYSTEM_NAME STREQUAL Linux AND WAVPEEK_QEMU)
  separate_arguments(emulator UNIX_COMMAND "${WAVPEEK_QEMU}")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator} CACHE STRING "What runs the target's programs here")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WAVPEEK_ZIG WAVPEEK_TRIPLET WAVPEEK_CPU WAVPEEK_QEMU)
