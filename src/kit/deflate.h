// Raw deflate (RFC 1951) and CRC-32 for the runtime ZIP, written here rather
// than taken from a compression library: the output depends on nothing but
// this code, so the same tree gives the same archive bytes on every host
// and with every toolchain the kit is built with, and the kit needs no
// library on any of its platforms. LZ77 over the 32 KiB window with hash
// chains, coded with the fixed Huffman codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sl::kit {

// The raw deflate stream (no zlib or gzip wrapper) of `data`, one final
// block.
std::string deflateRaw(std::string_view data);

// CRC-32 as ZIP and gzip use it (polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view data);

}  // namespace sl::kit
