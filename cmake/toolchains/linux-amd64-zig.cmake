# linux-amd64 launcher and kit built with Zig (see linux-zig.cmake).
set(SL_ZIG_CPU x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-zig.cmake)
