# Cross build of a macOS launcher on a Linux host with Zig's C/C++ driver
# (clang with Zig's own macOS headers, libc++ and Mach-O linker; it ad-hoc
# signs arm64 executables as macOS requires). Included by
# darwin-amd64-zig.cmake and darwin-arm64-zig.cmake, which set SL_ZIG_CPU.
#
# The programs cannot run here: their tests are for a Mac.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${SL_ZIG_CPU})
# Zig 0.11.0's bundled libc++ and its macOS 11 headers: the oldest macOS the
# launcher supports.
set(SL_ZIG_TARGET ${SL_ZIG_CPU}-macos.11.0)

include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
# Reproducible links. Without the debug map (-S), the symbol table names
# every object file with its absolute path and modification time. And the
# linker's LC_UUID depends on how many threads it starts (see one-cpu).
# Then two builds of the same sources are the same bytes, and a placeholder
# launcher stamped with a configuration is the launcher a build with that
# configuration makes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-S")
set(CMAKE_C_LINKER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/one-cpu")
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/one-cpu")
# No macOS SDK or Xcode on this host: Zig brings the headers and libraries.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
