/*
 * Pins the exact bytes that the string quoting functions and the Writer produce. The quoting tests
 * feed raw text through tables of input and expected escapes. The Writer tests chain calls that
 * build a document in memory and then compare the whole text, so a misplaced comma or a missed
 * escape shows up as a difference. Writer calls follow the nesting of the JSON itself: a key comes
 * before its value, and a begin is closed by its matching end.
 */
#include "support/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace sl::json {
namespace {

struct QuoteCase {
  std::string in;
  std::string out;  // without the surrounding quotes
};

class AppendQuotedTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(AppendQuotedTest, EscapesExactlyTheOutputForm) {
  std::string out = "x";  // appends, never replaces
  appendQuoted(out, GetParam().in);
  EXPECT_EQ(out, "x\"" + GetParam().out + "\"");
}

// Five controls have short escapes, the other C0 controls become four lowercase hex digits, and
// DEL, the slash and the single quote pass through. The markup characters <, > and & are escaped
// although JSON does not ask for it. The NUL row gives a length because a string built from the
// bare literal would end at the NUL and be empty.
INSTANTIATE_TEST_SUITE_P(
    Ascii, AppendQuotedTest,
    testing::Values(
        QuoteCase{"", ""}, QuoteCase{"plain text 123", "plain text 123"}, QuoteCase{"\"", "\\\""},
        QuoteCase{"\\", "\\\\"}, QuoteCase{"C:\\work", "C:\\\\work"}, QuoteCase{"/", "/"},
        QuoteCase{"\b\t\n\f\r", "\\b\\t\\n\\f\\r"}, QuoteCase{std::string("\0", 1), "\\u0000"},
        QuoteCase{"\x01", "\\u0001"}, QuoteCase{"\x0B", "\\u000b"}, QuoteCase{"\x1B", "\\u001b"},
        QuoteCase{"\x1F", "\\u001f"}, QuoteCase{"\x7F", "\x7F"},
        QuoteCase{"<a>&b", "\\u003ca\\u003e\\u0026b"},
        QuoteCase{"https://h/x?a=1&b=2", "https://h/x?a=1\\u0026b=2"}, QuoteCase{"'", "'"}));

// Valid sequences are copied byte for byte, except U+2028 and U+2029. The row with those two
// splits its literal before the b, since a hex escape takes in all hex digits that follow it and b
// is one.
INSTANTIATE_TEST_SUITE_P(
    NonAscii, AppendQuotedTest,
    testing::Values(QuoteCase{"无法定位启动器", "无法定位启动器"},
                    QuoteCase{"\xC2\x80\xC2\xA0", "\xC2\x80\xC2\xA0"},  // U+0080, U+00A0
                    QuoteCase{"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // a real U+FFFD
                    QuoteCase{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
                    QuoteCase{"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
                    QuoteCase{"a\xE2\x80\xA8"
                              "b\xE2\x80\xA9",
                              "a\\u2028b\\u2029"},
                    QuoteCase{"\xE2\x80\xA7\xE2\x80\xAA",
                              "\xE2\x80\xA7\xE2\x80\xAA"}));  // neighbours

INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, AppendQuotedTest,
    testing::Values(QuoteCase{"\xFF", "\\ufffd"}, QuoteCase{"a\x80z", "a\\ufffdz"},
                    QuoteCase{"\xC0\xAF", "\\ufffd\\ufffd"},             // overlong "/"
                    QuoteCase{"\xE0\x80\xAF", "\\ufffd\\ufffd\\ufffd"},  // overlong "/"
                    QuoteCase{"\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},  // U+D800 encoded
                    QuoteCase{"\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
                    QuoteCase{"\xE4\xB8", "\\ufffd\\ufffd"},  // cut short at the end
                    QuoteCase{"\xE4\xB8<", "\\ufffd\\ufffd\\u003c"},
                    QuoteCase{"\xE4\xB8\xE4\xB8\xAD", "\\ufffd\\ufffd\xE4\xB8\xAD"},
                    QuoteCase{"\xF8\x88\x80\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd"}));

// For people: what does not print is escaped too, so that it can be seen.
TEST(AppendQuotedVisibly, EscapesWhatDoesNotPrint) {
  // The tag row works out as E0001 - 10000 = D0001 in hex: the top ten bits, 340, give DB40 and
  // the low ten bits, 1, give DC01.
  const QuoteCase cases[] = {
      {"https://h/x", "https://h/x"},
      {"caf\u00e9 \u4e2d", "caf\u00e9 \u4e2d"},
      {"a\u202eb", "a\\u202eb"},                                     // right-to-left override
      {"\u200b\u2066\u00a0\u3000", "\\u200b\\u2066\\u00a0\\u3000"},  // invisible, spaces
      {"\U000e0001x", "\\udb40\\udc01x"},                            // a tag, as a surrogate pair
      {"\U0001f600", "\U0001f600"},                                  // an emoji prints
      {"<\x01\xff\u2028", "\\u003c\\u0001\\ufffd\\u2028"},           // and appendQuoted's escapes
  };
  for (const QuoteCase& c : cases) {
    std::string out;
    appendQuotedVisibly(out, c.in);
    EXPECT_EQ(out, "\"" + c.out + "\"");
  }
}

TEST(Writer, PlacesCommasInObjectsAndArrays) {
  // A comma depends on what came before at the same depth. The first value in a container and a
  // value after its key take none, so in "c" the [2] is preceded by a comma but the 2 inside it is
  // not.
  Writer w;
  // clang-format off
  w.beginObject()
      .key("a").integer(1)
      .key("b").beginArray().endArray()
      .key("c").beginArray().string("x").null().boolean(true).beginObject().endObject()
      .beginArray().integer(2).endArray().endArray()
      .key("d").beginObject().key("e").boolean(false).endObject()
      .key("f").null()
      .endObject();
  // clang-format on
  EXPECT_EQ(w.text(), R"({"a":1,"b":[],"c":["x",null,true,{},[2]],"d":{"e":false},"f":null})");
}

TEST(Writer, WritesIntegerExtremesAndEscapesKeys) {
  Writer w;
  // The minimum has a magnitude one larger than the maximum, so code that negated it before
  // printing would overflow.
  w.beginArray().integer(INT64_MIN).integer(INT64_MAX).integer(0).endArray();
  EXPECT_EQ(w.text(), "[-9223372036854775808,9223372036854775807,0]");

  // Keys go through the same escaping as values.
  Writer k;
  k.beginObject().key("a<b").string("\n").endObject();
  EXPECT_EQ(k.take(), "{\"a\\u003cb\":\"\\n\"}");
}

TEST(Writer, ProducesTheLauncherErrorLine) {
  const std::string message = "无法定位启动器";
  Writer w;
  // clang-format off
  w.beginObject()
      .key("schemaVersion").integer(1)
      .key("source").string("skill-launcher")
      .key("command").string("")
      .key("status").string("launcher_error")
      .key("message").string(message)
      .key("missingItems").null()
      .key("businessStarted").boolean(false)
      .key("error").beginObject()
      .key("code").string("launcher_error")
      .key("message").string(message)
      .endObject()
      .endObject();
  // clang-format on
  const std::string want =
      R"({"schemaVersion":1,"source":"skill-launcher","command":"","status":"launcher_error",)"
      R"("message":"无法定位启动器","missingItems":null,"businessStarted":false,)"
      R"("error":{"code":"launcher_error","message":"无法定位启动器"}})";
  EXPECT_EQ(w.text(), want);
  // The size counts UTF-8 bytes, not characters: the seven-character message takes 21 bytes and
  // appears twice. No newline ends the text.
  EXPECT_EQ(w.text().size(), 230u);
}

}  // namespace
}  // namespace sl::json
