#include "support/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace sl::unicode {
namespace {

constexpr char32_t kMaxRune = 0x10FFFF;
constexpr const char* kUcdDir = "/usr/share/unicode/";

// ---------------------------------------------------------------------------
// The compiled tables against the Unicode Character Database installed on
// this machine (Debian's unicode-data), parsed here independently of the
// generator.

std::vector<std::vector<std::string>> ucdRows(const std::string& file) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(kUcdDir + file);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ';')) {
      const auto b = field.find_first_not_of(' ');
      const auto e = field.find_last_not_of(' ');
      fields.push_back(b == std::string::npos ? "" : field.substr(b, e - b + 1));
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

char32_t hex(const std::string& s) {
  return static_cast<char32_t>(std::stoul(s, nullptr, 16));
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

struct Ucd {
  std::vector<std::string> category = std::vector<std::string>(kMaxRune + 1);  // "" = unassigned
  std::unordered_map<char32_t, char32_t> lower;
  std::unordered_map<char32_t, char32_t> fold;
  std::vector<bool> space = std::vector<bool>(kMaxRune + 1);
};

std::unique_ptr<Ucd> loadUcd() {
  auto ucd = std::make_unique<Ucd>();
  char32_t first = 0;
  for (const auto& f : ucdRows("UnicodeData.txt")) {
    const char32_t cp = hex(f[0]);
    if (f[1].ends_with(", First>")) {
      first = cp;
      continue;
    }
    const char32_t lo = f[1].ends_with(", Last>") ? first : cp;
    for (char32_t c = lo; c <= cp; ++c) ucd->category[c] = f[2];
    if (!f[13].empty()) ucd->lower[cp] = hex(f[13]);
  }
  for (const auto& f : ucdRows("CaseFolding.txt")) {
    if (f[1] == "C" || f[1] == "S") ucd->fold[hex(f[0])] = hex(f[2]);
  }
  for (const auto& f : ucdRows("PropList.txt")) {
    if (f[1] != "White_Space") continue;
    const auto dots = f[0].find("..");
    const char32_t lo = hex(f[0].substr(0, dots));
    const char32_t hi = dots == std::string::npos ? lo : hex(f[0].substr(dots + 2));
    for (char32_t c = lo; c <= hi; ++c) ucd->space[c] = true;
  }
  return ucd;
}

class UcdTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* f : {"UnicodeData.txt", "CaseFolding.txt", "PropList.txt"}) {
      if (!std::ifstream(std::string(kUcdDir) + f)) {
        skipReason() = std::string("Unicode Character Database not installed (") + kUcdDir + f +
                       " missing; Debian package unicode-data)";
        return;
      }
    }
    // The tables are generated from one Unicode version; another version's
    // data is no oracle for them.
    const std::string installed = firstLine(std::string(kUcdDir) + "CaseFolding.txt");
    std::ifstream tables(std::string(SL_SOURCE_DIR) + "/src/support/unicode_tables.inc");
    std::string header;
    std::getline(tables, header);
    std::getline(tables, header);
    const auto pos = header.find(". Do not edit");
    const std::string tablesVersion = header.substr(3, pos == std::string::npos ? 0 : pos - 3);
    if (tablesVersion.empty() ||
        installed.find("-" + tablesVersion + ".txt") == std::string::npos) {
      skipReason() = "installed Unicode data (" + installed +
                     ") is not the version the tables were " + "generated from (" + tablesVersion +
                     ")";
      return;
    }
    ucd() = loadUcd();
  }
  static void TearDownTestSuite() { ucd().reset(); }

  void SetUp() override {
    if (!ucd()) GTEST_SKIP() << skipReason();
  }

  static std::unique_ptr<Ucd>& ucd() {
    static std::unique_ptr<Ucd> instance;
    return instance;
  }
  static std::string& skipReason() {
    static std::string reason;
    return reason;
  }

  // Runs check over every code point and reports the first few mismatches.
  template <typename F>
  static void expectEveryCodePoint(F check) {
    std::ostringstream examples;
    int mismatches = 0;
    for (char32_t c = 0; c <= kMaxRune; ++c) {
      std::string detail;
      if (check(c, detail)) continue;
      if (++mismatches <= 10)
        examples << " U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c) << detail
                 << ";";
    }
    EXPECT_EQ(mismatches, 0) << "first mismatches:" << examples.str();
  }
};

