# SPDX-License-Identifier: MIT
# 64-bit Windows, built with MinGW-w64 and run under wine, whose prefix lives
# in the build tree so that a run never touches the user's own ~/.wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Debian's wine64 package puts the loader outside PATH.
find_program(WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
# Without its preloader (Debian's wine64-preloader, only suggested) wine
# reserves its fixed addresses after the kernel has placed the stack and
# the libraries at random, and about one start in 4,000 finds one taken:
# "failed to map the shared user data", exit status 1, and a test row fails
# for nothing.
if(NOT EXISTS ${WINE}-preloader)
  message(WARNING "${WINE}-preloader is missing (Debian: apt-get install wine64-preloader):"
                  " now and then wine will fail to start a test")
endif()
# No display, no Mono or Gecko to offer, no debug chatter on stderr. Wine
# decodes the Unix arguments by the locale, which must be UTF-8 for a name
# outside the ANSI code page to reach the program whole. In the cache, where
# a script that runs the build's programs (.ci/run) finds it.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY=
    LC_ALL=C.UTF-8 ${WINE} CACHE STRING "What runs the target's programs here")
