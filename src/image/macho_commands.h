// The load commands of a 64-bit little-endian Mach-O file: the one walk the
// image code shares (recognising a launcher, its code signature, its UUID).
// Pure byte work, no operating-system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace sl::image {

inline constexpr std::uint32_t kMachOMagic64 = 0xfeedfacf;
inline constexpr std::size_t kMachOHeaderSize = 32;

inline constexpr std::uint32_t kLoadSegment64 = 0x19;
inline constexpr std::uint32_t kLoadUuid = 0x1b;
inline constexpr std::uint32_t kLoadCodeSignature = 0x1d;

struct MachOCommand {
  std::uint32_t command = 0;
  std::size_t offset = 0;  // of the command, in the file
  std::size_t size = 0;    // cmdsize, at least 8
};

// Every load command, in file order. Refused: no 64-bit little-endian Mach-O
// header, commands reaching past the file or their stated total, a command
// shorter than its own header.
Result<std::vector<MachOCommand>> readMachOCommands(std::string_view bytes);

// A little-endian field of a file `readMachOCommands` accepted; the caller
// keeps `offset + 4` (or 8) within the bytes.
std::uint32_t machO32(std::string_view bytes, std::size_t offset);
std::uint64_t machO64(std::string_view bytes, std::size_t offset);

}  // namespace sl::image
