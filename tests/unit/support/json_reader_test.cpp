/*
 * Exercises the JSON Reader from the grammar up to its limits. A Reader moves forward through its
 * text: each successful read or skip consumes one value, and atEnd() then tells whether only white
 * space is left. skipError packs both results into one string, which the grammar, error text and
 * depth tests compare. The other tests call the typed reads and the container callbacks directly,
 * checking decoded values, exact error texts and where the reader stands afterwards.
 */
#include "support/json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sl::json {
namespace {

// The error text of reading one whole value with skipValue(), "" when the
// text is exactly one value, "trailing" when more than white space follows.
std::string skipError(std::string_view text) {
  // An Error tests true when it holds a fault, so a fault is reported first and atEnd() is asked
  // only after a value was read in full.
  Reader r(text);
  if (Error err = r.skipValue()) return err.message();
  return r.atEnd() ? "" : "trailing";
}

struct AcceptCase {
  std::string text;
  bool valid;
};

class GrammarTest : public testing::TestWithParam<AcceptCase> {};

// Trailing text also counts as invalid: "[][]" is refused although its first value is well formed.
TEST_P(GrammarTest, SkipValueAcceptsExactlyTheGrammar) {
  const AcceptCase& c = GetParam();
  EXPECT_EQ(skipError(c.text).empty(), c.valid) << skipError(c.text);
}

// visitValue reads as skipValue does: the same text, the same error.
TEST_P(GrammarTest, VisitValueReadsAsSkipValue) {
  // Ignores all events, since only the consumed text and the error matter for this comparison.
  struct Quiet final : StructureVisitor {
    void beginContainer(Kind) override {}
    void key(const std::string&, std::size_t) override {}
    void element() override {}
    void endContainer() override {}
  } quiet;
  Reader r(GetParam().text);
  Error e = r.visitValue(quiet);
  // Maps the outcome to the same three forms as skipError, so that equal strings mean equal
  // behaviour.
  const std::string visited = e ? e.message() : (r.atEnd() ? "" : "trailing");
  EXPECT_EQ(visited, skipError(GetParam().text));
}

// Skipping checks only how a number is written and does not convert it, so thirty digits or an
// exponent of 99999 pass here; the range matters only to readInt64.
INSTANTIATE_TEST_SUITE_P(
    Numbers, GrammarTest,
    testing::Values(AcceptCase{"0", true}, AcceptCase{"-0", true}, AcceptCase{"7", true},
                    AcceptCase{"-12", true}, AcceptCase{"1.5", true}, AcceptCase{"0.0", true},
                    AcceptCase{"1e5", true}, AcceptCase{"1E+5", true}, AcceptCase{"1e-05", true},
                    AcceptCase{"-0.0e0", true}, AcceptCase{"123456789012345678901234567890", true},
                    AcceptCase{"1e99999", true}, AcceptCase{"+1", false}, AcceptCase{".5", false},
                    AcceptCase{"1.", false}, AcceptCase{"1.e5", false}, AcceptCase{"1e", false},
                    AcceptCase{"1e+", false}, AcceptCase{"-", false}, AcceptCase{"-a", false},
                    AcceptCase{"--1", false}, AcceptCase{"01", false}, AcceptCase{"-01", false},
                    AcceptCase{"0x10", false}, AcceptCase{"1_000", false}, AcceptCase{"NaN", false},
                    AcceptCase{"Infinity", false}, AcceptCase{"-Infinity", false}));

// Only space, tab, CR and LF may surround a value. A form feed, a no-break space or a byte order
// mark in front of it is a fault.
INSTANTIATE_TEST_SUITE_P(
    Literals, GrammarTest,
    testing::Values(AcceptCase{"true", true}, AcceptCase{"false", true}, AcceptCase{"null", true},
                    AcceptCase{" \t\r\nnull \t\r\n", true}, AcceptCase{"tru", false},
                    AcceptCase{"True", false}, AcceptCase{"nul", false}, AcceptCase{"nulll", false},
                    AcceptCase{"\fnull", false}, AcceptCase{"\xC2\xA0null", false},
                    AcceptCase{"\xEF\xBB\xBFnull", false}, AcceptCase{"", false},
                    AcceptCase{"   ", false}));

// The text with a NUL byte is built with its length, 5, because construction from a plain pointer
// would stop at the NUL. Raw control bytes are refused up to 0x1F, while 0x7F is allowed.
INSTANTIATE_TEST_SUITE_P(
    Strings, GrammarTest,
    testing::Values(AcceptCase{R"("")", true}, AcceptCase{R"("\"\\\/\b\f\n\r\t")", true},
                    AcceptCase{R"("\u0041\uD83D\uDE00")", true}, AcceptCase{"\"\x7F\"", true},
                    AcceptCase{"\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"", true},
                    AcceptCase{R"("abc)", false}, AcceptCase{R"("\x41")", false},
                    AcceptCase{R"("\U0041")", false}, AcceptCase{R"("\u004")", false},
                    AcceptCase{R"("\u004g")", false}, AcceptCase{"'a'", false},
                    AcceptCase{std::string("\"a\0b\"", 5), false}, AcceptCase{"\"a\tb\"", false},
                    AcceptCase{"\"\x1F\"", false}, AcceptCase{"\"\xFF\"", false},
                    AcceptCase{"\"\x80\"", false},
                    AcceptCase{"\"\xC0\xAF\"", false},          // overlong "/"
                    AcceptCase{"\"\xE0\x80\xAF\"", false},      // overlong "/"
                    AcceptCase{"\"\xED\xA0\x80\"", false},      // encoded surrogate
                    AcceptCase{"\"\xF4\x90\x80\x80\"", false},  // above U+10FFFF
                    AcceptCase{"\"\xE4\xB8\"", false}));        // cut sequence

// A repeated key is not a grammar fault, so the object with "a" twice is valid here. Commas must
// stand between two elements: neither a leading nor a trailing one is accepted.
INSTANTIATE_TEST_SUITE_P(
    Containers, GrammarTest,
    testing::Values(AcceptCase{"[]", true}, AcceptCase{"{}", true},
                    AcceptCase{R"([1,"a",null,[{}],{"k":[true]}])", true},
                    AcceptCase{" { \"a\" : 1 , \"a\" : [ ] } ", true}, AcceptCase{"[", false},
                    AcceptCase{"{", false}, AcceptCase{"]", false}, AcceptCase{"[1,]", false},
                    AcceptCase{"[,1]", false}, AcceptCase{"[1 2]", false},
                    AcceptCase{"[1:2]", false}, AcceptCase{R"({"a":1,})", false},
                    AcceptCase{R"({"a" 1})", false}, AcceptCase{"{a:1}", false},
                    AcceptCase{"{1:1}", false}, AcceptCase{R"({"a":})", false},
                    AcceptCase{R"({"a",1})", false}, AcceptCase{"[}", false},
                    AcceptCase{"{]", false}, AcceptCase{"[1]]", false}, AcceptCase{"[][]", false}));

struct ErrorCase {
  std::string text;
  std::string message;
};

class ErrorTextTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTextTest, NamesTheFaultAndItsOffset) {
  EXPECT_EQ(skipError(GetParam().text), GetParam().message);
}

// Offsets are zero-based bytes and point at the offending byte: in {"a":1 "b"} the second key's
// quote is at 7. Running out of text is reported without an offset. Printable ASCII is shown as a
// character, control and non-ASCII bytes in hex.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTextTest,
    testing::Values(
        ErrorCase{"", "unexpected end of JSON input"},
        ErrorCase{" \t\r\n", "unexpected end of JSON input"},
        ErrorCase{R"({"a":[1,)", "unexpected end of JSON input"},
        ErrorCase{R"("ab\)", "unexpected end of JSON input"},
        ErrorCase{"[1,x]", "invalid character 'x' at offset 3 looking for beginning of value"},
        ErrorCase{"[1 2]", "invalid character '2' at offset 3 after array element"},
        ErrorCase{R"({"a" 1})", "invalid character '1' at offset 5 after object key"},
        ErrorCase{R"({"a":1 "b"})",
                  "invalid character '\"' at offset 7 after object key:value pair"},
        ErrorCase{"{1:2}",
                  "invalid character '1' at offset 1 looking for beginning of object key string"},
        ErrorCase{"'", "invalid character '\\'' at offset 0 looking for beginning of value"},
        ErrorCase{"\"a\nb\"", "invalid byte 0x0a at offset 2 in string literal"},
        ErrorCase{"[\"\xFF\"]", "invalid UTF-8 byte 0xff at offset 2 in string literal"},
        ErrorCase{"\xE4\xB8\xAD", "invalid byte 0xe4 at offset 0 looking for beginning of value"},
        ErrorCase{"tx", "invalid character 'x' at offset 1 in literal true (expecting 'r')"},
        ErrorCase{"-x", "invalid character 'x' at offset 1 in numeric literal"},
        ErrorCase{"1.x",
                  "invalid character 'x' at offset 2 after decimal point in numeric literal"},
        ErrorCase{"1e]", "invalid character ']' at offset 2 in exponent of numeric literal"},
        ErrorCase{R"("\q")", "invalid character 'q' at offset 2 in string escape code"},
        ErrorCase{R"("\u12x4")",
                  "invalid character 'x' at offset 5 in \\u hexadecimal character escape"}));

