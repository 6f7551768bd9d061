#include "support/json_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_reader.h"

namespace sl::json {
namespace {

// The repeats as "PATH: FIRST@OFFSET AGAIN@OFFSET".
std::vector<std::string> repeats(std::string_view text,
                                 std::initializer_list<std::string_view> maps = {}) {
  std::vector<std::string> out;
  for (const DuplicateKey& d : duplicateKeys(text, maps)) {
    out.push_back(d.path + ": " + d.first + "@" + std::to_string(d.firstOffset) + " " + d.again +
                  "@" + std::to_string(d.againOffset));
  }
  return out;
}

TEST(DuplicateKeys, ExactOrByCaseFoldingInEveryObject) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"none", R"({"a":1,"b":{"a":2},"c":[{"a":3},{"a":4}]})", {}},
      {"exact", R"({"skillId":"a","skillId":"b"})", {"skillId: skillId@1 skillId@15"}},
      {"by case", R"({"skillId":1, "SKILLID":2})", {"SKILLID: skillId@1 SKILLID@14"}},
      // Simple case folding, as the decoders match: the Kelvin sign is a k.
      {"by folding", "{\"k\":1,\"\u212a\":2}", {"\u212a: k@1 \u212a@7"}},
      {"an escape", R"({"a":1,"\u0061":2})", {"a: a@1 a@7"}},
      {"three times", R"({"a":1,"a":2,"A":3})", {"a: a@1 a@7", "A: a@1 A@13"}},
      {"nested",
       R"({"platforms":{"linux-amd64":{"entry":"x","entry":"y"}}})",
       {"platforms.linux-amd64.entry: entry@29 entry@41"}},
      {"in arrays",
       R"({"requiredFiles":[{"path":"a"},{"path":"b","PATH":"c"}]})",
       {"requiredFiles[1].PATH: path@32 PATH@43"}},
      {"siblings are apart", R"([{"a":1},{"a":1}])", {}},
      {"inside a value nobody reads", R"({"x":{"y":[{"z":1,"z":2}]}})", {"x.y[0].z: z@12 z@18"}},
      // What comes before a fault is told.
      {"malformed", R"({"a":1,"a":2,)", {"a: a@1 a@7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(repeats(c.text), c.want);
  }
}

// A map's keys repeat only byte for byte; the map is found by its path,
// matched as field names are.
TEST(DuplicateKeys, MapKeysRepeatOnlyExactly) {
  const std::string text =
      R"({"PLATFORMS":{"linux-amd64":{},"Linux-amd64":{},"linux-amd64":{"entry":1,"Entry":2}}})";
  EXPECT_EQ(repeats(text, {"platforms"}),
            (std::vector<std::string>{"PLATFORMS.linux-amd64: linux-amd64@14 linux-amd64@48",
                                      "PLATFORMS.linux-amd64.Entry: entry@63 Entry@73"}));
  EXPECT_EQ(repeats(text).size(), 3u);
}

TEST(DuplicateKeys, DeepNestingWithinTheReadersLimit) {
  const std::size_t depth = Reader::kMaxDepth - 1;
  std::string text(depth, '[');
  text += R"({"a":1,"a":2})";
  text += std::string(depth, ']');
  const std::vector<DuplicateKey> found = duplicateKeys(text, {"platforms"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].againOffset, depth + 7);
  EXPECT_EQ(found[0].path.size(), depth * 3 + 2);  // [0] per level, then .a
}

}  // namespace
}  // namespace sl::json
