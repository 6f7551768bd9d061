// Unicode services over UTF-8 text: decoding, the simple case folding and the
// simple lower-case mapping of the Unicode Character Database, the
// White_Space property and Go-style printability (used when quoting values in
// diagnostics). The tables come from tools/gen_unicode_tables.py.
//
// Kept on purpose: simple (one-to-one) folding and lower-casing only, never
// the full mappings, so that a folded string has as many code points as the
// original and case-conflict checks agree with the decoder's key matching.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sl::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t rune;      // kReplacement when the bytes are no valid sequence
  std::size_t width;  // bytes consumed; 1 for an invalid byte, 0 only at the end
  bool valid;         // false when the byte at the start is not part of a valid sequence
};

// Decodes the UTF-8 sequence at s[pos]. Overlong forms, surrogates and values
// above U+10FFFF are invalid; an invalid sequence consumes exactly one byte.
Decoded decodeAt(std::string_view s, std::size_t pos);

// Appends the UTF-8 encoding of a scalar value (surrogates and values above
// U+10FFFF become U+FFFD).
void appendUtf8(std::string& out, char32_t rune);

bool isValidUtf8(std::string_view s);

// How a text meant to be UTF-8 was saved, told by its first bytes: a
// byte-order mark, or for UTF-16 without one, a NUL beside the first
// character (which no UTF-8 text of this system's formats holds).
enum class Encoding { kUtf8, kUtf8WithMark, kUtf16LE, kUtf16BE, kUtf32LE, kUtf32BE };
Encoding encodingOf(std::string_view bytes);

// Simple case folding (CaseFolding.txt, statuses C and S).
char32_t simpleFold(char32_t rune);
// Simple lower-case mapping (UnicodeData.txt field 13).
char32_t toLower(char32_t rune);
// The White_Space property (PropList.txt).
bool isWhiteSpace(char32_t rune);
// Letters, marks, numbers, punctuation, symbols and U+0020.
bool isPrint(char32_t rune);
// General category Cf: the bidirectional controls (U+202A..U+202E,
// U+2066..U+2069, U+200E, U+200F, U+061C), zero-width characters, tags and
// the other invisible format characters.
bool isFormat(char32_t rune);

// Each valid character mapped by toLower(); bytes of invalid sequences are
// kept as they are, so two different invalid texts never become equal.
std::string toLowerString(std::string_view s);

// Each valid character mapped by simpleFold(); bytes of invalid sequences
// are kept as they are. Texts that are equalFold() have equal foldString()s.
std::string foldString(std::string_view s);

// True when both texts are equal character by character after simpleFold().
// Invalid bytes compare as themselves.
bool equalFold(std::string_view a, std::string_view b);

// Removes White_Space characters at both ends.
std::string_view trimSpace(std::string_view s);

// A name as a file system that ignores letter case and Unicode
// normalization sees it (macOS's by default; Windows' ignores case): the
// canonical decomposition in canonical order, then simple case folding, as
// UTF-8; invalid bytes stay distinct. Names with one key are twins, one
// file there. For the kit; the launcher's own rules compare bytes.
std::string nameKey(std::string_view name);

// Whether two names are twins: nameKey(a) == nameKey(b).
bool sameNameLoosely(std::string_view a, std::string_view b);

}  // namespace sl::unicode
