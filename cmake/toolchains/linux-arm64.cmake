# Cross build of the linux-arm64 launcher with Debian's aarch64 cross
# compiler; its tests run under qemu user emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(SL_QEMU NAMES qemu-aarch64-static qemu-aarch64)
if(SL_QEMU)
  # Cross-built programs are linked statically, so qemu needs no library path.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SL_QEMU})
endif()
