/*
 * Checks that reformatJSON changes only the whitespace between tokens, and that it returns an
 * empty string for malformed input.
 */
#include "kit/report.h"

#include <gtest/gtest.h>

namespace sl::kit {
namespace {

TEST(ReformatJSON, IndentsStructureAndKeepsStringsAndNumbersAsWritten) {
  // The strings hold braces, commas, an escaped quote and a final escaped backslash: a scan that
  // misjudged where a string ends would reformat the text inside it.
  const std::string json =
      " {\"a\" : [1, 2.50e3, {}, [ ]],\n\"b{,}\":\"x\\\"[,]\\\\\", \"c\":{\"d\":null}} ";
  EXPECT_EQ(reformatJSON(json, 2),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    2.50e3,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"b{,}\": \"x\\\"[,]\\\\\",\n"
            "  \"c\": {\n"
            "    \"d\": null\n"
            "  }\n"
            "}");
  EXPECT_EQ(reformatJSON(json, 0), R"({"a":[1,2.50e3,{},[]],"b{,}":"x\"[,]\\","c":{"d":null}})");
  EXPECT_EQ(reformatJSON("\"s p\"", 2), "\"s p\"");
}

TEST(ReformatJSON, NothingForTextThatIsNoSingleValue) {
  for (const char* bad : {"", "{", "{} {}", "{\"a\":}", "[1,]", "\"open"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(reformatJSON(bad, 2), "");
  }
}

}  // namespace
}  // namespace sl::kit
