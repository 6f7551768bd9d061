// SHA-256 and SHA-1 digests (FIPS 180-4), for the page hashes of Mach-O
// code signatures, and MD5 (RFC 1321), for the content UUID a Mach-O linker
// writes. None of them guards a secret here: they recompute what a linker
// or a signing tool computed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sl {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha1Digest = std::array<std::uint8_t, 20>;
using Md5Digest = std::array<std::uint8_t, 16>;

Sha256Digest sha256(std::string_view bytes);
Sha1Digest sha1(std::string_view bytes);
Md5Digest md5(std::string_view bytes);

}  // namespace sl
