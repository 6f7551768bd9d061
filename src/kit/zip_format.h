#pragma once
// The fixed parts of the ZIP format (APPNOTE 6.3) that both the reader and
// the writer use: the records' signatures and fixed sizes.

#include <cstddef>
#include <cstdint>

namespace sl::kit::zip {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

// A record's size before its variable parts (names, extra fields, comment).
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;

}  // namespace sl::kit::zip
