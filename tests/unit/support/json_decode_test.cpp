/*
 * Tests how JSON keys are matched to fields and how the decode helpers fill a two-level record.
 * decodeRecord runs inside decodeSingleValue, which supplies the Reader and rejects text after the
 * value; readObject then hands over each key, and the index from matchField picks the helper that
 * reads the value into its field. Errors travel back through the same callbacks. The fixture
 * presets the record before each decode, so a test can tell a field that was left alone from one
 * that was written.
 */
#include "support/json_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace sl::json {
namespace {

// The text a caller gives for anything after the one value (the launcher's own).
constexpr std::string_view kTrailing = "JSON 必须只包含一个对象";

// The result is an index into the list of names, or -1 for no match. For "ab" the name at index 0
// already matches by folding, yet 1 is expected, so every name has to be tried exactly before a
// folded match may count.
TEST(MatchField, ExactKeyWinsOverCaseFold) {
  EXPECT_EQ(matchField("ab", {"Ab", "ab"}), 1);
  EXPECT_EQ(matchField("Ab", {"Ab", "ab"}), 0);
  // Without an exact match the first field equal by folding is taken.
  EXPECT_EQ(matchField("AB", {"Ab", "ab"}), 0);
  EXPECT_EQ(matchField("x", {"Ab", "ab"}), -1);
  EXPECT_EQ(matchField("", {"a"}), -1);
}

// Folding works on code points, not bytes: the two-byte U+017F stands for the one-byte "s", so key
// and name can match with different lengths. The whole key must match, hence "skillIds" fails, and
// an underscore is not ignored.
TEST(MatchField, FoldsByUnicodeSimpleCaseFolding) {
  const std::pair<std::string, int> cases[] = {
      {"SKILLID", 0},
      {"SkillId", 0},
      {"\xC5\xBFkillId", 0},      // U+017F LATIN SMALL LETTER LONG S folds to "s"
      {"s\xE2\x84\xAAillId", 0},  // U+212A KELVIN SIGN folds to "k"
      {"skillIds", -1},
      {"skill_id", -1},
      {"ENTRY", 1},
  };
  for (const auto& [key, want] : cases) {
    EXPECT_EQ(matchField(key, {"skillId", "entry"}), want) << key;
  }
}

TEST(UnknownField, QuotesTheKey) {
  EXPECT_EQ(unknownField("bogus").message(), "unknown field \"bogus\"");
  EXPECT_EQ(unknownField("a\"b\\c").message(), "unknown field \"a\\\"b\\\\c\"");
  EXPECT_EQ(unknownField("\n\xE4\xB8\xAD").message(), "unknown field \"\\u000a\xE4\xB8\xAD\"");
}

// A record in the manner of the launcher's inputs, decoded with the helpers:
// nested record, map and list fields, unknown keys refused at every level.
struct Inner {
  std::string path;
  std::int64_t bytes = 0;
  bool executable = false;
};

struct Record {
  std::int64_t schemaVersion = 0;
  std::string name;
  bool flag = false;
  std::map<std::string, Inner> items;
};

Error decodeInner(Reader& r, Inner& out) {
  return r.readObject([&](const std::string& key) {
    // The case numbers are positions in this list, so names and cases must be changed together; a
    // reordered list would send values to the wrong fields. An unknown key gives -1 and lands in
    // the default.
    switch (matchField(key, {"path", "bytes", "executable"})) {
      case 0:
        return readStringField(r, "path", out.path);
      case 1:
        return readInt64Field(r, "bytes", out.bytes);
      case 2:
        return readBoolField(r, "executable", out.executable);
      default:
        return unknownField(key);
    }
  });
}

// Fills out in place as keys arrive and does not clear it first, so earlier contents survive where
// the text has no say, and a failed decode can leave new map entries behind.
Error decodeRecord(std::string_view text, Record& out) {
  return decodeSingleValue(text, kTrailing, [&](Reader& r) -> Error {
    Result<bool> null = r.tryNull();
    // One return serves two outcomes: a fault gives its error, and a null gives an empty error,
    // which is success with no field touched. Any other value goes on to readObject.
    if (!null.ok() || null.value) return null.error;
    return r.readObject([&](const std::string& key) -> Error {
      switch (matchField(key, {"schemaVersion", "name", "flag", "items"})) {
        case 0:
          return readInt64Field(r, "schemaVersion", out.schemaVersion);
        case 1:
          return readStringField(r, "name", out.name);
        case 2:
          return readBoolField(r, "flag", out.flag);
        case 3:
          // Map keys are data, so they bypass matchField. operator[] creates the entry before its
          // value is read, and a key that comes again is decoded over the entry already there.
          return r.readObject(
              [&](const std::string& mapKey) { return decodeInner(r, out.items[mapKey]); });
        default:
          return unknownField(key);
      }
    });
  });
}

class DecodeRecordTest : public testing::Test {
 protected:
  // Starts from a new record with values that differ from the defaults, so one test may decode
  // several times without results leaking from one call to the next.
  Error decode(std::string_view text) {
    record_ = Record{};
    record_.name = "before";
    record_.schemaVersion = 9;
    record_.flag = true;
    return decodeRecord(text, record_);
  }
  Record record_;
};

TEST_F(DecodeRecordTest, FillsFieldsByExactOrFoldedKey) {
  Error err = decode(R"({"SCHEMAVERSION":1,"Name":"x","flag":false,)"
                     R"("items":{"A":{"path":"p","BYTES":-3,"executable":true}}})");
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(record_.schemaVersion, 1);
  EXPECT_EQ(record_.name, "x");
  EXPECT_FALSE(record_.flag);
  // Must stop the test when the entry is missing: operator[] below would otherwise insert an empty
  // Inner and hide the absence behind plain value mismatches.
  ASSERT_EQ(record_.items.count("A"), 1u);
  EXPECT_EQ(record_.items["A"].path, "p");
  EXPECT_EQ(record_.items["A"].bytes, -3);
  EXPECT_TRUE(record_.items["A"].executable);
}

// The first text sets each scalar field to null one by one; the second is null as a whole, which
// ends decodeRecord before any key is read.
TEST_F(DecodeRecordTest, NullAndMissingKeysLeaveFieldsUnchanged) {
  ASSERT_TRUE(decode(R"({"schemaVersion":null,"name":null,"flag":null})").ok());
  EXPECT_EQ(record_.schemaVersion, 9);
  EXPECT_EQ(record_.name, "before");
  EXPECT_TRUE(record_.flag);
  ASSERT_TRUE(decode("null").ok());
  EXPECT_EQ(record_.name, "before");
}

// "NAME" folds to name, so it counts as a repeat and the later value wins. Both "items" objects
// write into the same map, which ends up with x and y.
TEST_F(DecodeRecordTest, RepeatedKeyReplacesAndRepeatedMapAdds) {
  ASSERT_TRUE(decode(R"({"name":"a","NAME":"b","items":{"x":{}},"items":{"y":{}}})").ok());
  EXPECT_EQ(record_.name, "b");
  EXPECT_EQ(record_.items.size(), 2u);
}

// "any key at all" names a map entry and is accepted, while "size" one level deeper is a field
// name of Inner and is refused. The message gives only the key, not the path to it.
TEST_F(DecodeRecordTest, RefusesUnknownKeysAtEveryLevelButNotAsMapKeys) {
  EXPECT_EQ(decode(R"({"bogus":1})").message(), "unknown field \"bogus\"");
  EXPECT_EQ(decode(R"({"items":{"any key at all":{"size":1}}})").message(),
            "unknown field \"size\"");
}

struct FieldErrorCase {
  std::string text;
  std::string message;
};

class FieldErrorTest : public DecodeRecordTest,
                       public testing::WithParamInterface<FieldErrorCase> {};

TEST_P(FieldErrorTest, NamesTheField) {
  EXPECT_EQ(decode(GetParam().text).message(), GetParam().message);
}

// Offsets count bytes from zero: {"schemaVersion": takes 17 bytes, so its value starts at 17. The
// number 18446744073709551616 is 2^64, which would wrap to 0 in unchecked 64-bit arithmetic. The
// last two rows have no field prefix because decodeRecord calls readObject directly there, without
// a field helper.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldErrorTest,
    testing::Values(
        FieldErrorCase{R"({"schemaVersion":"1"})",
                       "field \"schemaVersion\": expected number, found string at offset 17"},
        FieldErrorCase{R"({"schemaVersion":1.0})",
                       "field \"schemaVersion\": number 1.0 at offset 17 is not an integer"},
        FieldErrorCase{R"({"schemaVersion":1e0})",
                       "field \"schemaVersion\": number 1e0 at offset 17 is not an integer"},
        FieldErrorCase{R"({"schemaVersion":18446744073709551616})",
                       "field \"schemaVersion\": number 18446744073709551616 at offset 17 is out "
                       "of the signed 64-bit integer range"},
        FieldErrorCase{R"({"name":7})",
                       "field \"name\": expected string, found number at offset 8"},
        FieldErrorCase{R"({"flag":"true"})",
                       "field \"flag\": expected boolean, found string at offset 8"},
        FieldErrorCase{R"({"name":nul})",
                       "field \"name\": invalid character '}' at offset 11 in literal null "
                       "(expecting 'l')"},
        FieldErrorCase{R"({"items":{"a":[]}})", "expected object, found array at offset 14"},
        FieldErrorCase{"[]", "expected object, found array at offset 0"}));

