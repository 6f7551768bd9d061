/*
 * Computes SHA-256, SHA-1 and MD5 digests of byte strings. SHA-1 and MD5 take the whole message at
 * once: forEachBlock cuts and pads it, and a lambda folds each block into the running words h.
 * SHA-256 works as a stream instead: update folds in full blocks and keeps the remainder in
 * buffer_, finish pads that remainder and writes the digest, and sha256 runs both on a fresh
 * object. Blocks must be folded in message order, since each one starts from the words the
 * previous one left.
 */
#include "support/digest.h"

#include <bit>
#include <cstddef>

namespace sl {
namespace {

// Builds the word byte by byte, so host byte order and the alignment of p don't matter: 01 02 03
// 04 gives 0x01020304. The bytes are widened first because a plain unsigned char would promote to
// int, where a byte from 0x80 up shifted by 24 reaches the sign bit.
std::uint32_t loadBig32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The template ties both sizes together, so an output that isn't exactly four bytes per state word
// doesn't compile.
template <std::size_t N>
void storeBig32(const std::uint32_t (&state)[N], std::array<std::uint8_t, 4 * N>& out) {
  for (std::size_t i = 0; i < N; ++i) {
    out[4 * i] = static_cast<std::uint8_t>(state[i] >> 24);
    out[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
    out[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
    out[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
  }
}

// The three hashes take the message in 64-byte blocks, the last ones padded
// with 0x80, zeros and the message length in bits as a 64-bit number:
// big-endian for SHA, little-endian for MD5.
enum class LengthOrder { kBig, kLittle };

// The pointer given to compress covers exactly 64 bytes, and for the padded blocks it points into
// a local buffer, so compress must not keep it.
template <typename Compress>
void forEachBlock(std::string_view bytes, Compress compress,
                  LengthOrder order = LengthOrder::kBig) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 64;
  for (std::size_t i = 0; i < whole; ++i) compress(data + 64 * i);
  // Room for two blocks, zeroed so that the gap between 0x80 and the length needs no filling.
  unsigned char tail[128] = {};
  const std::size_t rest = bytes.size() % 64;
  for (std::size_t i = 0; i < rest; ++i) tail[i] = data[64 * whole + i];
  tail[rest] = 0x80;
  // The 0x80 byte and the length take 9 bytes: a rest of 55 just fills one block, while 56 would
  // need 65 bytes and spills into a second. A message whose size is a multiple of 64, the empty
  // one included, still gets one block of pure padding.
  const std::size_t tailSize = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i) {
    // i counts from the least significant byte. A 3-byte message has 24 bits, so 0x18 lands in
    // tail[63] for big-endian and in tail[56] for little-endian.
    const std::size_t at = order == LengthOrder::kBig ? tailSize - 1 - i : tailSize - 8 + i;
    tail[at] = static_cast<unsigned char>(bits >> (8 * i));
  }
  compress(tail);
  if (tailSize == 128) compress(tail + 64);
}

constexpr std::uint32_t kSha256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Four shifts for each group of 16 steps, reused in turn within the group.
constexpr int kMd5Shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

}  // namespace

namespace {

// h is both input and output: the state before this block goes in, the state after it comes out.
void sha256Block(std::uint32_t (&h)[8], const unsigned char* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = loadBig32(block + 4 * i);
  // Stretches the 16 message words to 64; each new word needs only earlier ones, so one ascending
  // pass is enough.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t choose = (e & f) ^ (~e & g);
    const std::uint32_t t1 = k + s1 + choose + kSha256Rounds[i] + w[i];
    const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // The variables shift by one place from the last to the first, so each copy still reads its
    // neighbour's old value. e has to take d + t1 before d is overwritten.
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The result is added to the old state, not stored over it; the sums wrap modulo 2^32 as the
  // algorithm requires.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

}  // namespace

// Between calls buffered_ stays below 64, and how the message is split doesn't change the digest.
// Pieces of 100 and 30 bytes: the first folds one block and keeps 36, the second adds 28 to
// complete a block and keeps 2.
void Sha256::update(std::string_view bytes) {
  total_ += bytes.size();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  if (buffered_ > 0) {
    while (buffered_ < 64 && i < bytes.size()) buffer_[buffered_++] = data[i++];
    // The piece ran out before the block was full; going on would hash a partly filled buffer.
    if (buffered_ < 64) return;
    sha256Block(h_, buffer_);
    buffered_ = 0;
  }
  // Full blocks are read straight from the input without a copy. i never exceeds the size, so the
  // subtraction can't wrap.
  for (; bytes.size() - i >= 64; i += 64) sha256Block(h_, data + i);
  while (i < bytes.size()) buffer_[buffered_++] = data[i++];
}

// Uses the object up: h_ ends with the padding folded in, and the counters aren't reset, so
// another message needs a new Sha256.
Sha256Digest Sha256::finish() {
  // The padding: 0x80, zeros, and the whole length in bits, big-endian.
  unsigned char tail[128] = {};
  for (std::size_t i = 0; i < buffered_; ++i) tail[i] = buffer_[i];
  tail[buffered_] = 0x80;
  const std::size_t tailSize = buffered_ < 56 ? 64 : 128;
  // The length covers every byte given to update, not just those still buffered.
  const std::uint64_t bits = total_ * 8;
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  sha256Block(h_, tail);
  if (tailSize == 128) sha256Block(h_, tail + 64);
  Sha256Digest out;
  storeBig32(h_, out);
  return out;
}

Sha256Digest sha256(std::string_view bytes) {
  Sha256 s;
  s.update(bytes);
  return s.finish();
}

Sha1Digest sha1(std::string_view bytes) {
  std::uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  forEachBlock(bytes, [&h](const unsigned char* block) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = loadBig32(block + 4 * i);
    for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f;
      std::uint32_t k;
      // Each 20 steps use their own mixing function and constant.
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5a827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ed9eba1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8f1bbcdc;
      } else {
        f = b ^ c ^ d;
        k = 0xca62c1d6;
      }
      const std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = std::rotl(b, 30);
      b = a;
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  });
  Sha1Digest out;
  storeBig32(h, out);
  return out;
}

Md5Digest md5(std::string_view bytes) {
  std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  forEachBlock(
      bytes,
      [&h](const unsigned char* block) {
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
          const unsigned char* p = block + 4 * i;
          // MD5 reads its words little-endian, so loadBig32 doesn't fit here.
          m[i] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                 std::uint32_t{p[3]} << 24;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
          std::uint32_t f;
          int g;
          // Each group of 16 steps uses every message word once, in its own order: g starts 0, 1,
          // 2 in the first group and 1, 6, 11 in the second.
          if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
          } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
          } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
          } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
          }
          // Computed before a is overwritten below. The row is the group and the column the step
          // within four: i = 21 picks index 5, a shift by 9.
          const std::uint32_t rotated =
              std::rotl(a + f + kMd5Sines[i] + m[g], kMd5Shifts[(i / 16) * 4 + i % 4]);
          a = d;
          d = c;
          c = b;
          // Comes last because c must first receive the old b.
          b += rotated;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
      },
      LengthOrder::kLittle);
  Md5Digest out;
  for (std::size_t i = 0; i < 4; ++i) {
    // Lowest byte first, the reverse of storeBig32.
    for (std::size_t j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (8 * j));
  }
  return out;
}

}  // namespace sl
