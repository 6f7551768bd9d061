/*
 * Decodes little-endian fields and walks the load commands behind the Mach-O header, checking each
 * command's size before stepping over it. The result holds offsets into the caller's bytes, not
 * copies of the commands.
 */
#include "image/macho_commands.h"

#include <algorithm>
#include <string>
#include <utility>

namespace sl::image {

// Built byte by byte, so neither the host's byte order nor alignment matters: cf fa ed fe gives
// 0xfeedfacf.
std::uint32_t machO32(std::string_view bytes, std::size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint64_t machO64(std::string_view bytes, std::size_t offset) {
  return std::uint64_t{machO32(bytes, offset)} | std::uint64_t{machO32(bytes, offset + 4)} << 32;
}

Result<std::vector<MachOCommand>> readMachOCommands(std::string_view bytes) {
  // The size test comes first: it covers the header reads and keeps the subtraction below from
  // wrapping.
  if (bytes.size() < kMachOHeaderSize || machO32(bytes, 0) != kMachOMagic64) {
    return {{}, Error::make("not a 64-bit little-endian Mach-O file")};
  }
  const std::uint32_t count = machO32(bytes, 16);
  const std::uint32_t commandsSize = machO32(bytes, 20);
  if (commandsSize > bytes.size() - kMachOHeaderSize) {
    return {{},
            Error::make("a Mach-O file with truncated load commands: they need " +
                        std::to_string(kMachOHeaderSize + std::size_t{commandsSize}) +
                        " bytes, the file has " + std::to_string(bytes.size()))};
  }
  const std::size_t end = kMachOHeaderSize + commandsSize;
  std::vector<MachOCommand> commands;
  // Each command takes at least 8 bytes, which bounds a hostile count.
  commands.reserve(std::min<std::size_t>(count, commandsSize / 8));
  std::size_t pos = kMachOHeaderSize;
  for (std::uint32_t i = 0; i < count; ++i) {
    // `pos` never passes `end`, so the difference cannot wrap.
    if (end - pos < 8) return {{}, Error::make("a Mach-O file with truncated load commands")};
    const std::uint32_t size = machO32(bytes, pos + 4);
    // The minimum of 8 makes each step advance; the maximum keeps `pos` within `end`. Fields
    // beyond the first 8 bytes are for callers to check.
    if (size < 8 || size > end - pos) {
      return {{}, Error::make("a Mach-O file with a malformed load command")};
    }
    commands.push_back({machO32(bytes, pos), pos, size});
    pos += size;
  }
  return {std::move(commands), {}};
}

}  // namespace sl::image