struct SingleValueCase {
  std::string text;
  std::string message;  // empty on success
};

class SingleValueTest : public testing::TestWithParam<SingleValueCase> {};

TEST_P(SingleValueTest, OnlyWhiteSpaceMayFollow) {
  Record record;
  EXPECT_EQ(decodeRecord(GetParam().text, record).message(), GetParam().message);
}

// Form feed and the no-break space (C2 A0) are not JSON white space, so they count as trailing
// text. "nullnull" is a complete null with text after it, not a bad literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleValueTest,
    testing::Values(SingleValueCase{"{}", ""}, SingleValueCase{" \r\n\t{} \r\n\t", ""},
                    SingleValueCase{"null", ""},
                    SingleValueCase{"", "unexpected end of JSON input"},
                    SingleValueCase{" \n ", "unexpected end of JSON input"},
                    SingleValueCase{"{} {}", "JSON 必须只包含一个对象"},
                    SingleValueCase{"{}x", "JSON 必须只包含一个对象"},
                    SingleValueCase{"{}]", "JSON 必须只包含一个对象"},
                    SingleValueCase{"{}\f", "JSON 必须只包含一个对象"},
                    SingleValueCase{"{}\xC2\xA0", "JSON 必须只包含一个对象"},
                    SingleValueCase{"{}\"", "JSON 必须只包含一个对象"},
                    SingleValueCase{"nullnull", "JSON 必须只包含一个对象"},
                    // A malformed first value gives the reader's own text.
                    SingleValueCase{R"({"name":})",
                                    "field \"name\": invalid character '}' at offset 8 looking "
                                    "for beginning of value"},
                    SingleValueCase{"{", "unexpected end of JSON input"}));

