/*
 * Checks the command line parser and the quoting used in its messages. Options are registered with
 * the address of a variable, parse() writes values through those addresses as it reads, and
 * remaining() gives the arguments left after reading stops. Most syntax rules sit in one table
 * that is run through a shared helper, while separate tests cover boolean spellings, registered
 * help names and reuse of a parser. Errors are compared as full text, so a change of wording
 * breaks these tests.
 */
#include "support/option_parser.h"

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sl {
namespace {

// Two text options and one boolean, enough to exercise every rule of the
// syntax; the values start out empty and false.
struct Parsed {
  std::string workspace;
  std::string cacheDir;
  bool reinstall = false;
  std::vector<std::string> remaining;
  // The message of the parse result; empty means success.
  std::string error;
};

// The parser holds pointers into p, so p is declared first and outlives it. The remaining
// arguments are copied out before the parser goes away.
Parsed parseWithLauncherLikeOptions(const std::vector<std::string>& args) {
  Parsed p;
  OptionParser parser;
  parser.addText("workspace", &p.workspace);
  parser.addText("cache-dir", &p.cacheDir);
  parser.addBool("reinstall", &p.reinstall);
  p.error = parser.parse(args).message();
  p.remaining = parser.remaining();
  return p;
}

// The defaults let a row name just the fields that matter to it. A field left out is still an
// expectation: a row without .workspace demands that the workspace stays empty.
struct ParseCase {
  const char* name = "";
  std::vector<std::string> args{};
  std::string error{};  // empty: success
  std::string workspace{};
  std::string cacheDir{};
  bool reinstall = false;
  std::vector<std::string> remaining{};
};

// An unknown option or a missing value is reported with one dash however it was typed, so
// "--bogus" is named as "-bogus". A syntax error repeats the argument as given, as in "---x".
// Values are stored while reading: in "--workspace=w --bogus --cache-dir c" the workspace is
// already "w" when the error comes, and the cache directory stays empty.
const ParseCase kParseCases[] = {
    {.name = "nothing", .args = {}},
    {.name = "one dash, value in next argument",
     .args = {"-workspace", "C:\\w"},
     .workspace = "C:\\w"},
    {.name = "two dashes, value after equals sign",
     .args = {"--workspace=C:\\w"},
     .workspace = "C:\\w"},
    {.name = "value after equals sign keeps further equals signs",
     .args = {"--workspace=a=b"},
     .workspace = "a=b"},
    {.name = "next argument is the value even with a leading dash",
     .args = {"--workspace", "--cache-dir"},
     .workspace = "--cache-dir"},
    {.name = "next argument is the value even when it is a lone dash or --",
     .args = {"--workspace", "-", "--cache-dir", "--"},
     .workspace = "-",
     .cacheDir = "--"},
    {.name = "last value wins",
     .args = {"-workspace=C:\\w", "--workspace", "D:\\v"},
     .workspace = "D:\\v"},
    {.name = "empty value after equals sign overwrites",
     .args = {"--workspace=C:\\w", "--workspace="},
     .workspace = ""},
    {.name = "bare boolean is true", .args = {"--reinstall"}, .reinstall = true},
    {.name = "boolean never takes the next argument",
     .args = {"--reinstall", "false"},
     .reinstall = true,
     .remaining = {"false"}},
    {.name = "boolean set false after equals sign",
     .args = {"-reinstall", "-reinstall=0"},
     .reinstall = false},
    {.name = "reading stops at a word",
     .args = {"--workspace", "w", "a", "--cache-dir", "c"},
     .workspace = "w",
     .remaining = {"a", "--cache-dir", "c"}},
    {.name = "reading stops at a lone dash",
     .args = {"-", "--workspace", "w"},
     .remaining = {"-", "--workspace", "w"}},
    {.name = "-- ends reading and is consumed",
     .args = {"--workspace", "w", "--", "--cache-dir", "c", "--"},
     .workspace = "w",
     .remaining = {"--cache-dir", "c", "--"}},
    {.name = "text option without value at the end",
     .args = {"--cache-dir=c", "--workspace"},
     .error = "flag needs an argument: -workspace",
     .cacheDir = "c"},
    {.name = "unknown option; earlier values kept, later ones not read",
     .args = {"--workspace=w", "--bogus", "--cache-dir", "c"},
     .error = "flag provided but not defined: -bogus",
     .workspace = "w"},
    {.name = "unknown option named without its value",
     .args = {"-bogus=1"},
     .error = "flag provided but not defined: -bogus"},
    {.name = "names match with letter case",
     .args = {"--Workspace", "w"},
     .error = "flag provided but not defined: -Workspace"},
    {.name = "three dashes", .args = {"---x"}, .error = "bad flag syntax: ---x"},
    {.name = "only three dashes", .args = {"---"}, .error = "bad flag syntax: ---"},
    {.name = "one dash then equals", .args = {"-=x"}, .error = "bad flag syntax: -=x"},
    {.name = "two dashes then equals", .args = {"--=x"}, .error = "bad flag syntax: --=x"},
    {.name = "-h", .args = {"-h"}, .error = "flag: help requested"},
    {.name = "--h", .args = {"--h"}, .error = "flag: help requested"},
    {.name = "-help", .args = {"-help"}, .error = "flag: help requested"},
    {.name = "--help with a value", .args = {"--help=1"}, .error = "flag: help requested"},
    {.name = "help after a valid option",
     .args = {"--reinstall", "--help", "--workspace", "w"},
     .error = "flag: help requested",
     .reinstall = true},
    {.name = "invalid boolean value",
     .args = {"--reinstall=maybe"},
     .error = "invalid boolean value \"maybe\" for -reinstall: parse error"},
    {.name = "empty boolean value is invalid",
     .args = {"--reinstall="},
     .error = "invalid boolean value \"\" for -reinstall: parse error"},
    {.name = "invalid boolean value is quoted with escapes",
     .args = {"-reinstall=a\"\\\n"},
     .error = "invalid boolean value \"a\\\"\\\\\\n\" for -reinstall: parse error"},
    {.name = "invalid boolean value leaves the earlier value",
     .args = {"--reinstall", "--reinstall=yes"},
     .error = "invalid boolean value \"yes\" for -reinstall: parse error",
     .reinstall = true},
};

class OptionParserSyntax : public testing::TestWithParam<ParseCase> {};

TEST_P(OptionParserSyntax, ReadsValuesAndReportsErrors) {
  const ParseCase& c = GetParam();
  Parsed p = parseWithLauncherLikeOptions(c.args);
  EXPECT_EQ(p.error, c.error);
  EXPECT_EQ(p.workspace, c.workspace);
  EXPECT_EQ(p.cacheDir, c.cacheDir);
  EXPECT_EQ(p.reinstall, c.reinstall);
  // What remains after a failed parse is not pinned down, so error rows leave that field out. The
  // option values above are compared in both cases.
  if (c.error.empty()) {
    EXPECT_EQ(p.remaining, c.remaining);
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// Replacing one character with one underscore keeps the number of dashes visible: "-h" becomes
// "_h" and "--h" becomes "__h". Dropping the dashes instead would make the two rows clash.
INSTANTIATE_TEST_SUITE_P(Table, OptionParserSyntax, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                           std::string name;
                           for (const char* s = info.param.name; *s != '\0'; ++s) {
                             // The cast is needed because isalnum is undefined for negative values
                             // other than EOF, and a plain char may be negative.
                             name += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                           }
                           return name;
                         });

TEST(OptionParserBool, AcceptsExactlyTheKnownSpellings) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    Parsed p = parseWithLauncherLikeOptions({std::string("--reinstall=") + yes});
    EXPECT_EQ(p.error, "") << yes;
    EXPECT_TRUE(p.reinstall) << yes;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    // The bare option first sets the value to true, so a false result must come from the second
    // argument and not from the initial value.
    Parsed p = parseWithLauncherLikeOptions({"--reinstall", std::string("--reinstall=") + no});
    EXPECT_EQ(p.error, "") << no;
    EXPECT_FALSE(p.reinstall) << no;
  }
  // Case is not simply ignored: only all lower, all upper or a leading capital will do.
  // Surrounding space is not trimmed either.
  for (const char* bad : {"tRUE", "yes", "y", "on", "2", " true", "FALSe"}) {
    Parsed p = parseWithLauncherLikeOptions({std::string("--reinstall=") + bad});
    EXPECT_NE(p.error, "") << bad;
  }
}

// Without these registrations both names end in "flag: help requested", as the table above shows.
// Once registered they follow the usual rules, so the text option takes "x" as its value.
TEST(OptionParserHelp, RegisteredHelpNameIsAnOrdinaryOption) {
  bool h = false;
  std::string help;
  OptionParser parser;
  parser.addBool("h", &h);
  parser.addText("help", &help);
  EXPECT_TRUE(parser.parse({"-h", "--help", "x"}).ok());
  EXPECT_TRUE(h);
  EXPECT_EQ(help, "x");
}

TEST(OptionParserReuse, RemainingIsFromTheLastParse) {
  std::string w;
  OptionParser parser;
  parser.addText("workspace", &w);
  ASSERT_TRUE(parser.parse({"a", "b"}).ok());
  // This parse uses up both arguments, so the list is empty only if parse() discards the "a" and
  // "b" left from the call before.
  ASSERT_TRUE(parser.parse({"--workspace", "w"}).ok());
  EXPECT_TRUE(parser.remaining().empty());
}

// Here the expected text includes the surrounding quotes.
struct QuoteCase {
  std::string in;
  std::string out;
};

TEST(QuoteText, MatchesGoStyleQuoting) {
  const QuoteCase cases[] = {
      {"", "\"\""},
      {"maybe", "\"maybe\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"'", "\"'\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      // Other C0 controls and DEL use \x; C1 controls are runes, so \u.
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\x00\\x01\\x1f\\x7f\""},
      {"\xc2\x85", "\"\\u0085\""},
      // Printable non-ASCII text is kept as it is.
      {"中文 é", "\"中文 é\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      // A correctly encoded U+FFFD is a printable symbol.
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      // Spaces other than U+0020, format characters and private use.
      {"\xc2\xa0", "\"\\u00a0\""},
      {"\xe2\x80\x8b", "\"\\u200b\""},
      {"\xef\xbb\xbf", "\"\\ufeff\""},
      {"\xee\x80\x80", "\"\\ue000\""},
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},
      {"\xf4\x8f\xbf\xbf", "\"\\U0010ffff\""},
      // Each byte of an invalid sequence on its own.
      {"\xff", "\"\\xff\""},
      {"a\xe4\xb8", "\"a\\xe4\\xb8\""},
      {"\xc0\x80", "\"\\xc0\\x80\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
  };
  for (const QuoteCase& c : cases) {
    // PrintToString makes control characters readable in the failure message.
    EXPECT_EQ(quoteText(c.in), c.out) << "input bytes: " << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace sl
