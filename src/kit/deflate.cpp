/*
 * Compresses bytes into a single deflate block and computes CRC-32 checksums. deflateRaw looks for
 * an earlier copy of the bytes ahead through hash chains, then writes either a literal or a length
 * and distance pair through a BitWriter. The code tables are built at compile time, so there is no
 * start-up order to keep. No state outlives a call, and the same input gives the same output.
 */
#include "kit/deflate.h"

#include <array>
#include <vector>

namespace sl::kit {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

// Bits go out least significant first (Huffman codes are reversed first).
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void put(std::uint32_t bits, int count) {
    // The bits above count must be zero, or they would spill into the next value. Fewer than 8
    // bits wait between calls and the largest count used is 13, so 64 bits are ample.
    buffer_ |= static_cast<std::uint64_t>(bits) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_ += static_cast<char>(buffer_ & 0xff);
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  void flush() {
    // Fills the last byte up with zero bits; call it once, after the final symbol, as padding in
    // mid-stream would be read as data.
    if (filled_ > 0) out_ += static_cast<char>(buffer_ & 0xff);
    buffer_ = 0;
    filled_ = 0;
  }

 private:
  std::string& out_;
  std::uint64_t buffer_ = 0;
  int filled_ = 0;
};

struct Code {
  std::uint16_t bits;  // reversed, ready to be written
  std::uint8_t length;
};

constexpr std::uint16_t reverseBits(std::uint32_t code, int length) {
  std::uint32_t reversed = 0;
  // Bit i moves to length - 1 - i: the 8-bit code 00110001 becomes 10001100.
  for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1U) << (length - 1 - i);
  return static_cast<std::uint16_t>(reversed);
}

// The fixed literal/length code, reversed once.
constexpr std::array<Code, 288> makeFixedCodes() {
  // Symbols 286 and 287 have codes but are not written: putMatch goes up to 257 + 28 = 285.
  std::array<Code, 288> codes{};
  for (unsigned s = 0; s < 288; ++s) {
    std::uint32_t code = 0;
    int length = 0;
    if (s <= 143) {
      code = 0x30 + s;
      length = 8;
    } else if (s <= 255) {
      code = 0x190 + (s - 144);
      length = 9;
    } else if (s <= 279) {
      code = s - 256;
      length = 7;
    } else {
      code = 0xC0 + (s - 280);
      length = 8;
    }
    codes[s] = Code{reverseBits(code, length), static_cast<std::uint8_t>(length)};
  }
  return codes;
}
constexpr std::array<Code, 288> kFixedCodes = makeFixedCodes();

void putSymbol(BitWriter& bits, unsigned symbol) {
  bits.put(kFixedCodes[symbol].bits, kFixedCodes[symbol].length);
}

constexpr unsigned kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void putMatch(BitWriter& bits, unsigned length, unsigned distance) {
  // Both searches run down to the largest base that is not above the value. Length 12 gives code 8
  // (base 11), so symbol 265 and one extra bit of value 1; distance 10 gives code 6 (base 9) and
  // two extra bits of value 1. Length and distance must be at least 3 and 1, or the index would
  // run below 0.
  int code = 28;
  while (kLengthBase[code] > length) --code;
  putSymbol(bits, 257 + static_cast<unsigned>(code));
  if (kLengthExtra[code] > 0) bits.put(length - kLengthBase[code], kLengthExtra[code]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  // Distance codes are Huffman codes and go out reversed; the extra bits are plain numbers and do
  // not.
  bits.put(reverseBits(static_cast<std::uint32_t>(d), 5), 5);
  if (kDistanceExtra[d] > 0) bits.put(distance - kDistanceBase[d], kDistanceExtra[d]);
}

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr int kHashBits = 15;
// How many earlier positions a match search looks at: a bound on the time
// spent on long runs of equal hashes.
constexpr int kMaxChain = 64;

std::uint32_t hashAt(std::string_view data, std::size_t i) {
  const auto b = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + k]));
  };
  // Reads three bytes, so i + 3 must not pass the end. Different triples can share one of the
  // 32,768 values, which is why the search compares the bytes themselves.
  return ((b(0) << 16 | b(1) << 8 | b(2)) * 2654435761U) >> (32 - kHashBits);
}

}  // namespace

std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFU;
  for (char ch : data) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xff] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

std::string deflateRaw(std::string_view data) {
  std::string out;
  out.reserve(data.size() / 2 + 64);
  BitWriter bits(out);
  bits.put(1, 1);  // final block
  bits.put(1, 2);  // fixed Huffman codes

  constexpr std::int64_t kNone = -1;
  // head holds the newest position for each hash, and previous links a position to the one before
  // it with the same hash. Links are kept modulo the window, so their memory stays fixed for input
  // of any length.
  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, kNone);
  std::vector<std::int64_t> previous(kWindow, kNone);
  auto insert = [&](std::size_t i) {
    const std::uint32_t h = hashAt(data, i);
    previous[i % kWindow] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };

  std::size_t i = 0;
  const std::size_t n = data.size();
  while (i < n) {
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    if (i + kMinMatch <= n) {
      // Keeps a match inside the data and within the longest length deflate can code.
      const std::size_t limit = std::min(kMaxMatch, n - i);
      std::int64_t candidate = head[hashAt(data, i)];
      for (int chain = 0; chain < kMaxChain && candidate != kNone; ++chain) {
        const auto c = static_cast<std::size_t>(candidate);
        // Positions only get older along a chain, so the rest is out of reach too. A distance of
        // exactly 32,768 is still allowed.
        if (i - c > kWindow) break;
        std::size_t length = 0;
        while (length < limit && data[c + length] == data[i + length]) ++length;
        // Only a longer match replaces the best one, so among equal lengths the nearest wins.
        if (length > bestLength) {
          bestLength = length;
          bestDistance = i - c;
          if (length == limit) break;
        }
        const std::int64_t next = previous[c % kWindow];
        // The chain must go strictly backwards, which guarantees that the walk ends.
        if (next >= candidate) break;
        candidate = next;
      }
    }
    if (bestLength >= kMinMatch) {
      putMatch(bits, static_cast<unsigned>(bestLength), static_cast<unsigned>(bestDistance));
      // Positions inside the match are entered as well, so later data can refer to them. For
      // "aaaaa" one literal is followed by length 4 at distance 1, a copy that overlaps its own
      // output.
      for (std::size_t k = 0; k < bestLength; ++k) {
        if (i + k + kMinMatch <= n) insert(i + k);
      }
      i += bestLength;
    } else {
      putSymbol(bits, static_cast<unsigned char>(data[i]));
      if (i + kMinMatch <= n) insert(i);
      ++i;
    }
  }
  // Needed for empty input too, which gives the two bytes 03 00.
  putSymbol(bits, 256);  // end of block
  bits.flush();
  return out;
}

}  // namespace sl::kit
