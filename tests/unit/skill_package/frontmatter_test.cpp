/*
 * Checks the reading of a skill's name and version from the block between two --- lines at the top
 * of a text. The tests work on two levels: frontmatterScalar turns the raw text of one value into
 * a string, and parseSkillFrontMatter finds the delimiters and keys in a whole document. Both are
 * driven by tables of cases, grouped by quoting form for scalars and by outcome for documents. A
 * last test looks past the message of an error to its kind, line and detail. Message texts are
 * compared exactly, so rewording one in the parser means changing it here as well.
 */
#include "skill_package/frontmatter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace sl {
namespace {

using namespace std::string_literals;

// Expected for a quoted value that is badly closed or holds a bad escape, both from
// frontmatterScalar alone and through the whole parser.
constexpr std::string_view kInvalidString = "Skill frontmatter 字符串无效";
constexpr std::string_view kMissing = "缺少 Skill frontmatter";
// One text for many causes: no closing line, no name, an empty name, or a missing or invalid
// version. ErrorsCarryKindLineAndDetail tells them apart by kind.
constexpr std::string_view kIncomplete = "Skill frontmatter 身份或版本不完整";

// One value as it would follow the colon, with its surrounding white space still in place.
struct ScalarCase {
  std::string raw;
  std::string value;  // expected when ok
  bool ok;
};

// GoogleTest prints a parameter through this operator; the brackets make leading and trailing
// white space visible in a failure.
std::ostream& operator<<(std::ostream& os, const ScalarCase& c) {
  return os << "raw=[" << c.raw << "]";
}

// Adds no state; it exists so that the three groups below can share one test body.
class FrontmatterScalarTest : public testing::TestWithParam<ScalarCase> {};

TEST_P(FrontmatterScalarTest, ReadsValue) {
  const ScalarCase& c = GetParam();
  // The value is read only after ok() has been asserted, and the message only after a failure has
  // been.
  const Result<std::string> got = frontmatterScalar(c.raw);
  if (c.ok) {
    ASSERT_TRUE(got.ok()) << got.error.message();
    EXPECT_EQ(got.value, c.value);
  } else {
    ASSERT_FALSE(got.ok()) << "value [" << got.value << "]";
    EXPECT_EQ(got.error.message(), kInvalidString);
  }
}

// Values that do not begin with a quote: only the white space at the ends goes, and nothing inside
// is interpreted. The literal with the byte order mark is split in two because a hexadecimal
// escape takes as many digits as it can, and the c of corvane would otherwise be read as part of
// \xBF.
INSTANTIATE_TEST_SUITE_P(
    Plain, FrontmatterScalarTest,
    testing::Values(ScalarCase{" corvane", "corvane", true}, ScalarCase{"corvane", "corvane", true},
                    ScalarCase{"", "", true}, ScalarCase{" \t ", "", true},
                    // Unicode white space is trimmed like ASCII white space.
                    ScalarCase{"\u3000\u00a0corvane\u2029\u0085", "corvane", true},
                    // A comment stays part of a plain value.
                    ScalarCase{" corvane # comment", "corvane # comment", true},
                    ScalarCase{" a: b: c", "a: b: c", true},
                    // Quotes that do not begin the value are ordinary characters.
                    ScalarCase{" cor\"vane\"", "cor\"vane\"", true},
                    ScalarCase{" it's", "it's", true},
                    // Invalid UTF-8 is kept byte for byte.
                    ScalarCase{" \xff\xfe", "\xff\xfe", true},
                    // A BOM is no white space.
                    ScalarCase{"\xEF\xBB\xBF"
                               "corvane",
                               "\xEF\xBB\xBF"
                               "corvane",
                               true}));

// After trimming, the value must end with the closing quote, so a comment or a letter behind it is
// an error, and a single quote character cannot both open and close. Inside, pairs are taken from
// the left: 'a'''b' holds three quotes, one pair and one lone quote, which gives a''b; 'a''''b'
// holds two pairs and gives a''b as well.
INSTANTIATE_TEST_SUITE_P(
    SingleQuoted, FrontmatterScalarTest,
    testing::Values(ScalarCase{" 'corvane'", "corvane", true},
                    ScalarCase{"\t 'corvane' \u3000", "corvane", true}, ScalarCase{"''", "", true},
                    ScalarCase{"'it''s'", "it's", true}, ScalarCase{"''''", "'", true},
                    // A lone quote inside stays; pairs become one quote each.
                    ScalarCase{"'a'b'", "a'b", true}, ScalarCase{"'a'''b'", "a''b", true},
                    ScalarCase{"'a''''b'", "a''b", true},
                    // No escapes in this form.
                    ScalarCase{"'a\\nb\\'", "a\\nb\\", true}, ScalarCase{"'\"x\"'", "\"x\"", true},
                    ScalarCase{"'", "", false}, ScalarCase{"'corvane", "", false},
                    ScalarCase{"'corvane' # comment", "", false},
                    ScalarCase{"'corvane'x", "", false}));

INSTANTIATE_TEST_SUITE_P(
    DoubleQuoted, FrontmatterScalarTest,
    testing::Values(
        ScalarCase{" \"corvane\"", "corvane", true},
        ScalarCase{"\u3000\"corvane\" \t", "corvane", true}, ScalarCase{"\"\"", "", true},
        ScalarCase{"\" spaced \"", " spaced ", true},
        ScalarCase{"\"中文 name\"", "中文 name", true}, ScalarCase{"\"it's\"", "it's", true},
        // Every single-letter escape.
        ScalarCase{R"("\a\b\f\n\r\t\v\\\"")", "\a\b\f\n\r\t\v\\\"", true},
        // \x: exactly two hexadecimal digits of either case, one byte.
        ScalarCase{R"("\x41\x6a\x6A")", "Ajj", true}, ScalarCase{R"("\xff")", "\xff", true},
        ScalarCase{R"("\x00")", "\0"s, true}, ScalarCase{R"("\x411")", "A1", true},
        // Three octal digits, at most 255, one byte.
        ScalarCase{R"("\101\000\377")", "A\0\xff"s, true}, ScalarCase{R"("\1011")", "A1", true},
        // \u and \U: scalar values, written as UTF-8.
        ScalarCase{R"("corv\u0061ne")", "corvane", true},
        ScalarCase{R"("\u00e9\u4E2D\uFFFF")", "é中\uFFFF", true},
        ScalarCase{R"("\U0001F600\U00000041\U0010FFFF")", "\U0001F600A\U0010FFFF", true},
        ScalarCase{R"("\uD7FF\uE000")", "\uD7FF\uE000", true},
        ScalarCase{R"("\u00411")", "A1", true},
        // Failures: missing or early closing quote.
        ScalarCase{"\"", "", false}, ScalarCase{"\"corvane", "", false},
        ScalarCase{"\"corvane\" # comment", "", false}, ScalarCase{"\"a\"b\"", "", false},
        ScalarCase{"\"\"\"", "", false}, ScalarCase{R"("corvane\")", "", false},
        ScalarCase{R"("corvane\)", "", false},
        // Failures: escapes that do not exist.
        ScalarCase{R"("\'")", "", false}, ScalarCase{R"("\e")", "", false},
        ScalarCase{R"("\q")", "", false}, ScalarCase{R"("\ ")", "", false},
        ScalarCase{R"("\/")", "", false}, ScalarCase{R"("\8")", "", false},
        ScalarCase{"\"\\\xe4\xb8\xad\"", "", false},
        // Failures: short or bad digits.
        ScalarCase{R"("\x4")", "", false}, ScalarCase{R"("\x")", "", false},
        ScalarCase{R"("\xg0")", "", false}, ScalarCase{R"("\0")", "", false},
        ScalarCase{R"("\12")", "", false}, ScalarCase{R"("\018")", "", false},
        ScalarCase{R"("\400")", "", false}, ScalarCase{R"("\777")", "", false},
        ScalarCase{R"("\u123")", "", false}, ScalarCase{R"("\u12G4")", "", false},
        ScalarCase{R"("\u{41}")", "", false}, ScalarCase{R"("\U0001F60")", "", false},
        // Failures: surrogates and values beyond U+10FFFF.
        ScalarCase{R"("\uD800")", "", false}, ScalarCase{R"("\udfff")", "", false},
        ScalarCase{R"("\U0000D800")", "", false}, ScalarCase{R"("\U00110000")", "", false},
        ScalarCase{R"("\UFFFFFFFF")", "", false}));

// A whole document with either the identity expected from it or the message expected instead.
struct FrontMatterCase {
  // Also becomes the test's name, so labels within one group must differ even after their
  // punctuation has turned into underscores.
  std::string label;
  std::string content;
  std::string name;     // expected when `error` is empty
  std::string version;  // expected when `error` is empty
  // Decides the branch in ReadsIdentity: when empty, parsing must succeed; otherwise the message
  // must equal this text.
  std::string error;
};

// Prints the label alone, which keeps multi-line documents out of the test listing.
std::ostream& operator<<(std::ostream& os, const FrontMatterCase& c) {
  return os << c.label;
}

// Shared by the accepted and the refused documents; the case itself says which outcome is due.
class ParseSkillFrontMatterTest : public testing::TestWithParam<FrontMatterCase> {};

TEST_P(ParseSkillFrontMatterTest, ReadsIdentity) {
  const FrontMatterCase& c = GetParam();
  const Result<SkillIdentity> got = parseSkillFrontMatter(c.content);
  if (c.error.empty()) {
    ASSERT_TRUE(got.ok()) << got.error.message();
    EXPECT_EQ(got.value.name, c.name);
    EXPECT_EQ(got.value.version, c.version);
  } else {
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error.message(), c.error);
    // A failure must not leave half an identity behind. In the case with the bad escape in
    // version, for example, the name line before it is valid, yet the name has to be empty.
    EXPECT_EQ(got.value.name, "");
    EXPECT_EQ(got.value.version, "");
  }
}

