// SHA-256 and SHA-1 digests (FIPS 180-4), for the page hashes of Mach-O
// code signatures, and MD5 (RFC 1321), for the content UUID a Mach-O linker
// writes. None of them guards a secret here: they recompute what a linker
// or a signing tool computed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sl {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha1Digest = std::array<std::uint8_t, 20>;
using Md5Digest = std::array<std::uint8_t, 16>;

Sha256Digest sha256(std::string_view bytes);

// A digest in lower-case hexadecimal, as sha256sum prints it.
template <std::size_t N>
std::string hexDigest(const std::array<std::uint8_t, N>& digest) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// SHA-256 of a stream given piece by piece (a file too large to be held in
// memory).
class Sha256 {
 public:
  void update(std::string_view bytes);
  Sha256Digest finish();

 private:
  std::uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char buffer_[64] = {};
  std::size_t buffered_ = 0;
  std::uint64_t total_ = 0;
};
Sha1Digest sha1(std::string_view bytes);
Md5Digest md5(std::string_view bytes);

}  // namespace sl
