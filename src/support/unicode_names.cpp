// Loose name comparison for the kit's warnings: canonical decomposition
// (the table of unicode_decompositions.inc, kept out of the launcher) and
// simple case folding.
#include <algorithm>
#include <cstdint>
#include <string>

#include "support/unicode.h"

namespace sl::unicode {
namespace {

struct Decomposition {
  char32_t rune;
  char32_t first;
  char32_t second;  // 0 when the decomposition is one code point
};

#include "support/unicode_decompositions.inc"

// Hangul syllables decompose by arithmetic.
constexpr char32_t kHangulBase = 0xAC00, kHangulCount = 11172;
constexpr char32_t kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
constexpr char32_t kVowelCount = 21, kTrailCount = 28;

void decompose(char32_t rune, std::u32string& out) {
  if (rune >= kHangulBase && rune < kHangulBase + kHangulCount) {
    const char32_t index = rune - kHangulBase;
    out += kLeadBase + index / (kVowelCount * kTrailCount);
    out += kVowelBase + index % (kVowelCount * kTrailCount) / kTrailCount;
    if (index % kTrailCount != 0) out += kTrailBase + index % kTrailCount;
    return;
  }
  const auto* end = std::end(kDecompositions);
  const auto* it = std::lower_bound(std::begin(kDecompositions), end, rune,
                                    [](const Decomposition& d, char32_t r) { return d.rune < r; });
  if (it == end || it->rune != rune) {
    out += rune;
    return;
  }
  decompose(it->first, out);
  if (it->second != 0) decompose(it->second, out);
}

}  // namespace

// Invalid bytes become U+FFFD and their byte, which no valid text gives.
std::u32string looseNameKey(std::string_view s) {
  std::u32string decomposed;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    if (d.valid) {
      decompose(d.rune, decomposed);
    } else {
      decomposed += U'\uFFFD';
      decomposed += static_cast<char32_t>(static_cast<unsigned char>(s[i]));
    }
    i += d.width;
  }
  for (char32_t& r : decomposed) r = simpleFold(r);
  return decomposed;
}

bool sameNameLoosely(std::string_view a, std::string_view b) {
  return a == b || looseNameKey(a) == looseNameKey(b);
}

}  // namespace sl::unicode
