// The layout of the configuration region: the one block of every launcher
// that holds what a Skill author may change after the build. The build
// writes it (cmake/BuildInputs.cmake, through the generated build_inputs.cpp)
// and the kit finds and rewrites it in finished executables, so both sides
// take every offset and size from here.
//
//   offset  size   field
//        0    32   marker: random bytes, so that no other data of an
//                  executable holds them by accident
//       32     4   layout version (1), little-endian
//       36     4   text capacity in bytes, little-endian
//       40     4   length of the configuration text, little-endian
//       44     4   reserved, 0
//       48    16   platform key, ASCII, padded with NUL bytes
//       64    32   project version, ASCII, padded with NUL bytes
//       96 16384   configuration text, padded with NUL bytes
//
// The region has the same size whatever the text, so an executable with a
// short text and one with a long text differ only inside the region.
#pragma once

#include <cstddef>
#include <cstdint>

// The marker as an initializer list: the generated source of the launcher
// spells the region's first bytes with it, the kit searches for them.
#define SL_REGION_MARKER_BYTES                                                                    \
  0xcd, 0xee, 0x58, 0x27, 0xa7, 0x20, 0x5f, 0x1f, 0x37, 0xa2, 0xef, 0x4e, 0x90, 0xa8, 0x6f, 0x4d, \
      0x68, 0x16, 0x30, 0xe6, 0xaf, 0x65, 0x59, 0x5b, 0xb1, 0xc7, 0x3f, 0xd5, 0xf9, 0x50, 0x3b,   \
      0x81

namespace sl::region {

inline constexpr std::size_t kMarkerSize = 32;
inline constexpr std::size_t kLayoutVersionOffset = 32;
inline constexpr std::size_t kCapacityOffset = 36;
inline constexpr std::size_t kLengthOffset = 40;
inline constexpr std::size_t kPlatformOffset = 48;
inline constexpr std::size_t kPlatformSize = 16;
inline constexpr std::size_t kVersionOffset = 64;
inline constexpr std::size_t kVersionSize = 32;
inline constexpr std::size_t kTextOffset = 96;

inline constexpr std::uint32_t kLayoutVersion = 1;
inline constexpr std::size_t kCapacity = 16384;
inline constexpr std::size_t kSize = kTextOffset + kCapacity;

// A little-endian 32-bit field at `p`.
inline std::uint32_t readU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace sl::region