const std::string kOk;  // no error expected
// The UTF-8 byte order mark. One in front of the first delimiter is skipped; the refused cases
// show that a second one makes the first line no delimiter.
const std::string kBom = "\xEF\xBB\xBF";

// Covers what may vary without changing the identity: line ends, white space around delimiters and
// values, key order, quoting and unrelated lines. Only the keys name and version have their values
// examined, so the unclosed quote after description does no harm, and names or name_alias do not
// count as name. The parser stops at the closing line, which is why the broken name after it goes
// unnoticed. Versions may carry a suffix, and rc.01 shows that a leading zero is accepted there,
// although 0.01.9 is refused further down.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseSkillFrontMatterTest,
    testing::Values(
        FrontMatterCase{"lf", "---\nname: corvane\nversion: 0.1.9\n---\n", "corvane", "0.1.9", kOk},
        FrontMatterCase{"crlf", "---\r\nname: corvane\r\nversion: 0.1.9\r\n---\r\n", "corvane",
                        "0.1.9", kOk},
        FrontMatterCase{"bom lf", kBom + "---\nname: corvane\nversion: 0.1.9\n---\n", "corvane",
                        "0.1.9", kOk},
        FrontMatterCase{"bom crlf", kBom + "---\r\nname: corvane\r\nversion: 0.1.9\r\n---\r\n",
                        "corvane", "0.1.9", kOk},
        FrontMatterCase{"no final line end", "---\nname: corvane\nversion: 0.1.9\n---", "corvane",
                        "0.1.9", kOk},
        FrontMatterCase{"mixed line ends", "---\r\nname: corvane\nversion: 0.1.9\r\n---", "corvane",
                        "0.1.9", kOk},
        FrontMatterCase{"no space after colon", "---\nname:corvane\nversion:0.1.9\n---\n",
                        "corvane", "0.1.9", kOk},
        FrontMatterCase{"version first", "---\nversion: 0.1.9\nname: corvane\n---\n", "corvane",
                        "0.1.9", kOk},
        FrontMatterCase{"quoted forms", "---\nname: \"corv\\u0061ne\"\nversion: '0.1.9'\n---\n",
                        "corvane", "0.1.9", kOk},
        FrontMatterCase{"delimiters with white space",
                        " \t---\u3000\nname: corvane\nversion: 0.1.9\n\u00a0--- \r\n", "corvane",
                        "0.1.9", kOk},
        // A CR before the CR LF is white space around the delimiter.
        FrontMatterCase{"cr cr lf", "---\r\r\nname: corvane\r\r\nversion: 0.1.9\r\r\n---\r\r\n",
                        "corvane", "0.1.9", kOk},
        FrontMatterCase{"value white space",
                        "---\nname:\u3000corvane \t\nversion:\t0.1.9\u2003\n---", "corvane",
                        "0.1.9", kOk},
        FrontMatterCase{"comment stays in a plain value",
                        "---\nname: corvane # the skill\nversion: 0.1.9\n---\n",
                        "corvane # the skill", "0.1.9", kOk},
        FrontMatterCase{
            "other lines ignored",
            "---\ntitle: x\ndescription: \"never closed\n  nested: [1, 2\nno colon here\n"
            "name_alias: other\nnames: other\n#name: other\nname: corvane\n"
            "version: 0.1.9+build.5\n---\n",
            "corvane", "0.1.9+build.5", kOk},
        FrontMatterCase{"lines after the closing line ignored",
                        "---\nname: corvane\nversion: 0.1.9\n---\nname: other\nversion: x\n"
                        "name: \"bad\n",
                        "corvane", "0.1.9", kOk},
        FrontMatterCase{"pre-release version", "---\nname: x\nversion: 1.0.0-rc.01\n---\n", "x",
                        "1.0.0-rc.01", kOk}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in a parameterized test's name, so
      // "cr cr lf" becomes cr_cr_lf.
      std::string name;
      // The cast is needed because isalnum has undefined behaviour for negative values, which a
      // plain char may hold.
      for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The message depends on how far the parser gets. Split at LF, "---\n---" gives two pieces and
// counts as having no front matter, while "---\n---\n" gives three and fails only for lack of a
// name. With a lone CR inside, the name's value runs on as "corvane\rversion: 0.1.9", so no
// version line is ever seen. Repeated keys are counted by key and not by value, so an empty first
// name still makes the second a duplicate.
INSTANTIATE_TEST_SUITE_P(
    Refused, ParseSkillFrontMatterTest,
    testing::Values(
        FrontMatterCase{"empty", "", "", "", std::string(kMissing)},
        FrontMatterCase{"only a delimiter", "---\n", "", "", std::string(kMissing)},
        FrontMatterCase{"two delimiters, no final line end", "---\n---", "", "",
                        std::string(kMissing)},
        FrontMatterCase{"two delimiters, final line end", "---\n---\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"two delimiters, crlf", "---\r\n---\r\n", "", "", std::string(kIncomplete)},
        FrontMatterCase{"first line not a delimiter", "\n---\nname: corvane\nversion: 0.1.9\n---\n",
                        "", "", std::string(kMissing)},
        FrontMatterCase{"four dashes", "----\nname: corvane\nversion: 0.1.9\n---\n", "", "",
                        std::string(kMissing)},
        FrontMatterCase{"spaced dashes", "- --\nname: corvane\nversion: 0.1.9\n---\n", "", "",
                        std::string(kMissing)},
        FrontMatterCase{"byte order mark twice",
                        kBom + kBom + "---\nname: corvane\nversion: 0.1.9\n---\n", "", "",
                        std::string(kMissing)},
        // A lone CR ends no line, so the whole text is one line.
        FrontMatterCase{"lone cr only", "---\rname: corvane\rversion: 0.1.9\r---\r", "", "",
                        std::string(kMissing)},
        FrontMatterCase{"lone cr inside", "---\nname: corvane\rversion: 0.1.9\n---\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"no closing line", "---\nname: corvane\nversion: 0.1.9\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"no closing line, no final line end", "---\nname: corvane\nversion: 0.1.9",
                        "", "", std::string(kIncomplete)},
        FrontMatterCase{"indented name", "---\n  name: corvane\nversion: 0.1.9\n---\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"capital key", "---\nName: corvane\nversion: 0.1.9\n---\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"space before colon", "---\nname : corvane\nversion: 0.1.9\n---\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"name only after closing", "---\nversion: 0.1.9\n---\nname: corvane\n", "",
                        "", std::string(kIncomplete)},
        FrontMatterCase{"empty name", "---\nname:\nversion: 0.1.9\n---\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"empty quoted name", "---\nname: ''\nversion: 0.1.9\n---\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"no version", "---\nname: corvane\n---\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"invalid version", "---\nname: corvane\nversion: v0.1.9\n---\n", "", "",
                        std::string(kIncomplete)},
        FrontMatterCase{"leading zero version", "---\nname: corvane\nversion: 0.01.9\n---\n", "",
                        "", std::string(kIncomplete)},
        FrontMatterCase{"duplicate name after an empty one",
                        "---\nname:\nname: corvane\nversion: 0.1.9\n---\n", "", "",
                        "Skill frontmatter 的 name 不能重复"},
        FrontMatterCase{"duplicate version",
                        "---\nversion: 0.1.9\nname: corvane\nversion: 0.1.9\n---\n", "", "",
                        "Skill frontmatter 的 version 不能重复"},
        // Duplicates are refused even without a closing line.
        FrontMatterCase{"duplicate without closing", "---\nname: a\nname: a\n", "", "",
                        "Skill frontmatter 的 name 不能重复"},
        FrontMatterCase{"quoted value followed by a comment",
                        "---\nname: \"corvane\" # c\nversion: 0.1.9\n---\n", "", "",
                        std::string(kInvalidString)},
        FrontMatterCase{"unclosed single quote", "---\nname: 'corvane\nversion: 0.1.9\n---\n", "",
                        "", std::string(kInvalidString)},
        FrontMatterCase{"bad escape in version", "---\nname: corvane\nversion: \"0.1.\\9\"\n---\n",
                        "", "", std::string(kInvalidString)}),
    [](const auto& info) {
      // Same rule for names as in the accepted group; a label may be used in both, because the
      // group's prefix is part of the full test name.
      std::string name;
      for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The kit tells the author what the launcher's one text hides: the kind,
// the line (from 1) and the key or value at fault.
TEST(ParseSkillFrontMatter, ErrorsCarryKindLineAndDetail) {
  // The line is the one to look at. A repeated key is reported at its second occurrence. An
  // unclosed block is reported at the end of the text: three lines with a final LF leave an empty
  // fourth piece, hence 4. A name that is absent is reported at the closing line, but a name that
  // is present and empty at its own line.
  const struct {
    std::string content;
    ErrorKind kind;
    std::size_t line;
    // For a near miss this is the text before the colon exactly as written, so "name " keeps its
    // blank and "  version" its indentation. For a bad version it is the whole plain value,
    // including what looks like a comment.
    std::string detail;
  } cases[] = {
      {"# no front matter\n\n", ErrorKind::kFrontMatterMissing, 1, ""},
      {"---\nname: a\nversion: 1.0.0\n", ErrorKind::kFrontMatterUnclosed, 4, ""},
      {"---\nname: a\nname: b\nversion: 1.0.0\n---\n", ErrorKind::kFrontMatterRepeated, 3, "name"},
      {"---\nname: \"a\nversion: 1.0.0\n---\n", ErrorKind::kFrontMatterBadString, 2, "name"},
      {"---\nname : a\nversion: 1.0.0\n---\n", ErrorKind::kFrontMatterNearKey, 2, "name "},
      {"---\nName: a\nversion: 1.0.0\n---\n", ErrorKind::kFrontMatterNearKey, 2, "Name"},
      {"---\nname: a\n  version: 1.0.0\n---\n", ErrorKind::kFrontMatterNearKey, 3, "  version"},
      {"---\ntitle: a\nversion: 1.0.0\n---\n", ErrorKind::kFrontMatterNoName, 4, ""},
      {"---\nname:\nversion: 1.0.0\n---\n", ErrorKind::kFrontMatterNoName, 2, ""},
      {"---\nname: a\n---\n", ErrorKind::kFrontMatterNoVersion, 3, ""},
      {"---\nname: a\nversion: 1.0.0 # first\n---\n", ErrorKind::kFrontMatterBadVersion, 3,
       "1.0.0 # first"},
  };
  for (const auto& c : cases) {
    // Names the document in each failure message, since all rows run within one test.
    SCOPED_TRACE(c.content);
    const Result<SkillIdentity> got = parseSkillFrontMatter(c.content);
    // Three separate expectations, so one run shows every field that is off.
    EXPECT_EQ(got.error.kind(), c.kind);
    EXPECT_EQ(got.error.position(), c.line);
    EXPECT_EQ(got.error.detail(), c.detail);
  }
}

}  // namespace
}  // namespace sl
