# Build of a Linux launcher and kit with Zig's C/C++ driver: clang with musl
# and libc++, linked statically, so one file runs on any Linux from kernel
# 3.2 up and stays small (a static glibc alone is larger than the launcher may
# be). Included by linux-amd64-zig.cmake and linux-arm64-zig.cmake, which set
# SL_ZIG_CPU. The aarch64 build runs its tests under qemu user emulation.
set(SL_ZIG_TARGET ${SL_ZIG_CPU}-linux-musl)
# On a host of the same processor the programs run as they are: no cross
# build, the tests and the configure-time checks run natively.
cmake_host_system_information(RESULT _sl_host_cpu QUERY OS_PLATFORM)
set(_sl_zig_cross FALSE)
if(NOT _sl_host_cpu STREQUAL SL_ZIG_CPU)
  set(_sl_zig_cross TRUE)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${SL_ZIG_CPU})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
# Zig links musl programs statically; said for every link all the same.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Not CMAKE_SYSTEM_NAME: CMake sets it itself before it reads this file again.
if(_sl_zig_cross)
  find_program(SL_QEMU NAMES qemu-${SL_ZIG_CPU}-static qemu-${SL_ZIG_CPU})
  if(SL_QEMU)
    # The programs are static, so qemu needs no library path.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SL_QEMU})
  endif()
endif()
# A GoogleTest of the host is built for another C++ library: the tests build
# Debian's googletest sources with this compiler instead.
set(CMAKE_DISABLE_FIND_PACKAGE_GTest TRUE)