std::string mapDetail(char32_t got, char32_t want) {
  std::ostringstream s;
  s << std::hex << std::uppercase << " got U+" << static_cast<std::uint32_t>(got) << ", want U+"
    << static_cast<std::uint32_t>(want);
  return s.str();
}

TEST_F(UcdTablesTest, SimpleFoldIsCaseFoldingStatusesCAndS) {
  const auto& fold = ucd()->fold;
  expectEveryCodePoint([&](char32_t c, std::string& detail) {
    const auto it = fold.find(c);
    const char32_t want = it == fold.end() ? c : it->second;
    const char32_t got = simpleFold(c);
    if (got != want) detail = mapDetail(got, want);
    return got == want;
  });
}

TEST_F(UcdTablesTest, ToLowerIsSimpleLowercaseMapping) {
  const auto& lower = ucd()->lower;
  expectEveryCodePoint([&](char32_t c, std::string& detail) {
    const auto it = lower.find(c);
    const char32_t want = it == lower.end() ? c : it->second;
    const char32_t got = toLower(c);
    if (got != want) detail = mapDetail(got, want);
    return got == want;
  });
}

TEST_F(UcdTablesTest, IsWhiteSpaceIsWhiteSpaceProperty) {
  const auto& space = ucd()->space;
  expectEveryCodePoint([&](char32_t c, std::string& detail) {
    if (isWhiteSpace(c) == space[c]) return true;
    detail = space[c] ? " should be white space" : " should not be white space";
    return false;
  });
}

TEST_F(UcdTablesTest, IsPrintIsLettersMarksNumbersPunctuationSymbolsAndSpace) {
  const auto& category = ucd()->category;
  expectEveryCodePoint([&](char32_t c, std::string& detail) {
    const std::string& cat = category[c];
    const bool want =
        c == 0x20 || (!cat.empty() && std::string("LMNPS").find(cat[0]) != std::string::npos);
    if (isPrint(c) == want) return true;
    detail = " (" + (cat.empty() ? std::string("unassigned") : cat) + ")";
    return false;
  });
}

// ---------------------------------------------------------------------------
// UTF-8 decoding.

struct DecodeCase {
  const char* name;
  std::string bytes;
  char32_t rune;
  std::size_t width;
  bool valid;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodeAtTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeAtTest, DecodesFirstSequence) {
  const DecodeCase& c = GetParam();
  const Decoded d = decodeAt(c.bytes, 0);
  EXPECT_EQ(d.rune, c.rune);
  EXPECT_EQ(d.width, c.width);
  EXPECT_EQ(d.valid, c.valid);
}

constexpr Decoded kBad{kReplacement, 1, false};

INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeAtTest,
    ::testing::Values(DecodeCase{"End", "", kReplacement, 0, false},
                      DecodeCase{"Ascii", "a", 'a', 1, true},
                      DecodeCase{"Nul", std::string(1, '\0'), 0, 1, true},
                      DecodeCase{"Smallest2", "\xC2\x80", 0x80, 2, true},
                      DecodeCase{"Largest2", "\xDF\xBF", 0x7FF, 2, true},
                      DecodeCase{"Smallest3", "\xE0\xA0\x80", 0x800, 3, true},
                      DecodeCase{"BeforeSurrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
                      DecodeCase{"AfterSurrogates", "\xEE\x80\x80", 0xE000, 3, true},
                      DecodeCase{"Largest3", "\xEF\xBF\xBF", 0xFFFF, 3, true},
                      DecodeCase{"Smallest4", "\xF0\x90\x80\x80", 0x10000, 4, true},
                      DecodeCase{"Largest4", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
                      DecodeCase{"FollowedByMore", "\xC3\xA9x", 0xE9, 2, true},
                      DecodeCase{"Overlong2C0", "\xC0\x80", kBad.rune, 1, false},
                      DecodeCase{"Overlong2C1", "\xC1\xBF", kBad.rune, 1, false},
                      DecodeCase{"Overlong3", "\xE0\x9F\xBF", kBad.rune, 1, false},
                      DecodeCase{"Overlong4", "\xF0\x8F\xBF\xBF", kBad.rune, 1, false},
                      DecodeCase{"SurrogateHigh", "\xED\xA0\x80", kBad.rune, 1, false},
                      DecodeCase{"SurrogateLow", "\xED\xBF\xBF", kBad.rune, 1, false},
                      DecodeCase{"AboveMax", "\xF4\x90\x80\x80", kBad.rune, 1, false},
                      DecodeCase{"LeadF5", "\xF5\x80\x80\x80", kBad.rune, 1, false},
                      DecodeCase{"LeadFF", "\xFF", kBad.rune, 1, false},
                      DecodeCase{"LoneContinuation", "\x80", kBad.rune, 1, false},
                      DecodeCase{"Truncated2", "\xC3", kBad.rune, 1, false},
                      DecodeCase{"Truncated3", "\xE2\x82", kBad.rune, 1, false},
                      DecodeCase{"Truncated4", "\xF0\x9F\x98", kBad.rune, 1, false},
                      DecodeCase{"BadSecondByte", "\xC3\x28", kBad.rune, 1, false},
                      DecodeCase{"BadThirdByte", "\xE2\x82\x28", kBad.rune, 1, false},
                      DecodeCase{"BadFourthByte", "\xF0\x9F\x98\xC0", kBad.rune, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeAt, InvalidSequenceConsumesOneByteAtATime) {
  // A truncated sequence before a letter: each of its bytes is one invalid
  // character, and the letter still comes through.
  const std::string s = "\xE2\x82z\xED\xA0\x80";
  std::vector<std::pair<char32_t, std::size_t>> got;
  for (std::size_t pos = 0; pos < s.size();) {
    const Decoded d = decodeAt(s, pos);
    got.emplace_back(d.rune, d.width);
    pos += d.width;
  }
  const std::vector<std::pair<char32_t, std::size_t>> want = {{kReplacement, 1}, {kReplacement, 1},
                                                              {'z', 1},          {kReplacement, 1},
                                                              {kReplacement, 1}, {kReplacement, 1}};
  EXPECT_EQ(got, want);
}

// The definition of UTF-8 written the long way: take the bits the lead byte
// announces, then refuse what is overlong, a surrogate or above U+10FFFF.
Decoded referenceDecode(const std::string& s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  const std::size_t width = b0 < 0x80   ? 1
                            : b0 < 0xC0 ? 0
                            : b0 < 0xE0 ? 2
                            : b0 < 0xF0 ? 3
                            : b0 < 0xF8 ? 4
                                        : 0;
  if (width == 0 || width > s.size()) return kBad;
  std::uint32_t rune = width == 1 ? b0 : b0 & (0x7F >> width);
  for (std::size_t i = 1; i < width; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return kBad;
    rune = (rune << 6) | (b & 0x3F);
  }
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (rune < kMin[width] || (rune >= 0xD800 && rune <= 0xDFFF) || rune > kMaxRune) return kBad;
  return {rune, width, true};
}

TEST(DecodeAt, MatchesReferenceOnAllShortSequences) {
  // Every string of one and two bytes, every three-byte string with a lead
  // byte of a multi-byte sequence, and every four-byte string whose lead
  // announces four bytes, with its last two bytes from a sample.
  int mismatches = 0;
  char buf[4];
  auto check = [&](std::size_t n) {
    const std::string s(buf, n);
    const Decoded want = referenceDecode(s);
    const Decoded got = decodeAt(s, 0);
    if (got.rune != want.rune || got.width != want.width || got.valid != want.valid) {
      if (++mismatches <= 5) ADD_FAILURE() << "bytes " << ::testing::PrintToString(s);
    }
  };
  for (int a = 0; a < 256; ++a) {
    buf[0] = static_cast<char>(a);
    check(1);
    for (int b = 0; b < 256; ++b) {
      buf[1] = static_cast<char>(b);
      check(2);
      if (a < 0xC0) continue;
      for (int c = 0; c < 256; ++c) {
        buf[2] = static_cast<char>(c);
        check(3);
      }
      if (a < 0xF0) continue;
      for (int c : {0x00, 0x7F, 0x80, 0xBF, 0xC0}) {
        for (int d : {0x41, 0x80, 0x9F, 0xBF, 0xFF}) {
          buf[2] = static_cast<char>(c);
          buf[3] = static_cast<char>(d);
          check(4);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(AppendUtf8, RoundTripsEveryScalarValueAndReplacesTheRest) {
  std::string replacement;
  appendUtf8(replacement, kReplacement);
  ASSERT_EQ(replacement, "\xEF\xBF\xBD");
  int mismatches = 0;
  for (char32_t c = 0; c <= kMaxRune + 2; ++c) {
    std::string out = "x";
    appendUtf8(out, c);
    const bool scalar = c <= kMaxRune && (c < 0xD800 || c > 0xDFFF);
    const std::size_t width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    const Decoded d = decodeAt(out, 1);
    const bool ok = scalar ? (d.valid && d.rune == c && d.width == width && out.size() == 1 + width)
                           : out == "x" + replacement;
    if (!ok && ++mismatches <= 5) ADD_FAILURE() << "code point " << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedText) {
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_TRUE(isValidUtf8("plain ascii"));
  EXPECT_TRUE(isValidUtf8("\xE8\xBF\x90\xE8\xA1\x8C\xE6\x97\xB6 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(isValidUtf8("abc\xFF"));
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));
  EXPECT_FALSE(isValidUtf8("ok\xED\xA0\x80"));
  EXPECT_FALSE(isValidUtf8("cut \xE8\xBF"));
}

// ---------------------------------------------------------------------------
// Text operations.

struct LowerCase {
  const char* name;
  std::string in;
  std::string want;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LowerCase& c, std::ostream* os) {
  *os << c.name;
}

class ToLowerStringTest : public ::testing::TestWithParam<LowerCase> {};

TEST_P(ToLowerStringTest, MapsEachCharacter) {
  EXPECT_EQ(toLowerString(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Text, ToLowerStringTest,
    ::testing::Values(LowerCase{"Empty", "", ""}, LowerCase{"Ascii", "Bin/App.EXE", "bin/app.exe"},
                      LowerCase{"Latin1", "\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},
                      // U+0130 lower-cases to a plain i: the text gets shorter.
                      LowerCase{"DottedCapitalI", "\xC4\xB0X", "ix"},
                      LowerCase{"KelvinSign", "\xE2\x84\xAA", "k"},
                      LowerCase{"TitlecaseDz", "\xC7\x85", "\xC7\x86"},
                      LowerCase{"CapitalSharpS", "\xE1\xBA\x9E", "\xC3\x9F"},
                      // Simple mapping: a final capital sigma becomes the ordinary sigma.
                      LowerCase{"Sigma", "\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},
                      LowerCase{"Supplementary", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
                      LowerCase{"AlreadyLowerCjk", "\xE8\xBF\x90\xE8\xA1\x8C",
                                "\xE8\xBF\x90\xE8\xA1\x8C"},
                      LowerCase{"InvalidBytesKept",
                                "A\xFF"
                                "B\xC3",
                                "a\xFF"
                                "b\xC3"},
                      LowerCase{"SurrogateBytesKept", "\xED\xA0\x80Z", "\xED\xA0\x80z"},
                      LowerCase{"TruncatedBeforeUpper", "\xE2\x82Q", "\xE2\x82q"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FoldCase {
  const char* name;
  std::string a;
  std::string b;
  bool equal;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FoldCase& c, std::ostream* os) {
  *os << c.name;
}

class EqualFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(EqualFoldTest, ComparesBothWays) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(equalFold(c.a, c.b), c.equal);
  EXPECT_EQ(equalFold(c.b, c.a), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Text, EqualFoldTest,
    ::testing::Values(FoldCase{"Empty", "", "", true},
                      FoldCase{"AsciiCase", "SkillId", "SKILLID", true},
                      FoldCase{"AsciiDiffers", "skillid", "skillie", false},
                      FoldCase{"Prefix", "SKILL_RUNTIME_ROOT", "skill_runtime_roo", false},
                      FoldCase{"KelvinLower", "\xE2\x84\xAA", "k", true},
                      FoldCase{"KelvinUpper",
                               "\xE2\x84\xAA"
                               "EY",
                               "key", true},
                      FoldCase{"LongSLower", "\xC5\xBF", "s", true},
                      FoldCase{"LongSUpper", "\xC5\xBF", "S", true},
                      FoldCase{"FinalSigma", "\xCF\x82", "\xCE\xA3", true},
                      FoldCase{"DzTriple", "\xC7\x84", "\xC7\x85", true},
                      FoldCase{"CapitalSharpS", "\xE1\xBA\x9E", "\xC3\x9F", true},
                      FoldCase{"NoFullFolding", "\xC3\x9F", "ss", false},
                      FoldCase{"CherokeeSmall", "\xEA\xAD\xB0", "\xE1\x8E\xA0", true},
                      // U+0130 and U+0131 have only Turkic or full foldings.
                      FoldCase{"DottedCapitalI", "\xC4\xB0", "i", false},
                      FoldCase{"DotlessI", "\xC4\xB1", "I", false},
                      FoldCase{"SameInvalidByte", "a\xFF", "A\xFF", true},
                      FoldCase{"DifferentInvalidBytes", "\xFF", "\xFE", false},
                      FoldCase{"InvalidIsNotReplacement", "\xFF", "\xEF\xBF\xBD", false},
                      FoldCase{"TruncatedMatches", "X\xE2\x82", "x\xE2\x82", true},
                      FoldCase{"InvalidVersusAscii", "\x80", "a", false},
                      FoldCase{"LengthDiffersAfterFold", "k", "kk", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrimCase {
  const char* name;
  std::string in;
  std::string want;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << c.name;
}

class TrimSpaceTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimSpaceTest, TrimsWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trimSpace(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TrimSpaceTest,
    ::testing::Values(TrimCase{"Empty", "", ""}, TrimCase{"OnlySpace", " \t ", ""},
                      TrimCase{"Inner", "  name: a b  ", "name: a b"},
                      TrimCase{"AsciiControls", "\t\n\v\f\r---\r\n", "---"},
                      TrimCase{"NextLineAndNbsp", "\xC2\x85x\xC2\xA0", "x"},
                      TrimCase{"Ideographic", "\xE3\x80\x80\xE2\x80\xA8x\xE2\x80\xA9\xE2\x81\x9F",
                               "x"},
                      TrimCase{"OnlyUnicodeSpace", "\xE2\x80\x80\xE2\x80\x8A", ""},
                      TrimCase{"ZeroWidthSpaceKept", "\xE2\x80\x8B x", "\xE2\x80\x8B x"},
                      TrimCase{"MongolianSeparatorKept", " \xE1\xA0\x8E", "\xE1\xA0\x8E"},
                      TrimCase{"FileSeparatorKept",
                               "\x1C"
                               "a\x1F",
                               "\x1C"
                               "a\x1F"},
                      TrimCase{"MultibyteBeforeSpace", "\xC3\xA9 ", "\xC3\xA9"},
                      // A lone continuation byte A0 is no U+00A0.
                      TrimCase{"LoneA0Kept", "x\xA0", "x\xA0"},
                      TrimCase{"TruncatedSpaceKept", " \xE3\x80", "\xE3\x80"},
                      TrimCase{"InvalidLeadKept", "\xFF ", "\xFF"},
                      TrimCase{"SpaceAfterInvalid", "\xE3\x80 \xE3\x80\x80", "\xE3\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameKey, IsTheFoldedCanonicalDecomposition) {
  EXPECT_EQ(nameKey("Caf\u00c9.MD"), "cafe\u0301.md");
  EXPECT_EQ(nameKey("\u1e68"), "s\u0323\u0307");  // S with dot below and above
  EXPECT_EQ(nameKey("x\xff"), "x\xff");
}

TEST(Encoding, ToldByTheFirstBytes) {
  const struct {
    std::string bytes;
    Encoding encoding;
  } cases[] = {
      {"{\"a\": 1}", Encoding::kUtf8},
      {"", Encoding::kUtf8},
      {"\xef\xbb\xbf{}", Encoding::kUtf8WithMark},
      {std::string("\xff\xfe{\0}\0", 6), Encoding::kUtf16LE},
      {std::string("\xfe\xff\0{\0}", 6), Encoding::kUtf16BE},
      {std::string("{\0}\0", 4), Encoding::kUtf16LE},  // no mark
      {std::string("\0{\0}", 4), Encoding::kUtf16BE},
      {std::string("\xff\xfe\0\0{\0\0\0", 8), Encoding::kUtf32LE},
      {std::string("\0\0\xfe\xff\0\0\0{", 8), Encoding::kUtf32BE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(encodingOf(c.bytes), c.encoding);
  }
}

TEST(IsFormat, BidirectionalControlsAndInvisibles) {
  for (char32_t r : {0x202Eu, 0x202Au, 0x2066u, 0x2069u, 0x200Eu, 0x200Fu, 0x061Cu, 0x200Bu,
                     0xFEFFu, 0x00ADu, 0xE0001u}) {
    EXPECT_TRUE(isFormat(r)) << std::hex << static_cast<unsigned>(r);
  }
  for (char32_t r : {char32_t('a'), char32_t(0x7F), char32_t(0x00E9), char32_t(0x2028),
                     char32_t(0x00A0), char32_t(0x3000)}) {
    EXPECT_FALSE(isFormat(r)) << std::hex << static_cast<unsigned>(r);
  }
}

TEST(SameNameLoosely, CaseAndCanonicalDecomposition) {
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Notes.txt", "notes.txt", true},
      {"caf\u00e9", "cafe\u0301", true},  // NFC and NFD
      {"CAF\u00c9", "cafe\u0301", true},  // and case
      {"\uac00", "\u1100\u1161", true},   // a Hangul syllable and its jamo
      {"\u1e69", "s\u0323\u0307", true},  // two marks, decomposed twice
      {"cafe", "caf\u00e9", false},
      {"a", "b", false},
      {"\xff", "\xfe", false},
      // Marks in another order: canonical order sorts them by class (dot
      // below 220 before dot above 230).
      {"s\u0307\u0323", "s\u0323\u0307", true},
      {"a\u0301\u0300", "a\u0300\u0301", false},  // one class: the order is the text's
      // Invalid bytes match only themselves, not their Latin-1 twins.
      {"\xc9", "\xe9", false},
      {"\xe9", "\u00e9", false},
      {"A\xff", "a\xff", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(sameNameLoosely(c.a, c.b), c.same);
  }
}

}  // namespace
}  // namespace sl::unicode
