# Cross build of the windows-amd64 launcher with mingw-w64 on a Linux host;
# its tests run under Wine. The posix thread model is the one whose
# libstdc++ has std::thread; everything is linked statically, so no MinGW
# runtime DLL has to travel with the executables.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
# GoogleTest's project enables C as well.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Wine's 64-bit loader itself where the distribution keeps it out of PATH
# (Debian: /usr/lib/wine/wine64): the "wine" wrapper script runs dpkg and
# prints a hint about wine32 at every start unless WINEDEBUG silences it.
find_program(SL_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
if(SL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SL_WINE})
endif()
