// Command lines for the author's shell: each word comes back as itself
// when a POSIX shell or PowerShell reads it.
#include "support/shell_words.h"

#include <gtest/gtest.h>

namespace sl {
namespace {

TEST(ShellWords, QuoteWhatTheShellWouldReadOtherwise) {
  struct Case {
    const char* word;
    const char* posix;
    const char* powerShell;
  };
  // Inside single quotes, POSIX must close, escape and reopen around an apostrophe, while
  // PowerShell doubles it. PowerShell also reads U+2019 as a single quote, so that is doubled too.
  // A backslash forces quotes only for POSIX; --, --% and a leading @ force them only for
  // PowerShell.
  const Case cases[] = {
      {"/opt/skill/launcher", "/opt/skill/launcher", "/opt/skill/launcher"},
      {"--runtime-dir", "--runtime-dir", "--runtime-dir"},
      {"a=b", "a=b", "a=b"},
      {"=b", "'=b'", "'=b'"},
      {"", "''", "''"},
      {"two words", "'two words'", "'two words'"},
      {"it's", "'it'\\''s'", "'it''s'"},
      {"$HOME", "'$HOME'", "'$HOME'"},
      {"a;b", "'a;b'", "'a;b'"},
      {"*.txt", "'*.txt'", "'*.txt'"},
      {"C:\\Users\\a", "'C:\\Users\\a'", "C:\\Users\\a"},
      {"a,b", "'a,b'", "'a,b'"},
      {"--", "--", "'--'"},
      {"--%", "--%", "'--%'"},
      {"@args", "@args", "'@args'"},
      {"\xE2\x80\x99x", "'\xE2\x80\x99x'", "'\xE2\x80\x99\xE2\x80\x99x'"},
      {"caf\xC3\xA9", "'caf\xC3\xA9'", "'caf\xC3\xA9'"},
      {"line\nbreak", "'line\nbreak'", "'line\nbreak'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shellWord(Shell::kPosix, c.word), c.posix) << c.word;
    EXPECT_EQ(shellWord(Shell::kPowerShell, c.word), c.powerShell) << c.word;
  }
}

TEST(ShellWords, AQuotedProgramTakesPowerShellsCallOperator) {
  // PowerShell takes a line that starts with a quoted string as an expression and would print it,
  // so & is needed to run it.
  EXPECT_EQ(shellCommand(Shell::kPowerShell, {"C:\\Program Files\\x.exe", "run", "a b"}),
            "& 'C:\\Program Files\\x.exe' run 'a b'");
  // A bare program word already runs as a command, so no & is added.
  EXPECT_EQ(shellCommand(Shell::kPowerShell, {"C:\\x.exe", "run"}), "C:\\x.exe run");
  EXPECT_EQ(shellCommand(Shell::kPosix, {"/a b/x", "run", "--"}), "'/a b/x' run --");
}

}  // namespace
}  // namespace sl
