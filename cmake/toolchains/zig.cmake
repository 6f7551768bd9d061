# Zig's C/C++ driver as the compiler of a cross build: clang with Zig's own
# C libraries, libc++ and linkers. Included by darwin-zig.cmake and
# linux-zig.cmake once they have set SL_ZIG_TARGET (and SL_ZIG_CPU).
#
# Zig is found in SKILL_LAUNCHER_ZIG (the zig executable, from the cache or
# the environment), else where tools/setup-zig installs it, else on PATH.
if(NOT SKILL_LAUNCHER_ZIG AND DEFINED ENV{SKILL_LAUNCHER_ZIG})
  set(SKILL_LAUNCHER_ZIG "$ENV{SKILL_LAUNCHER_ZIG}")
endif()
if(NOT SKILL_LAUNCHER_ZIG)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_sl_cache "$ENV{XDG_CACHE_HOME}")
  else()
    set(_sl_cache "$ENV{HOME}/.cache")
  endif()
  find_program(SKILL_LAUNCHER_ZIG NAMES zig
               PATHS "${_sl_cache}/skill-launcher/zig-0.11.0" NO_CACHE)
endif()
if(NOT SKILL_LAUNCHER_ZIG)
  message(FATAL_ERROR "Zig 0.11.0 not found: run tools/setup-zig, or set SKILL_LAUNCHER_ZIG "
                      "to the zig executable")
endif()
set(SKILL_LAUNCHER_ZIG "${SKILL_LAUNCHER_ZIG}" CACHE FILEPATH "The zig executable (0.11.0)")
# Try-compile projects read this file again and need the same compiler.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SKILL_LAUNCHER_ZIG SL_ZIG_CPU SL_ZIG_TARGET)

set(CMAKE_C_COMPILER "${SKILL_LAUNCHER_ZIG}" cc -target ${SL_ZIG_TARGET})
set(CMAKE_CXX_COMPILER "${SKILL_LAUNCHER_ZIG}" c++ -target ${SL_ZIG_TARGET})
# Archives in the format Zig's linkers read, made by Zig's own ar.
set(CMAKE_CXX_ARCHIVE_CREATE "\"${SKILL_LAUNCHER_ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "\"${SKILL_LAUNCHER_ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "\"${SKILL_LAUNCHER_ZIG}\" ranlib <TARGET>")
set(CMAKE_C_ARCHIVE_CREATE ${CMAKE_CXX_ARCHIVE_CREATE})
set(CMAKE_C_ARCHIVE_APPEND ${CMAKE_CXX_ARCHIVE_APPEND})
set(CMAKE_C_ARCHIVE_FINISH ${CMAKE_CXX_ARCHIVE_FINISH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
