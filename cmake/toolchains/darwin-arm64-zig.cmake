# darwin-arm64 launcher built on a Linux host with Zig (see darwin-zig.cmake).
set(SL_ZIG_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/darwin-zig.cmake)
