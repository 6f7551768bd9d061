/*
 * Runs parseOptions over a table of command lines and compares the error message and the full
 * record with what each row expects. A row also picks the path flavor and the current directory,
 * both handed over through an OptionsContext, so Windows and POSIX rules are tested on either
 * host. Failed parses return a partly filled record, and its contents show how far parsing had
 * come. The failure rows follow the order of the parser's steps, which decides the message when a
 * command line has several faults.
 */
#include "launcher/options.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sl {
namespace {

const std::string kOnlyCommands = "仅支持 check 和 run 命令";
// Only a prefix: the rows append the option parser's own English message, as in "flag needs an
// argument: -runtime-dir".
const std::string kBadOption = "启动器参数无效：";
// Words left over before the separator give this message for run as well as for check. For check,
// a bare separator with nothing behind it is enough.
const std::string kLeftOver = "check 不接受业务参数，run 的业务参数必须放在 -- 后";
// One message for three cases: the runtime directory is missing, it is given as an empty value, or
// the separator is missing.
const std::string kRunNeeds = "run 必须提供 runtime-dir 和 -- 分隔符";
const std::string kNoCwd = "无法取得当前工作目录";
// The message does not say which path was at fault; the rows tell that from the record, where the
// relative path stands as typed.
const std::string kNotAbsolute = "workspace、cache-dir 和 runtime-dir 必须使用绝对路径";
// The rows reject 1.0 for having two parts, v1.2.3 for its prefix and 01.2.3 for its leading zero.
const std::string kBadVersion = "target-version 必须是有效 SemVer";

using Args = std::vector<std::string>;
using Strings = std::vector<std::string>;

// The fields of the returned record, with defaults so that rows name only
// what they expect to be filled.
struct Want {
  // Stays empty when the first argument is not exactly check or run. The rows for step 1 give no
  // record at all, so Check or CHECK must leave every field at its default.
  std::string command{};
  std::string workspace{};
  // When not given, this is derived from the workspace before the workspace itself is cleaned, and
  // the joining cleans the result. With C:\w\.\x and a relative runtime directory, parsing stops
  // with the workspace still as typed but the cache directory already C:\w\x\.skill-runtime. A
  // failure before the defaults are filled leaves it empty unless it was given.
  std::string cacheDir{};
  std::string runtimeDir{};
  // Kept as typed even when it is rejected, so a failing row still expects its text here.
  std::string targetVersion{};
  bool reinstall = false;
  // After a successful parse, nullopt means that there was no separator, and an empty list that
  // nothing followed it. A failed parse leaves it unset, even if words came after the separator.
  std::optional<Strings> businessArgs{};
};

// Rows use designated initialisers, which must follow the order of declaration. Reordering these
// fields would stop the table from compiling.
struct OptionsCase {
  const char* name = "";
  PathFlavor flavor = PathFlavor::kWindows;
  Args args{};
  // Where a command line breaks several rules, the expected message fixes which is checked first.
  // For example, "run a" lacks both runtime directory and separator but must report the left-over
  // word, and a relative workspace is reported before the bad version 1.0.
  std::string error{};  // empty: success
  Want want{};          // the record as returned, also on failure
  // The current directory the context reports; nullopt makes the query fail.
  std::optional<std::string> cwd = "";
};

// Windows rows report C:\cwd, POSIX rows /home/u, unless a row says otherwise.
std::optional<std::string> cwdFor(const OptionsCase& c) {
  // An empty string stands for "use the flavor's default", so a row cannot make the context report
  // an empty directory. A nullopt skips this branch and is passed through to make the query fail.
  if (c.cwd && c.cwd->empty()) {
    return c.flavor == PathFlavor::kWindows ? R"(C:\cwd)" : "/home/u";
  }
  return c.cwd;
}

constexpr PathFlavor kWin = PathFlavor::kWindows;
constexpr PathFlavor kPosix = PathFlavor::kPosix;

// Paths are cleaned only once all of them have proved absolute, so rows failing earlier expect
// them as typed, and rows failing on the target version expect them cleaned. For example,
// C:\w\x\.. with version 1.0 ends as C:\w. Options read before a parser error also keep their
// effect: "--reinstall --help" fails with reinstall set. In the POSIX row with C:\w the backslash
// is an ordinary character, so the default cache directory becomes C:\w/.skill-runtime.
const OptionsCase kCases[] = {
    // Successful parses.
    {.name = "check alone takes the defaults",
     .flavor = kWin,
     .args = {"check"},
     .want = {.command = "check",
              .workspace = R"(C:\cwd)",
              .cacheDir = R"(C:\cwd\.skill-runtime)"}},
    {.name = "run with an empty business argument list",
     .flavor = kWin,
     .args = {"run", "--runtime-dir", R"(C:\rt)", "--"},
     .want = {.command = "run",
              .workspace = R"(C:\cwd)",
              .cacheDir = R"(C:\cwd\.skill-runtime)",
              .runtimeDir = R"(C:\rt)",
              .businessArgs = Strings{}}},
    {.name = "only the first separator splits",
     .flavor = kWin,
     .args = {"run", "--runtime-dir", R"(C:\rt)", "--", "a", "--", "b"},
     .want = {.command = "run",
              .workspace = R"(C:\cwd)",
              .cacheDir = R"(C:\cwd\.skill-runtime)",
              .runtimeDir = R"(C:\rt)",
              .businessArgs = Strings{"a", "--", "b"}}},
    {.name = "business arguments are passed on unchanged",
     .flavor = kWin,
     .args = {"run", "-runtime-dir=C:/rt/", "--", "--workspace", "-h", "", "x y"},
     .want = {.command = "run",
              .workspace = R"(C:\cwd)",
              .cacheDir = R"(C:\cwd\.skill-runtime)",
              .runtimeDir = R"(C:\rt)",
              .businessArgs = Strings{"--workspace", "-h", "", "x y"}}},
    {.name = "last workspace wins",
     .flavor = kWin,
     .args = {"check", R"(-workspace=C:\w)", R"(-workspace=D:\v)"},
     .want = {.command = "check", .workspace = R"(D:\v)", .cacheDir = R"(D:\v\.skill-runtime)"}},
    {.name = "cache default follows the uncleaned workspace and is cleaned with it",
     .flavor = kWin,
     .args = {"check", "--workspace", R"(C:\w\x\..\y)"},
     .want = {.command = "check",
              .workspace = R"(C:\w\y)",
              .cacheDir = R"(C:\w\y\.skill-runtime)"}},
    {.name = "all paths cleaned",
     .flavor = kWin,
     .args = {"check", "--workspace=C:/w/./x/../y/", "--cache-dir", R"(D:\c\\d\.)", "--runtime-dir",
              R"(\\host\share\rt\.\x)"},
     .want = {.command = "check",
              .workspace = R"(C:\w\y)",
              .cacheDir = R"(D:\c\d)",
              .runtimeDir = R"(\\host\share\rt\x)"}},
    {.name = "given workspace means the current directory is never asked",
     .flavor = kWin,
     .args = {"check", "--workspace", R"(C:\w)"},
     .want = {.command = "check", .workspace = R"(C:\w)", .cacheDir = R"(C:\w\.skill-runtime)"},
     .cwd = std::nullopt},
    {.name = "given cache directory is kept",
     .flavor = kWin,
     .args = {"check", "--cache-dir", R"(E:\cache)"},
     .want = {.command = "check", .workspace = R"(C:\cwd)", .cacheDir = R"(E:\cache)"}},
    {.name = "empty values count as absent",
     .flavor = kWin,
     .args = {"check", "--workspace=", "--cache-dir=", "--runtime-dir=", "--target-version="},
     .want = {.command = "check",
              .workspace = R"(C:\cwd)",
              .cacheDir = R"(C:\cwd\.skill-runtime)"}},
    {.name = "valid pre-release target version",
     .flavor = kWin,
     .args = {"check", "--target-version", "1.2.3-rc.1"},
     .want = {.command = "check",
              .workspace = R"(C:\cwd)",
              .cacheDir = R"(C:\cwd\.skill-runtime)",
              .targetVersion = "1.2.3-rc.1"}},
    {.name = "reinstall",
     .flavor = kWin,
     .args = {"check", "--reinstall"},
     .want = {.command = "check",
              .workspace = R"(C:\cwd)",
              .cacheDir = R"(C:\cwd\.skill-runtime)",
              .reinstall = true}},
    {.name = "reinstall switched off again",
     .flavor = kWin,
     .args = {"check", "-reinstall", "--reinstall=False"},
     .want = {.command = "check",
              .workspace = R"(C:\cwd)",
              .cacheDir = R"(C:\cwd\.skill-runtime)"}},
    {.name = "posix check alone",
     .flavor = kPosix,
     .args = {"check"},
     .want = {.command = "check", .workspace = "/home/u", .cacheDir = "/home/u/.skill-runtime"}},
    {.name = "posix paths cleaned",
     .flavor = kPosix,
     .args = {"run", "--workspace", "/w/x/../y/", "--runtime-dir", "/rt/./a//", "--", "x"},
     .want = {.command = "run",
              .workspace = "/w/y",
              .cacheDir = "/w/y/.skill-runtime",
              .runtimeDir = "/rt/a",
              .businessArgs = Strings{"x"}}},

    // Step 1: the command word.
    {.name = "no arguments", .flavor = kWin, .args = {}, .error = kOnlyCommands},
    {.name = "capitalised command", .flavor = kWin, .args = {"Check"}, .error = kOnlyCommands},
    {.name = "upper-case command", .flavor = kWin, .args = {"CHECK"}, .error = kOnlyCommands},
    {.name = "option before the command",
     .flavor = kWin,
     .args = {"--workspace", R"(C:\w)", "check"},
     .error = kOnlyCommands},

    // Step 3: the option parser; options read before the failure keep their
    // values as typed.
    {.name = "undefined option after a workspace",
     .flavor = kWin,
     .args = {"check", "--workspace", R"(C:\w\sub\..)", "--bogus", "--cache-dir", R"(C:\c)"},
     .error = kBadOption + "flag provided but not defined: -bogus",
     .want = {.command = "check", .workspace = R"(C:\w\sub\..)"}},
    {.name = "runtime-dir without value before the separator",
     .flavor = kWin,
     .args = {"run", "--runtime-dir", "--", "a"},
     .error = kBadOption + "flag needs an argument: -runtime-dir",
     .want = {.command = "run"}},
    {.name = "reinstall is not an option of run",
     .flavor = kWin,
     .args = {"run", "--reinstall", "--runtime-dir", R"(C:\rt)", "--", "a"},
     .error = kBadOption + "flag provided but not defined: -reinstall",
     .want = {.command = "run"}},
    {.name = "invalid reinstall value",
     .flavor = kWin,
     .args = {"check", "--target-version", "9", "--reinstall=maybe"},
     .error = kBadOption + "invalid boolean value \"maybe\" for -reinstall: parse error",
     .want = {.command = "check", .targetVersion = "9"}},
    {.name = "help",
     .flavor = kWin,
     .args = {"check", "--reinstall", "--help"},
     .error = kBadOption + "flag: help requested",
     .want = {.command = "check", .reinstall = true}},
    {.name = "short help for run",
     .flavor = kWin,
     .args = {"run", "-h", "--", "x"},
     .error = kBadOption + "flag: help requested",
     .want = {.command = "run"}},
    {.name = "bad flag syntax",
     .flavor = kWin,
     .args = {"check", "---workspace", R"(C:\w)"},
     .error = kBadOption + "bad flag syntax: ---workspace",
     .want = {.command = "check"}},

    // Steps 4 to 6: left-over words and the separator; nothing defaulted.
    {.name = "word left over before the separator",
     .flavor = kWin,
     .args = {"run", "--runtime-dir", R"(C:\rt\.)", "a", "--", "b"},
     .error = kLeftOver,
     .want = {.command = "run", .runtimeDir = R"(C:\rt\.)"}},
    {.name = "word left over without a separator",
     .flavor = kWin,
     .args = {"run", "--runtime-dir", R"(C:\rt)", "a"},
     .error = kLeftOver,
     .want = {.command = "run", .runtimeDir = R"(C:\rt)"}},
    {.name = "word left over comes before the run rule",
     .flavor = kWin,
     .args = {"run", "a"},
     .error = kLeftOver,
     .want = {.command = "run"}},
    {.name = "reading stops at a lone dash",
     .flavor = kWin,
     .args = {"check", "-", "--workspace", R"(C:\w)"},
     .error = kLeftOver,
     .want = {.command = "check"}},
    {.name = "check with a bare separator",
     .flavor = kWin,
     .args = {"check", "--"},
     .error = kLeftOver,
     .want = {.command = "check"}},
    {.name = "check with business arguments keeps options as typed",
     .flavor = kWin,
     .args = {"check", "--workspace", R"(C:\w\..)", "--reinstall", "--", "x"},
     .error = kLeftOver,
     .want = {.command = "check", .workspace = R"(C:\w\..)", .reinstall = true}},
    {.name = "run without runtime directory",
     .flavor = kWin,
     .args = {"run", "--", "a"},
     .error = kRunNeeds,
     .want = {.command = "run"}},
    {.name = "run with an empty runtime directory",
     .flavor = kWin,
     .args = {"run", "--runtime-dir=", "--", "a"},
     .error = kRunNeeds,
     .want = {.command = "run"}},
    {.name = "run without separator",
     .flavor = kWin,
     .args = {"run", "--workspace", "w", "--runtime-dir", R"(C:\rt)"},
     .error = kRunNeeds,
     .want = {.command = "run", .workspace = "w", .runtimeDir = R"(C:\rt)"}},

    // Step 7: the current directory.
    {.name = "current directory unavailable",
     .flavor = kWin,
     .args = {"check", "--cache-dir", "rel", "--target-version", "x"},
     .error = kNoCwd,
     .want = {.command = "check", .cacheDir = "rel", .targetVersion = "x"},
     .cwd = std::nullopt},

    // Step 9: absolute paths; defaults filled, nothing cleaned.
    {.name = "relative workspace",
     .flavor = kWin,
     .args = {"check", "--workspace", "rel"},
     .error = kNotAbsolute,
     .want = {.command = "check", .workspace = "rel", .cacheDir = R"(rel\.skill-runtime)"}},
    {.name = "next option taken as the workspace",
     .flavor = kWin,
     .args = {"check", "--workspace", "--cache-dir"},
     .error = kNotAbsolute,
     .want = {.command = "check",
              .workspace = "--cache-dir",
              .cacheDir = R"(--cache-dir\.skill-runtime)"}},
    {.name = "drive-relative workspace",
     .flavor = kWin,
     .args = {"check", "--workspace", "C:work"},
     .error = kNotAbsolute,
     .want = {.command = "check", .workspace = "C:work", .cacheDir = R"(C:work\.skill-runtime)"}},
    {.name = "cache directory without drive",
     .flavor = kWin,
     .args = {"check", "--cache-dir", R"(\c)"},
     .error = kNotAbsolute,
     .want = {.command = "check", .workspace = R"(C:\cwd)", .cacheDir = R"(\c)"}},
    {.name = "relative runtime directory; workspace left uncleaned",
     .flavor = kWin,
     .args = {"run", "--workspace", R"(C:\w\.\x)", "--runtime-dir", "rt", "--", "x"},
     .error = kNotAbsolute,
     .want = {.command = "run",
              .workspace = R"(C:\w\.\x)",
              .cacheDir = R"(C:\w\x\.skill-runtime)",
              .runtimeDir = "rt"}},
    {.name = "absolute paths are checked before the target version",
     .flavor = kWin,
     .args = {"check", "--workspace", "rel", "--target-version", "1.0"},
     .error = kNotAbsolute,
     .want = {.command = "check",
              .workspace = "rel",
              .cacheDir = R"(rel\.skill-runtime)",
              .targetVersion = "1.0"}},
    {.name = "posix: a windows path is relative",
     .flavor = kPosix,
     .args = {"check", "--workspace", R"(C:\w)"},
     .error = kNotAbsolute,
     .want = {.command = "check", .workspace = R"(C:\w)", .cacheDir = R"(C:\w/.skill-runtime)"}},

    // Step 11: the target version; paths already cleaned.
    {.name = "two-part target version",
     .flavor = kWin,
     .args = {"check", "--workspace", R"(C:\w\x\..)", "--target-version", "1.0"},
     .error = kBadVersion,
     .want = {.command = "check",
              .workspace = R"(C:\w)",
              .cacheDir = R"(C:\w\.skill-runtime)",
              .targetVersion = "1.0"}},
    {.name = "run with a prefixed target version",
     .flavor = kWin,
     .args = {"run", "--runtime-dir", R"(C:\rt\)", "--target-version", "v1.2.3", "--", "x"},
     .error = kBadVersion,
     .want = {.command = "run",
              .workspace = R"(C:\cwd)",
              .cacheDir = R"(C:\cwd\.skill-runtime)",
              .runtimeDir = R"(C:\rt)",
              .targetVersion = "v1.2.3"}},
    {.name = "posix target version",
     .flavor = kPosix,
     .args = {"check", "--workspace", "/w/", "--target-version", "01.2.3"},
     .error = kBadVersion,
     .want = {.command = "check",
              .workspace = "/w",
              .cacheDir = "/w/.skill-runtime",
              .targetVersion = "01.2.3"}},
};

// Adds no state of its own; it ties the test body to the rows, so that each row runs and is
// reported as a separate test.
class ParseOptionsTable : public testing::TestWithParam<OptionsCase> {};

// Every field is compared whether or not the parse succeeded, so a row must also list what a
// failing command line leaves behind. Fields it omits are expected to be empty, false or unset.
TEST_P(ParseOptionsTable, ReturnsRecordAndMessage) {
  const OptionsCase& c = GetParam();
  const std::optional<std::string> cwd = cwdFor(c);
  OptionsContext context;
  context.flavor = c.flavor;
  // The lambda holds a reference to the local cwd, which outlives the parseOptions call below. It
  // must not be kept beyond this test body.
  context.currentDirectory = [&cwd]() -> Result<std::string> {
    // This text must not reach the user: the row for a failed query expects only the fixed
    // message. In the row that gives a workspace, the same failing query shows that the directory
    // is not asked for, since the parse succeeds.
    if (!cwd) return {{}, Error::make("getcwd: no such file or directory")};
    return {*cwd, {}};
  };

  Result<Options> got = parseOptions(c.args, context);

  // For a successful row c.error is empty, so this also verifies that no error was returned.
  // EXPECT rather than ASSERT lets the record be compared even when the message differs.
  EXPECT_EQ(got.error.message(), c.error);
  EXPECT_EQ(got.value.command, c.want.command);
  EXPECT_EQ(got.value.workspace, c.want.workspace);
  EXPECT_EQ(got.value.cacheDir, c.want.cacheDir);
  EXPECT_EQ(got.value.runtimeDir, c.want.runtimeDir);
  EXPECT_EQ(got.value.targetVersion, c.want.targetVersion);
  EXPECT_EQ(got.value.reinstall, c.want.reinstall);
  // Compares the optionals themselves, so an unset list and an empty one count as different.
  EXPECT_EQ(got.value.businessArgs, c.want.businessArgs);
}

// The table is copied into the suite's parameters, and the function below turns each row's
// description into the test's name. Two descriptions that differ only in punctuation would give
// the same name, which GoogleTest does not accept.
INSTANTIATE_TEST_SUITE_P(Table, ParseOptionsTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OptionsCase>& info) {
                           std::string name;
                           for (const char* s = info.param.name; *s != '\0'; ++s) {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "posix: a windows path is relative" becomes
                             // posix__a_windows_path_is_relative. The cast is needed because
                             // isalnum is undefined for negative char values other than EOF.
                             name += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace sl
