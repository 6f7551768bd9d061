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

// Simple case folding (CaseFolding.txt, statuses C and S).
char32_t simpleFold(char32_t rune);
// Simple lower-case mapping (UnicodeData.txt field 13).
char32_t toLower(char32_t rune);
// The White_Space property (PropList.txt).
bool isWhiteSpace(char32_t rune);
// Letters, marks, numbers, punctuation, symbols and U+0020.
bool isPrint(char32_t rune);

// Each valid character mapped by toLower(); bytes of invalid sequences are
// kept as they are, so two different invalid texts never become equal.
std::string toLowerString(std::string_view s);

// True when both texts are equal character by character after simpleFold().
// Invalid bytes compare as themselves.
bool equalFold(std::string_view a, std::string_view b);

// Removes White_Space characters at both ends.
std::string_view trimSpace(std::string_view s);

// Whether two names could be one file's on a file system that ignores
// letter case or normalizes Unicode (compared by simple case folding after
// canonical decomposition). For the kit's warnings; the launcher's own
// rules compare bytes.
bool sameNameLoosely(std::string_view a, std::string_view b);
// What sameNameLoosely compares: the name's canonical decomposition, simply
// case-folded; bytes of invalid sequences stay distinct. Two names are the
// same loosely when their keys are equal, so a set of keys finds every
// such pair among many names at once.
std::u32string looseNameKey(std::string_view name);

}  // namespace sl::unicode
