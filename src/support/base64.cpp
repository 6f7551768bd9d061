#include "support/base64.h"

#include <array>
#include <cstdint>

namespace sl {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeMap() {
  std::array<std::uint8_t, 256> map{};
  map.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) map[static_cast<unsigned char>(kAlphabet[i])] = i;
  return map;
}
constexpr std::array<std::uint8_t, 256> kDecodeMap = makeDecodeMap();

constexpr bool isLineBreak(char c) {
  return c == '\n' || c == '\r';
}

Error illegalAt(std::size_t offset) {
  return Error::make("illegal base64 data at input byte " + std::to_string(offset));
}

}  // namespace

Result<std::string> decodeBase64(std::string_view text) {
  Result<std::string> result;
  std::string& out = result.value;
  out.reserve(text.size() / 4 * 3);

  std::size_t pos = 0;
  // The usual text is whole groups of four alphabet characters: those are
  // decoded straight into the output's buffer, and the careful loop below
  // takes over at the first line break, padding or bad byte.
  {
    out.resize(text.size() / 4 * 3);
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    while (pos + 4 <= text.size()) {
      const std::uint32_t a = kDecodeMap[in[pos]], b = kDecodeMap[in[pos + 1]],
                          c = kDecodeMap[in[pos + 2]], d = kDecodeMap[in[pos + 3]];
      // Alphabet values are below 64; kInvalid has the top bits set.
      if (((a | b | c | d) & 0xC0U) != 0) break;
      const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
      *o++ = static_cast<char>(bits >> 16);
      *o++ = static_cast<char>(bits >> 8);
      *o++ = static_cast<char>(bits);
      pos += 4;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
  }
  auto skipLineBreaks = [&] {
    while (pos < text.size() && isLineBreak(text[pos])) ++pos;
  };

  while (true) {
    // One group of four alphabet characters, the last one possibly padded.
    std::uint32_t bits = 0;
    std::size_t count = 0;  // alphabet characters read in this group
    std::size_t groupStart = 0;
    bool padded = false;
    while (count < 4) {
      skipLineBreaks();
      if (pos == text.size()) {
        if (count == 0) return result;
        // A final group without its padding.
        result.error = illegalAt(groupStart);
        return result;
      }
      const char c = text[pos];
      const std::uint8_t v = kDecodeMap[static_cast<unsigned char>(c)];
      if (v != kInvalid) {
        if (count == 0) groupStart = pos;
        bits = (bits << 6) | v;
        ++count;
        ++pos;
        continue;
      }
      if (c != '=' || count < 2) {
        // Outside the alphabet, or padding where at least two characters of
        // data must come first.
        result.error = illegalAt(pos);
        return result;
      }
      ++pos;
      if (count == 2) {
        // "xx" must be followed by "==".
        skipLineBreaks();
        if (pos == text.size() || text[pos] != '=') {
          result.error = illegalAt(pos);
          return result;
        }
        ++pos;
      }
      padded = true;
      break;
    }

    if (!padded) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      continue;
    }
    // Padding ends the text; bits of the last character beyond the encoded
    // bytes are ignored.
    if (count == 2) {
      out.push_back(static_cast<char>(bits >> 4));
    } else {
      bits >>= 2;
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
    }
    skipLineBreaks();
    if (pos != text.size()) result.error = illegalAt(pos);
    return result;
  }
}

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byteAt = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(kAlphabet[(v >> 6) & 0x3F]);
    out.push_back(kAlphabet[v & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t v = byteAt(i) << 16;
  if (rest == 2) v |= byteAt(i + 1) << 8;
  out.push_back(kAlphabet[(v >> 18) & 0x3F]);
  out.push_back(kAlphabet[(v >> 12) & 0x3F]);
  out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=');
  out.push_back('=');
  return out;
}

}  // namespace sl
