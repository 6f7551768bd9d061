/*
 * Checks how argument lists become Windows command lines, for programs started directly and for
 * batch files run through cmd.exe. Besides comparing fixed strings, the tests split a built line
 * again with parseLikeTheCRuntime and expect the original list back, so that splitter is itself
 * checked first against known examples. Batch lines pass through one more stage: runByCmd models
 * what cmd.exe does to the text, and the splitter then reads its output. Line breaks, NUL
 * characters and a quote in the script's path must come back as errors.
 */
#include "support/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/c_runtime_split.h"

namespace sl {
namespace {

using Args = std::vector<std::string>;
using test::parseLikeTheCRuntime;

TEST(ParseLikeTheCRuntime, FollowsTheDocumentedExamples) {
  // The examples Microsoft gives for its C runtime.
  EXPECT_EQ(parseLikeTheCRuntime(R"(p "abc" d e)"), (Args{"p", "abc", "d", "e"}));
  EXPECT_EQ(parseLikeTheCRuntime(R"(p a\\b d"e f"g h)"), (Args{"p", R"(a\\b)", "de fg", "h"}));
  // Three backslashes before a quote: the first two give one backslash, the third makes the quote
  // a literal character.
  EXPECT_EQ(parseLikeTheCRuntime(R"(p a\\\"b c d)"), (Args{"p", R"(a\"b)", "c", "d"}));
  // Four backslashes give two, and the quote after them is left to open a quoted part, which keeps
  // "b c" in one argument.
  EXPECT_EQ(parseLikeTheCRuntime(R"(p a\\\\"b c" d e)"), (Args{"p", R"(a\\b c)", "d", "e"}));
  // Inside quotes a doubled quote gives one literal quote and the quoted part goes on, here to the
  // end of the line.
  EXPECT_EQ(parseLikeTheCRuntime(R"(p a"b"" c d)"), (Args{"p", R"(ab" c d)"}));
  EXPECT_EQ(parseLikeTheCRuntime(R"("C:\a b\p.exe" x)"), (Args{R"(C:\a b\p.exe)", "x"}));
}

struct WindowsQuoteCase {
  const char* argument;
  const char* quoted;
};

TEST(QuoteWindowsArgument, QuotesOnlyWhatNeedsIt) {
  const WindowsQuoteCase cases[] = {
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
  for (const WindowsQuoteCase& c : cases) {
    EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted) << c.argument;
  }
}

TEST(BuildWindowsCommandLine, ProgramNameKeepsItsBackslashes) {
  // In the program name backslashes aren't escapes, so it is quoted for its space without any
  // doubling.
  EXPECT_EQ(buildWindowsCommandLine({R"(C:\Program Files\app\bin\app.exe)", "a"}),
            R"("C:\Program Files\app\bin\app.exe" a)");
  EXPECT_EQ(buildWindowsCommandLine({R"(C:\app\app.exe)"}), R"(C:\app\app.exe)");
  // An empty name still has to take up a place on the line, while an empty list gives no text at
  // all.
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
  // With six characters and lengths 0 to 4 this grows to 1 + 6 + 36 + 216 + 1296 = 1555 arguments.
  std::vector<std::string> arguments = {""};
  std::vector<std::string> generation = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> next;
    // generation holds just the strings of the previous length, so each pass extends those by one
    // character and no string is made twice.
    for (const std::string& prefix : generation) {
      for (const std::string& c : alphabet) next.push_back(prefix + c);
    }
    arguments.insert(arguments.end(), next.begin(), next.end());
    generation = std::move(next);
  }
  for (const std::string& argument : arguments) {
    // The argument stands before another one, with a letter after it, and at the end of the line,
    // because trailing backslashes and quotes are read differently depending on what follows them.
    // A quote left open would also swallow the next argument and change the list.
    const Args list = {R"(C:\a b\p.exe)", argument, argument + "x", argument};
    const std::string line = buildWindowsCommandLine(list);
    ASSERT_EQ(parseLikeTheCRuntime(line), list) << line;
  }
}

struct BatchCase {
  const char* program;
  bool batch;
};

// Windows drops trailing dots and spaces from a file name, so "run.cmd." opens run.cmd and has to
// count as a batch file too.
TEST(IsWindowsBatchFile, ByExtensionInAnyCaseWithoutTrailingDotsAndSpaces) {
  const BatchCase cases[] = {
      {R"(C:\r\run.cmd)", true},
      {R"(C:\r\run.CMD)", true},
      {R"(C:\r\run.Bat)", true},
      {R"(C:\r\run.cmd.)", true},
      {R"(C:\r\run.bat . .)", true},
      {"x.bat", true},
      {R"(C:\r\run.exe)", false},
      {R"(C:\r\run.cmdx)", false},
      {R"(C:\r\run.cmd.exe)", false},
      {R"(C:\r\cmd)", false},
      {"bat", false},
      {".ba", false},
      {"", false},
  };
  for (const BatchCase& c : cases) EXPECT_EQ(isWindowsBatchFile(c.program), c.batch) << c.program;
}