struct StringCase {
  std::string text;
  std::string decoded;
};

class ReadStringTest : public testing::TestWithParam<StringCase> {};

// Checking atEnd() as well shows that the closing quote was consumed and that white space after it
// does no harm.
TEST_P(ReadStringTest, Decodes) {
  Reader r(GetParam().text);
  Result<std::string> s = r.readString();
  ASSERT_TRUE(s.ok()) << s.error.message();
  EXPECT_EQ(s.value, GetParam().decoded);
  EXPECT_TRUE(r.atEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadStringTest,
    testing::Values(StringCase{R"("")", ""}, StringCase{R"(  "plain"  )", "plain"},
                    StringCase{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
                    StringCase{R"("\u0041\u00e9\u00C9\u4e2d")", "A\xC3\xA9\xC3\x89\xE4\xB8\xAD"},
                    StringCase{R"("a\u0000b")", std::string("a\0b", 3)},
                    StringCase{"\"\xE4\xB8\xAD\x7F\"", "\xE4\xB8\xAD\x7F"},
                    StringCase{R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
                    StringCase{R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
                    // Lone or mismatched surrogate escapes become U+FFFD; an escape after
                    // an unpaired high half is read on its own.
                    StringCase{R"("\ud800")", "\xEF\xBF\xBD"},
                    StringCase{R"("\udc00x")", "\xEF\xBF\xBDx"},
                    StringCase{R"("\ud800\u0041")",
                               "\xEF\xBF\xBD"
                               "A"},
                    StringCase{R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
                    StringCase{R"("\ud800\n")", "\xEF\xBF\xBD\n"},
                    StringCase{R"("\udc00\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"}));

struct Int64Case {
  std::string text;
  std::int64_t value;
  std::string error;  // empty when the read succeeds
};

class ReadInt64Test : public testing::TestWithParam<Int64Case> {};

// The error is compared in every case, with "" meaning success; the value is compared only then,
// so the 0 in failing rows makes no claim about what a failed read leaves.
TEST_P(ReadInt64Test, AcceptsOnlyIntegerWrittenNumbersInRange) {
  const Int64Case& c = GetParam();
  Reader r(c.text);
  Result<std::int64_t> n = r.readInt64();
  EXPECT_EQ(n.error.message(), c.error);
  if (c.error.empty()) {
    EXPECT_EQ(n.value, c.value);
  }
}

// Both limits are tried together with the first number beyond each. The negative limit is the
// delicate one, since its magnitude, 9223372036854775808, does not fit a positive int64. 1.0 and
// 1e2 are whole numbers but are refused for the way they are written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInt64Test,
    testing::Values(
        Int64Case{"0", 0, ""}, Int64Case{"-0", 0, ""}, Int64Case{" 42", 42, ""},
        Int64Case{"9223372036854775807", INT64_MAX, ""},
        Int64Case{"-9223372036854775808", INT64_MIN, ""},
        Int64Case{"9223372036854775808", 0,
                  "number 9223372036854775808 at offset 0 is out of the signed 64-bit integer "
                  "range"},
        Int64Case{"-9223372036854775809", 0,
                  "number -9223372036854775809 at offset 0 is out of the signed 64-bit integer "
                  "range"},
        Int64Case{"1.0", 0, "number 1.0 at offset 0 is not an integer"},
        Int64Case{"1e2", 0, "number 1e2 at offset 0 is not an integer"},
        Int64Case{"-1E0", 0, "number -1E0 at offset 0 is not an integer"},
        Int64Case{"\"1\"", 0, "expected number, found string at offset 0"},
        Int64Case{"true", 0, "expected number, found boolean at offset 0"},
        Int64Case{"", 0, "unexpected end of JSON input"}));

// The offset is that of the value, not of the white space before it: 1 for " null" and 2 for "
// {}".
TEST(ReaderKinds, MismatchNamesExpectedAndFoundKind) {
  EXPECT_EQ(Reader("1").readBool().error.message(), "expected boolean, found number at offset 0");
  EXPECT_EQ(Reader(" null").readString().error.message(),
            "expected string, found null at offset 1");
  EXPECT_EQ(Reader("[]").readObject([](const std::string&) { return Error(); }).message(),
            "expected object, found array at offset 0");
  EXPECT_EQ(Reader("  {}").readArray([] { return Error(); }).message(),
            "expected array, found object at offset 2");
}

TEST(ReaderKinds, PeekTellsEachKindWithoutConsuming) {
  const std::pair<std::string, Kind> cases[] = {
      {" null", Kind::kNull}, {"true", Kind::kBool}, {"false", Kind::kBool},
      {"-1", Kind::kNumber},  {"7", Kind::kNumber},  {"\"\"", Kind::kString},
      {"[]", Kind::kArray},   {"{}", Kind::kObject},
  };
  for (const auto& [text, kind] : cases) {
    Reader r(text);
    Result<Kind> k = r.peekKind();
    ASSERT_TRUE(k.ok()) << text;
    EXPECT_EQ(k.value, kind) << text;
    // Peeking may move past leading white space but not into the value; the skipValue() below
    // could not succeed if part of the value were gone.
    EXPECT_EQ(r.offset(), text.find_first_not_of(' ')) << text;
    EXPECT_TRUE(r.skipValue().ok()) << text;
  }
}

TEST(ReaderBool, ReadsBothLiterals) {
  EXPECT_TRUE(Reader("true").readBool().value);
  // ok() is checked beside the value, because false alone would not tell the literal from a failed
  // read.
  Result<bool> f = Reader("false").readBool();
  EXPECT_TRUE(f.ok());
  EXPECT_FALSE(f.value);
  EXPECT_FALSE(Reader("fals").readBool().ok());
}

// There are three outcomes: null is consumed and gives true; another value gives false and stays
// unread, with the reader on its first byte; a word that starts with n but is not null is an
// error, not merely "no null".
TEST(ReaderNull, TryNullConsumesOnlyNull) {
  Reader null(" null ");
  Result<bool> n = null.tryNull();
  EXPECT_TRUE(n.ok() && n.value);
  EXPECT_TRUE(null.atEnd());

  Reader number(" 1");
  n = number.tryNull();
  EXPECT_TRUE(n.ok());
  EXPECT_FALSE(n.value);
  EXPECT_EQ(number.offset(), 1u);

  Reader empty("");
  EXPECT_FALSE(empty.tryNull().value);

  EXPECT_EQ(Reader("nul").tryNull().error.message(), "unexpected end of JSON input");
  EXPECT_EQ(Reader("nil").tryNull().error.message(),
            "invalid character 'i' at offset 1 in literal null (expecting 'u')");
}

TEST(ReaderObject, PassesKeysInOrderAndSkipsUnreadValues) {
  // Covers a repeated key, a nested value that the callback leaves alone and a key written with an
  // escape.
  Reader r(R"( { "a" : "x" , "b":[1,{"c":2}], "a":"y", "\u0041":null } )");
  std::vector<std::string> keys;
  std::vector<std::string> values;
  Error err = r.readObject([&](const std::string& key) {
    keys.push_back(key);
    if (key != "a") return Error();  // left unread: skipped by the reader
    Result<std::string> s = r.readString();
    values.push_back(s.value);
    return s.error;
  });
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a", "A"}));
  EXPECT_EQ(values, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(r.atEnd());
}

// The callback fails before reading the 1. Its error must come back with both text and kind, since
// callers can test for the kind.
TEST(ReaderObject, CallbackErrorIsReturnedUnchanged) {
  Reader r(R"({"a":1})");
  Error mine = Error::make("mine", ErrorKind::kUnsafeManifestPath);
  Error err = r.readObject([&](const std::string&) { return mine; });
  EXPECT_EQ(err.message(), "mine");
  EXPECT_TRUE(err.is(ErrorKind::kUnsafeManifestPath));
}

TEST(ReaderArray, VisitsEachElement) {
  Reader r("[ [1, 2], [], [3] ]");
  std::vector<std::vector<std::int64_t>> rows;
  Error err = r.readArray([&] {
    // The row is added before the inner read, so an empty array still leaves an empty row and
    // rows.back() is valid in the inner callback.
    rows.emplace_back();
    return r.readArray([&] {
      Result<std::int64_t> n = r.readInt64();
      rows.back().push_back(n.value);
      return n.error;
    });
  });
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(rows, (std::vector<std::vector<std::int64_t>>{{1, 2}, {}, {3}}));
}

// The callback reads nothing, so the reader itself must find that no value follows the comma, here
// at offset 3.
TEST(ReaderArray, TrailingCommaFailsEvenWhenElementsAreSkipped) {
  Reader r("[1,]");
  EXPECT_EQ(r.readArray([] { return Error(); }).message(),
            "invalid character ']' at offset 3 looking for beginning of value");
}

// Builds depth arrays inside one another: nested(3) is [[[]]]. A depth of 0 gives an empty text.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// No bracket is ever closed, so the depth fault must come before the end of the text is noticed.
// Offset 10000 is the 10001st bracket, the first one over the limit.
TEST(ReaderDepth, TwoMebibytesOfOpenBracketsFailWithoutOverflow) {
  std::string text(2 * 1024 * 1024, '[');
  EXPECT_EQ(skipError(text), "nesting deeper than 10000 levels at offset 10000");
}

// Exactly kMaxDepth levels pass and one more fails. The loop's <= opens one object too many; each
// opening takes 5 bytes, so the 10001st brace is at 5 * 10000 = 50000.
TEST(ReaderDepth, LimitIsExactlyMaxDepth) {
  EXPECT_EQ(skipError(nested(Reader::kMaxDepth)), "");
  EXPECT_EQ(skipError(nested(Reader::kMaxDepth + 1)),
            "nesting deeper than 10000 levels at offset 10000");
  std::string objects;
  for (std::size_t i = 0; i <= Reader::kMaxDepth; ++i) objects += "{\"k\":";
  EXPECT_EQ(skipError(objects), "nesting deeper than 10000 levels at offset 50000");
}

// The array opened by readArray and those passed by skipValue share one depth count: 1 + 10000
// levels fail, 1 + 9999 fit. If skipValue started again from zero, a caller could get past the
// limit by nesting its own reads.
TEST(ReaderDepth, ContainersOpenedByTheCallerCount) {
  // Built by appending: "[" + std::string trips a false -Wrestrict of g++ 12.
  std::string tooDeep = "[";
  tooDeep += nested(Reader::kMaxDepth);
  tooDeep += "]";
  Reader r(tooDeep);
  Error err = r.readArray([&] { return r.skipValue(); });
  EXPECT_EQ(err.message(), "nesting deeper than 10000 levels at offset 10000");

  std::string deepest = "[";
  deepest += nested(Reader::kMaxDepth - 1);
  deepest += "]";
  Reader fits(deepest);
  EXPECT_TRUE(fits.readArray([&] { return fits.skipValue(); }).ok());
}

// Plain bytes are scanned eight at a time, so whatever ends a run of them
// (the closing quote, an escape, a UTF-8 sequence, a fault) is tried at
// every offset of a block, at the end of the text and before more text.
TEST(ReaderStrings, WhatEndsAPlainRunIsFoundAtEveryOffset) {
  struct Ending {
    std::string text;   // what follows the plain run inside the string
    std::string value;  // the decoded rest of the string, or the fault:
    std::string error;  // its text, followed by the offset of the ending
    std::string tail;   // and this, when this is not empty
  };
  const std::vector<Ending> endings = {
      {"\"", "", "", ""},
      {"\\n\"", "\n", "", ""},
      {"\\u00e9z\"", "\xC3\xA9z", "", ""},
      {"\xE4\xB8\xADz\"", "\xE4\xB8\xADz", "", ""},
      {"\x7F\"", "\x7F", "", ""},
      {"\x01\"", "", "invalid byte 0x01 at offset ", " in string literal"},
      {"\xFF\"", "", "invalid UTF-8 byte 0xff at offset ", " in string literal"},
      {"\x80\"", "", "invalid UTF-8 byte 0x80 at offset ", " in string literal"},
      // Without a closing quote the string runs to the end of the text.
      {"", "", "unexpected end of JSON input", ""},
  };
  // Runs of 0 to 20 bytes cover those shorter than a block, exact blocks of 8 and 16, and
  // remainders after one and two blocks.
  for (std::size_t run = 0; run <= 20; ++run) {
    const std::string plain(run, 'a');
    for (const Ending& ending : endings) {
      // With nothing after it, the ending lies in the last bytes of the text, where no full block
      // may be left; the 13 extra bytes allow a block to reach past it. For the ending without a
      // quote they simply become part of the unclosed string.
      for (const std::string_view after : {"", " , 1234567890"}) {
        // Built by appending: "\"" + std::string trips a false -Wrestrict
        // of g++ 12.
        std::string text = "\"";
        text += plain;
        text += ending.text;
        text += after;
        Reader r(text);
        Result<std::string> got = r.readString();
        std::string want = ending.error;
        // Only faults with a tail carry an offset, which is 1 for the opening quote plus the
        // length of the run: 9 after a run of 8.
        if (!ending.tail.empty()) {
          want += std::to_string(1 + run);
          want += ending.tail;
        }
        EXPECT_EQ(got.error.message(), want) << "text: " << text;
        // An empty expected error means success, and only then is the decoded value compared: the
        // run unchanged, followed by the decoded ending.
        if (want.empty()) {
          EXPECT_EQ(got.value, plain + ending.value) << "text: " << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace sl::json
