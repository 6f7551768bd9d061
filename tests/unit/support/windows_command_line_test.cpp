#include "support/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sl {
namespace {

using Args = std::vector<std::string>;

// How the Microsoft C runtime splits a command line into argv, written from
// its documented rules independently of the code under test:
// - argv[0] runs to the first space or tab outside double quotes; quotes
//   only group there and backslashes are plain characters;
// - later arguments are separated by spaces and tabs outside quotes;
// - 2n backslashes before a quote give n backslashes and the quote opens or
//   closes a quoted part; 2n+1 give n backslashes and a literal quote;
//   backslashes before anything else are literal;
// - inside a quoted part, "" gives a literal quote and the part goes on.
Args parseLikeTheCRuntime(const std::string& line) {
  Args args;
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) {
    return at < line.size() && (line[at] == ' ' || line[at] == '\t');
  };

  std::string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && blank(i)) {
      break;
    } else {
      program += line[i];
    }
  }
  args.push_back(program);

  for (;;) {
    while (blank(i)) ++i;
    if (i >= line.size()) break;
    std::string arg;
    quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || !blank(i))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

TEST(ParseLikeTheCRuntime, FollowsTheDocumentedExamples) {
  // The examples Microsoft gives for its C runtime.
  EXPECT_EQ(parseLikeTheCRuntime(R"(p "abc" d e)"), (Args{"p", "abc", "d", "e"}));
  EXPECT_EQ(parseLikeTheCRuntime(R"(p a\\b d"e f"g h)"), (Args{"p", R"(a\\b)", "de fg", "h"}));
  EXPECT_EQ(parseLikeTheCRuntime(R"(p a\\\"b c d)"), (Args{"p", R"(a\"b)", "c", "d"}));
  EXPECT_EQ(parseLikeTheCRuntime(R"(p a\\\\"b c" d e)"), (Args{"p", R"(a\\b c)", "d", "e"}));
  EXPECT_EQ(parseLikeTheCRuntime(R"(p a"b"" c d)"), (Args{"p", R"(ab" c d)"}));
  EXPECT_EQ(parseLikeTheCRuntime(R"("C:\a b\p.exe" x)"), (Args{R"(C:\a b\p.exe)", "x"}));
}

struct QuoteCase {
  const char* argument;
  const char* quoted;
};

TEST(QuoteWindowsArgument, QuotesOnlyWhatNeedsIt) {
  const QuoteCase cases[] = {
      {"plain", "plain"},
      {R"(C:\dir\file)", R"(C:\dir\file)"},  // backslashes alone stay as they are
      {"--workspace", "--workspace"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"("a\\\"b")"},  // backslash before a quote doubled, quote escaped
      {R"(C:\with space\)", R"("C:\with space\\")"},  // trailing backslash before the closing quote
      {R"(tail\\)", R"(tail\\)"},
      {R"(x y\\)", R"("x y\\\\")"},
      {"工作 区", "\"工作 区\""},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted) << c.argument;
  }
}

TEST(BuildWindowsCommandLine, ProgramNameKeepsItsBackslashes) {
  EXPECT_EQ(buildWindowsCommandLine({R"(C:\Program Files\app\bin\app.exe)", "a"}),
            R"("C:\Program Files\app\bin\app.exe" a)");
  EXPECT_EQ(buildWindowsCommandLine({R"(C:\app\app.exe)"}), R"(C:\app\app.exe)");
  EXPECT_EQ(buildWindowsCommandLine({""}), R"("")");
  EXPECT_EQ(buildWindowsCommandLine({}), "");
}

TEST(BuildWindowsCommandLine, EveryArgumentListRoundTrips) {
  const std::vector<Args> lists = {
      {R"(C:\app\app.exe)"},
      {R"(C:\app\app.exe)", ""},
      {R"(C:\app\app.exe)", "", "", ""},
      {R"(C:\a b\app.exe)", "--workspace", R"(C:\w)", "--", "x"},
      {R"(C:\app\app.exe)", R"(\)", R"(\\)", R"(\")", R"("\)", R"(a\\"b)", R"(""")"},
      {R"(C:\app\app.exe)", "end with space ", " start", "\t", "\n", "\v"},
      {R"(D:\技能\运行 时\app.exe)", "业务参数", "含 空格", "é\"ü\\"},
  };
  for (const Args& list : lists) {
    const std::string line = buildWindowsCommandLine(list);
    EXPECT_EQ(parseLikeTheCRuntime(line), list) << line;
  }
}

// Every argument of up to four characters from the characters the rules
// care about, behind a program name with a space.
TEST(BuildWindowsCommandLine, ExhaustiveShortArgumentsRoundTrip) {
  const std::string alphabet[] = {"a", " ", "\t", "\"", "\\", "é"};
  std::vector<std::string> arguments = {""};
  std::vector<std::string> generation = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> next;
    for (const std::string& prefix : generation) {
      for (const std::string& c : alphabet) next.push_back(prefix + c);
    }
    arguments.insert(arguments.end(), next.begin(), next.end());
    generation = std::move(next);
  }
  for (const std::string& argument : arguments) {
    const Args list = {R"(C:\a b\p.exe)", argument, argument + "x", argument};
    const std::string line = buildWindowsCommandLine(list);
    ASSERT_EQ(parseLikeTheCRuntime(line), list) << line;
  }
}

}  // namespace
}  // namespace sl
