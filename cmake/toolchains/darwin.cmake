# macOS builds run on a macOS host with Apple's toolchain (Xcode or the
# Command Line Tools); the architecture comes from the preset
# (CMAKE_OSX_ARCHITECTURES x86_64 or arm64), so one host builds both.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
if(NOT CMAKE_OSX_DEPLOYMENT_TARGET)
  set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0)
endif()
