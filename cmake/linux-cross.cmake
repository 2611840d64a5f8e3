# SPDX-License-Identifier: MIT
# Linux on another processor, built with Debian's cross compiler for the
# GNU triplet WAVPEEK_TRIPLET (g++-m68k-linux-gnu, ...) against its glibc.
# WAVPEEK_QEMU is the qemu-user command that runs the target's programs,
# with the cross C library as its root.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${WAVPEEK_TRIPLET})
set(CMAKE_CXX_COMPILER ${WAVPEEK_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${WAVPEEK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The emulator goes into the cache, where a script that runs the build's
# programs (packaging/check-release) finds it.
if(WAVPEEK_QEMU)
  separate_arguments(emulator UNIX_COMMAND "${WAVPEEK_QEMU}")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator} -L /usr/${WAVPEEK_TRIPLET}
      CACHE STRING "What runs the target's programs here")
endif()
# The checks CMake compiles while configuring read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WAVPEEK_TRIPLET WAVPEEK_QEMU)
