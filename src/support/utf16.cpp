/*
 * Converts between UTF-8 and UTF-16 one code point at a time, leaving the UTF-8 side to decodeAt
 * and appendUtf8; malformed input becomes U+FFFD and is not reported.
 */
#include "support/utf16.h"

#include "support/unicode.h"

namespace sl::unicode {

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: one to three bytes give one unit, four bytes give two.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decodeAt(text, pos);
    pos += d.width;
    if (d.rune < 0x10000) {
      out += static_cast<char16_t>(d.rune);
    } else {
      // For U+1F600, v is 0xF600; its upper bits 0x3D and lower ten bits 0x200 give D83D DE00.
      const char32_t v = d.rune - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    char32_t rune = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      rune = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // appendUtf8 turns a lone surrogate into U+FFFD.
    appendUtf8(out, rune);
  }
  return out;
}

}  // namespace sl::unicode
