// SHA-256 and SHA-1 digests (FIPS 180-4), for the page hashes of Mach-O
// code signatures.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sl {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha1Digest = std::array<std::uint8_t, 20>;

Sha256Digest sha256(std::string_view bytes);
Sha1Digest sha1(std::string_view bytes);

}  // namespace sl
