# Cross build of a macOS launcher on a Linux host with Zig's C/C++ driver
# (clang with Zig's own macOS headers, libc++ and Mach-O linker; it ad-hoc
# signs arm64 executables as macOS requires). Included by
# darwin-amd64-zig.cmake and darwin-arm64-zig.cmake, which set SL_ZIG_CPU.
#
# Zig is found in SKILL_LAUNCHER_ZIG (the zig executable, from the cache or
# the environment), else where tools/setup-zig installs it, else on PATH.
# The programs cannot run here: their tests are for a Mac.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${SL_ZIG_CPU})
# Zig 0.11.0's bundled libc++ and its macOS 11 headers: the oldest macOS the
# launcher supports.
set(SL_ZIG_TARGET ${SL_ZIG_CPU}-macos.11.0)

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
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SKILL_LAUNCHER_ZIG SL_ZIG_CPU)

set(CMAKE_C_COMPILER "${SKILL_LAUNCHER_ZIG}" cc -target ${SL_ZIG_TARGET})
set(CMAKE_CXX_COMPILER "${SKILL_LAUNCHER_ZIG}" c++ -target ${SL_ZIG_TARGET})
# Reproducible links. Without the debug map (-S), the symbol table names
# every object file with its absolute path and modification time. And the
# linker's LC_UUID depends on how many threads it starts (see one-cpu).
# Then two builds of the same sources are the same bytes, and a placeholder
# launcher stamped with a configuration is the launcher a build with that
# configuration makes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-S")
set(CMAKE_C_LINKER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/one-cpu")
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/one-cpu")
# Archives in the format Zig's Mach-O linker reads, made by Zig's own ar.
set(CMAKE_CXX_ARCHIVE_CREATE "\"${SKILL_LAUNCHER_ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "\"${SKILL_LAUNCHER_ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "\"${SKILL_LAUNCHER_ZIG}\" ranlib <TARGET>")
set(CMAKE_C_ARCHIVE_CREATE ${CMAKE_CXX_ARCHIVE_CREATE})
set(CMAKE_C_ARCHIVE_APPEND ${CMAKE_CXX_ARCHIVE_APPEND})
set(CMAKE_C_ARCHIVE_FINISH ${CMAKE_CXX_ARCHIVE_FINISH})
# No macOS SDK or Xcode on this host: Zig brings the headers and libraries.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
