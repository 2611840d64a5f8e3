# SPDX-License-Identifier: MIT
# Linux on another processor, built with Debian's cross compiler for the
# GNU triplet WAVPEEK_TRIPLET (g++-aarch64-linux-gnu, ...). The preset names
# the target: the triplet, CMAKE_SYSTEM_PROCESSOR and WAVPEEK_QEMU, the
# qemu-user program that runs it, with the cross C library as its root.
# WAVPEEK_QEMU is empty where the build machine's kernel runs the programs
# itself (i686 on x86-64: qemu-i386 would hide how the real kernel treats
# 32-bit file offsets).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${WAVPEEK_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${WAVPEEK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The emulator goes into the cache, where a script that runs the build's
# programs (.ci/run) finds it.
if(WAVPEEK_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WAVPEEK_QEMU} -L /usr/${WAVPEEK_TRIPLET}
      CACHE STRING "What runs the target's programs here")
endif()
# The checks CMake compiles while configuring read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WAVPEEK_TRIPLET WAVPEEK_QEMU)
