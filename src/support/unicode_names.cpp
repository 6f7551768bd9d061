// Names as file systems that ignore letter case and normalization see them:
// canonical decomposition and order (the tables of
// unicode_decompositions.inc, kept out of the launcher) and simple case
// folding.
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

struct CombiningClass {
  char32_t lo;
  char32_t hi;
  unsigned char value;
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

unsigned char combiningClass(char32_t rune) {
  const auto* end = std::end(kCombiningClasses);
  const auto* it = std::upper_bound(std::begin(kCombiningClasses), end, rune,
                                    [](char32_t r, const CombiningClass& c) { return r < c.lo; });
  if (it == std::begin(kCombiningClasses)) return 0;
  --it;
  return rune <= it->hi ? it->value : 0;
}

// The canonical order: each run of marks (class above 0) sorted stably by
// class, so that marks written in another order compare equal.
void orderMarks(std::u32string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (combiningClass(text[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && combiningClass(text[end]) != 0) ++end;
    std::stable_sort(text.begin() + static_cast<std::ptrdiff_t>(i),
                     text.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char32_t a, char32_t b) { return combiningClass(a) < combiningClass(b); });
    i = end;
  }
}

// Invalid bytes in a key: above every code point, so they match nothing but
// themselves.
constexpr char32_t kInvalidByte = 0x110000;

// The folded canonical decomposition of a name in canonical order.
std::u32string looseKey(std::string_view s) {
  std::u32string decomposed;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = decodeAt(s, i);
    if (d.valid) {
      decompose(d.rune, decomposed);
    } else {
      decomposed += kInvalidByte + static_cast<unsigned char>(s[i]);
    }
    i += d.width;
  }
  orderMarks(decomposed);
  for (char32_t& r : decomposed) {
    if (r < kInvalidByte) r = simpleFold(r);
  }
  return decomposed;
}

}  // namespace

std::string nameKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char32_t r : looseKey(name)) {
    if (r >= kInvalidByte) {
      key += static_cast<char>(r - kInvalidByte);
    } else {
      appendUtf8(key, r);
    }
  }
  return key;
}

bool sameNameLoosely(std::string_view a, std::string_view b) {
  return a == b || looseKey(a) == looseKey(b);
}

}  // namespace sl::unicode