TEST(DecodeSingleValue, ReturnsTheCallbackErrorUnchanged) {
  Error mine = Error::make("mine", ErrorKind::kUnsafeManifestPath);
  // The text has an unread value and trailing text as well, so getting "mine" back shows that the
  // callback's error takes precedence over both.
  Error err = decodeSingleValue("{} trailing", kTrailing, [&](Reader&) { return mine; });
  EXPECT_EQ(err.message(), "mine");
  EXPECT_TRUE(err.is(ErrorKind::kUnsafeManifestPath));
}

// The callback consumes nothing, so the value has to be skipped for it, and skipping still checks
// the grammar: in {"any":[1,}]} the stray brace is at offset 10.
TEST(DecodeSingleValue, SkipsAValueTheCallbackLeavesUnread) {
  int calls = 0;
  auto ignore = [&](Reader&) {
    ++calls;
    return Error();
  };
  EXPECT_TRUE(decodeSingleValue(R"( {"any":[1,{}]} )", kTrailing, ignore).ok());
  EXPECT_EQ(decodeSingleValue(R"({"any":[1,}]})", kTrailing, ignore).message(),
            "invalid character '}' at offset 10 looking for beginning of value");
  EXPECT_EQ(decodeSingleValue("[] 1", kTrailing, ignore).message(), "JSON 必须只包含一个对象");
  // Counted before the empty text is tried, so the test does not settle whether the callback runs
  // when there is no value.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(decodeSingleValue("", kTrailing, ignore).message(), "unexpected end of JSON input");
}

}  // namespace
}  // namespace sl::json
