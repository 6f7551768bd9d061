#include "support/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace sl::unicode {
namespace {

// lo, lo + stride, ..., hi map to themselves plus delta.
struct CaseRange {
  char32_t lo;
  char32_t hi;
  std::int32_t delta;
  std::uint32_t stride;
};

struct CodeRange {
  char32_t lo;
  char32_t hi;
};

#include "support/unicode_tables.inc"

constexpr char32_t kMaxRune = 0x10FFFF;

template <std::size_t N>
char32_t mapRune(const CaseRange (&table)[N], char32_t rune) {
  // The last range starting at or before rune is the only one that can hold it.
  const CaseRange* it = std::upper_bound(std::begin(table), std::end(table), rune,
                                         [](char32_t r, const CaseRange& c) { return r < c.lo; });
  if (it == std::begin(table)) return rune;
  --it;
  if (rune > it->hi || (rune - it->lo) % it->stride != 0) return rune;
  return static_cast<char32_t>(static_cast<std::int32_t>(rune) + it->delta);
}

template <std::size_t N>
bool inRanges(const CodeRange (&table)[N], char32_t rune) {
  const CodeRange* it = std::upper_bound(std::begin(table), std::end(table), rune,
                                         [](char32_t r, const CodeRange& c) { return r < c.lo; });
  return it != std::begin(table) && rune <= std::prev(it)->hi;
}

constexpr bool isAsciiUpper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr unsigned char asciiLower(unsigned char c) {
  return isAsciiUpper(c) ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
constexpr bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

Decoded decodeAt(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return {kReplacement, 0, false};
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  constexpr Decoded kInvalid{kReplacement, 1, false};

  // The allowed range of the second byte excludes overlong forms (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4) in one comparison.
  std::size_t width;
  char32_t rune;
  unsigned char lo2 = 0x80;
  unsigned char hi2 = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2;
    rune = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3;
    rune = b0 & 0x0F;
    if (b0 == 0xE0) lo2 = 0xA0;
    if (b0 == 0xED) hi2 = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4;
    rune = b0 & 0x07;
    if (b0 == 0xF0) lo2 = 0x90;
    if (b0 == 0xF4) hi2 = 0x8F;
  } else {
    return kInvalid;
  }
  if (s.size() - pos < width) return kInvalid;
  const auto b1 = static_cast<unsigned char>(s[pos + 1]);
  if (b1 < lo2 || b1 > hi2) return kInvalid;
  rune = (rune << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < width; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (!isContinuation(b)) return kInvalid;
    rune = (rune << 6) | (b & 0x3F);
  }
  return {rune, width, true};
}

void appendUtf8(std::string& out, char32_t rune) {
  if ((rune >= 0xD800 && rune <= 0xDFFF) || rune > kMaxRune) rune = kReplacement;
  if (rune < 0x80) {
    out.push_back(static_cast<char>(rune));
  } else if (rune < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (rune >> 6)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else if (rune < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (rune >> 12)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (rune >> 18)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
  }
}

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decodeAt(s, i);
    if (!d.valid) return false;
    i += d.width;
  }
  return true;
}

Encoding encodingOf(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return Encoding::kUtf8WithMark;
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return Encoding::kUtf32LE;
  if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return Encoding::kUtf32BE;
  if (bytes.starts_with("\xFF\xFE")) return Encoding::kUtf16LE;
  if (bytes.starts_with("\xFE\xFF")) return Encoding::kUtf16BE;
  if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') return Encoding::kUtf16LE;
  if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0') return Encoding::kUtf16BE;
  return Encoding::kUtf8;
}

char32_t simpleFold(char32_t rune) {
  if (rune < 0x80) return asciiLower(static_cast<unsigned char>(rune));
  return mapRune(kFoldRanges, rune);
}

char32_t toLower(char32_t rune) {
  if (rune < 0x80) return asciiLower(static_cast<unsigned char>(rune));
  return mapRune(kLowerRanges, rune);
}

bool isWhiteSpace(char32_t rune) {
  if (rune < 0x80) return rune == ' ' || (rune >= '\t' && rune <= '\r');
  return inRanges(kSpaceRanges, rune);
}

bool isPrint(char32_t rune) {
  if (rune < 0x80) return rune >= 0x20 && rune < 0x7F;
  return inRanges(kPrintRanges, rune);
}

bool isFormat(char32_t rune) {
  return rune >= 0x80 && inRanges(kFormatRanges, rune);
}

namespace {

// `s` with every character mapped by `map` from byte `i` on (the bytes
// before it copied as they are); ASCII by `asciiLower`, invalid bytes kept.
template <typename Map>
std::string mapRunes(std::string_view s, std::size_t i, Map map) {
  std::string out;
  out.reserve(s.size());
  out.assign(s.data(), i);
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(asciiLower(c)));
      ++i;
      continue;
    }
    const Decoded d = decodeAt(s, i);
    if (d.valid) {
      appendUtf8(out, map(d.rune));
    } else {
      out.push_back(s[i]);
    }
    i += d.width;
  }
  return out;
}

}  // namespace

std::string toLowerString(std::string_view s) {
  // The part before the first upper-case ASCII letter or non-ASCII byte is
  // its own lower case and is copied at once.
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80 &&
         !isAsciiUpper(static_cast<unsigned char>(s[i]))) {
    ++i;
  }
  return mapRunes(s, i, toLower);
}

std::string foldString(std::string_view s) {
  return mapRunes(s, 0, simpleFold);
}

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      if (ca != cb && asciiLower(ca) != asciiLower(cb)) return false;
      ++i;
      ++j;
      continue;
    }
    // One side may still be ASCII: the Kelvin sign and the long s fold to
    // ASCII letters.
    const Decoded da = decodeAt(a, i);
    const Decoded db = decodeAt(b, j);
    if (da.valid != db.valid) return false;
    if (da.valid) {
      if (simpleFold(da.rune) != simpleFold(db.rune)) return false;
    } else if (ca != cb) {
      return false;
    }
    i += da.width;
    j += db.width;
  }
  return i == a.size() && j == b.size();
}

std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const Decoded d = decodeAt(s, begin);
    if (!d.valid || !isWhiteSpace(d.rune)) break;
    begin += d.width;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // A valid sequence holds no byte that could begin another one, so the
    // last character found by stepping back over continuation bytes is the
    // one a forward scan would find.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           isContinuation(static_cast<unsigned char>(s[start]))) {
      --start;
    }
    const Decoded d = decodeAt(s, start);
    if (!d.valid || start + d.width != end || !isWhiteSpace(d.rune)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace sl::unicode
