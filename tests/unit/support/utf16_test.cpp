/*
 * Converts text between UTF-8 and UTF-16 in both directions: well-formed text must survive
 * unchanged, and malformed input must give U+FFFD in place of the bad units.
 */
#include "support/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace sl::unicode {
namespace {

struct Utf16Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf16, ConvertsBothWays) {
  const Utf16Case cases[] = {
      {"empty", "", u""},
      {"ascii", "C:\\w x=1", u"C:\\w x=1"},
      {"two and three bytes", "é业务", u"\u00e9\u4e1a\u52a1"},
      {"beyond the basic plane", "\xf0\x9f\x98\x80", u"\U0001F600"},
      {"nul inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Utf16Case& c : cases) {
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.name;
  }
}

TEST(Utf16, InvalidInputBecomesReplacementCharacters) {
  // One replacement per invalid byte, as the UTF-8 decoder counts them.
  EXPECT_EQ(utf8ToUtf16("a\xff\xc3"), u"a\uFFFD\uFFFD");
  // These bytes would decode to D800, which UTF-8 forbids, so each of the three is replaced.
  EXPECT_EQ(utf8ToUtf16("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  // Unpaired surrogates from the system.
  EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', char16_t(0xD800)}), "a\xef\xbf\xbd");
  EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xDC00), u'b'}),
            "\xef\xbf\xbd"
            "b");
  // The first D83D has no low surrogate after it and is replaced; the second pairs with DE00 to
  // give U+1F600.
  EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}),
            "\xef\xbf\xbd\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace sl::unicode