TEST(BuildWindowsBatchCommandLine, QuotesOnlyWhatCmdWouldRead) {
  const Result<std::string> line =
      buildWindowsBatchCommandLine({R"(C:\r 1\run.cmd)", "plain-arg_1.0", "a b", "", R"(C:\dir\)",
                                    "50%", R"(say "hi")", "a&b", "业务"});
  ASSERT_TRUE(line.ok()) << line.error.message();
  // A quote inside an argument is doubled here, not escaped with a backslash: cmd.exe switches its
  // quoted state at each quote and knows no backslash escape, so a pair leaves the state as it was
  // and the text after it stays quoted. For "50%%cd:~,%" the first percent sign stays and the rest
  // expands to nothing, which leaves 50%.
  EXPECT_EQ(line.value, R"(cmd.exe /d /e:on /v:off /s /c ""C:\r 1\run.cmd" plain-arg_1.0 "a b" "" )"
                        R"("C:\dir\\" "50%%cd:~,%" "say ""hi""" "a&b" 业务")");
}

// What cmd.exe does with the command line, written from its rules for the
// text after "/s /c": the outer quotes go; outside double quotes the
// characters & | < > ^ ( ) are operators, which an argument must never
// reach; "%" followed by "%" stays a plain "%" and scanning goes on at the
// second one; %cd:~,% is an empty part of the current directory's name;
// any other %NAME% would be replaced by a variable, which an argument must
// never cause. Returns the text cmd.exe runs, or "BROKEN: ..." when an
// argument got out.
std::string runByCmd(const std::string& line) {
  const std::string prefix = "cmd.exe /d /e:on /v:off /s /c \"";
  // The prefix is compared first, so back() isn't reached for an empty line.
  if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"') return "BROKEN: frame";
  const std::string inner = line.substr(prefix.size(), line.size() - prefix.size() - 1);
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '"') {
      // The quote itself is still copied to the output below, since cmd.exe passes quotes on and
      // the program's own splitting needs them.
      quoted = !quoted;
    } else if (!quoted && std::string_view("&|<>^()").find(c) != std::string_view::npos) {
      return "BROKEN: operator outside quotes at " + std::to_string(i);
    } else if (c == '%') {
      if (i + 1 < inner.size() && inner[i + 1] == '%') {
        out += '%';
        // Moves on by one character only, so that the second percent sign is looked at next and
        // can open %cd:~,%.
        continue;
      }
      const std::size_t end = inner.find('%', i + 1);
      // Without a closing percent sign there is no variable to expand, and the character stays as
      // text.
      if (end == std::string::npos) {
        out += c;
        continue;
      }
      if (inner.substr(i + 1, end - i - 1) != "cd:~,")
        return "BROKEN: expansion at " + std::to_string(i);
      // Jumps to the closing percent sign; the loop's increment then steps past it, and nothing is
      // added to the output.
      i = end;
      continue;
    }
    out += c;
  }
  if (quoted) return "BROKEN: unbalanced quotes";
  return out;
}

TEST(BuildWindowsBatchCommandLine, NoArgumentGetsOutAndEachRoundTripsThroughPercentStar) {
  const std::vector<Args> lists = {
      {R"(C:\r\run.cmd)"},
      {R"(C:\r\run.cmd)", "\"&echo INJECTED>pwned.txt&rem "},
      {R"(C:\r\run.cmd)", "&calc", "|", "<x", ">y", "^", "(", ")", "a^&b", "\"", "\"\"", "\\\""},
      {R"(C:\r\run.cmd)", "%PATH%", "%", "%%", "%cd%", "%cd:~,%", "!PATH!", "a\"%PATH%\"b"},
      {R"(C:\r\run.cmd)", "x\\\"&echo hi", "trail\\", "\\\\", "a\\\\\"b", "tab\tx", ",;="},
      {R"(C:\技能\运行 时\run.cmd)", "业务 参数", "", ""},
  };
  for (const Args& list : lists) {
    const Result<std::string> line = buildWindowsBatchCommandLine(list);
    ASSERT_TRUE(line.ok()) << line.error.message();
    const std::string run = runByCmd(line.value);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix and ignores the word inside an argument.
    ASSERT_EQ(run.rfind("BROKEN", 0), std::string::npos) << run << "\n" << line.value;
    // A batch file "@PROGRAM %*" hands the program this text after its name.
    Args expected = list;
    expected[0] = "PROGRAM";
    // The script's path is expected in quotes even when it has no space: the search starts behind
    // the opening quote and finds the closing one. What follows, including the leading space, is
    // the text %* stands for.
    const std::size_t afterScript = run.find('"', 1) + 1;
    EXPECT_EQ(parseLikeTheCRuntime("PROGRAM" + run.substr(afterScript)), expected) << line.value;
  }
}

TEST(BuildWindowsBatchCommandLine, RefusesWhatCantBePassedNamingThePosition) {
  const std::pair<Args, std::string> cases[] = {
      {{R"(C:\r\run.cmd)", "ok", "line\nbreak"},
       "argument 2 can't be given to a batch file through cmd.exe: it holds a line break"},
      {{R"(C:\r\run.cmd)", "a\rb"},
       "argument 1 can't be given to a batch file through cmd.exe: it holds a line break"},
      {{R"(C:\r\run.cmd)", "x", "y", std::string("nul\0here", 8)},
       "argument 3 can't be given to a batch file through cmd.exe: it holds a NUL character"},
      {{"C:\\r\\\"run.cmd"}, "the batch file's path holds a double quote"},
  };
  // Positions count from the script at 0, so in the first case "ok" is argument 1 and the text
  // with the line break is argument 2.
  for (const auto& [list, text] : cases) {
    const Result<std::string> line = buildWindowsBatchCommandLine(list);
    EXPECT_EQ(line.error.message(), text);
  }
}

}  // namespace
}  // namespace sl
