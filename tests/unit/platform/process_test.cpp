/*
 * Starts real children through run() and compares what they report, as exit code and as captured
 * output, with what the Command asked for. The preprocessor picks a POSIX half or a Windows half,
 * and each has its own ProcessTest fixture. In both, a helper fills a Command that points at the
 * fixture's temporary directory, a test changes the fields it is about, and runCapturing() sends
 * standard output to a numbered file and reads it back once the child has ended. The POSIX half
 * also saves the signal state before a test and restores it afterwards, because run() works inside
 * the test process and later tests share that state.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. directlyStarted() passes it to execve, so the
// reference child gets this process's own environment.
extern char** environ;

namespace sl::process {
namespace {

using Strings = std::vector<std::string>;

// Entry i here belongs to SignalState::actions[i], so this list decides which actions are saved,
// restored and described. A signal whose action a test changes must be listed, or the change would
// outlive apply().
const int kTouchedSignals[] = {SIGINT, SIGTERM, SIGCHLD, SIGPIPE, SIGUSR1, SIGUSR2};

// The parts of the signal state the code under test may touch.
struct SignalState {
  // The full set of blocked signals, so apply() also restores those outside kTouchedSignals.
  sigset_t mask;
  struct sigaction actions[std::size(kTouchedSignals)];

  static SignalState current() {
    SignalState s;
    // With a null new set the first argument has no effect and the call just reports the mask; the
    // null action below works the same way.
    sigprocmask(SIG_SETMASK, nullptr, &s.mask);
    for (std::size_t i = 0; i < std::size(kTouchedSignals); ++i) {
      sigaction(kTouchedSignals[i], nullptr, &s.actions[i]);
    }
    return s;
  }
  // Actions go back before the mask: a signal that became pending while blocked is delivered as
  // soon as the mask lets it through, and must then meet the restored action, not the one a test
  // had set.
  void apply() const {
    for (std::size_t i = 0; i < std::size(kTouchedSignals); ++i) {
      sigaction(kTouchedSignals[i], &actions[i], nullptr);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
  }
  // Text makes two states comparable with EXPECT_EQ and puts the signal numbers into a failure
  // message. On Linux, SIGINT blocked and SIGPIPE ignored give "blocked: 2 ignored: 13". An action
  // other than SIG_IGN adds nothing to the text.
  std::string describe() const {
    std::string text = "blocked:";
    for (int sig : kTouchedSignals) {
      // sigismember returns -1 on error, which would count as true without the comparison with 1.
      if (sigismember(&mask, sig) == 1) text += " " + std::to_string(sig);
    }
    text += " ignored:";
    for (std::size_t i = 0; i < std::size(kTouchedSignals); ++i) {
      if (actions[i].sa_handler == SIG_IGN) text += " " + std::to_string(kTouchedSignals[i]);
    }
    return text;
  }
};

// The braces zero the whole struct, so sa_flags asks for nothing special, such as SA_RESTART or
// SA_NOCLDWAIT, and sa_handler is the member the system reads.
void setDisposition(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// Gives a test a fresh directory and a known signal state, and undoes both in TearDown.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the changes below, so that TearDown returns to the runner's state and not
    // to the defaults set here.
    given_ = SignalState::current();
    // The forwarding tests need the two signals at their default, whatever
    // the test runner was started with.
    setDisposition(SIGINT, SIG_DFL);
    setDisposition(SIGTERM, SIG_DFL);
    // The default action alone isn't enough: a blocked mask survives exec, so a runner that blocks
    // these signals would leave the child's kill pending in this process.
    sigset_t two;
    sigemptyset(&two);
    sigaddset(&two, SIGINT);
    sigaddset(&two, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &two, nullptr);

    // mkdtemp writes the chosen name over the six X's, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "sl-process-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // `pwd -P` in the child prints the path with symbolic links resolved. Where the temporary
    // directory is itself reached through a link, the unresolved name would not match.
    dir_ = std::filesystem::canonical(pattern).string();
  }
  // Also runs when SetUp stopped at its ASSERT; dir_ is then empty and there is nothing to remove.
  // The error_code overload keeps a failed removal from throwing.
  void TearDown() override {
    given_.apply();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // The temporary stream is closed at the end of its statement, so the content is on file before a
  // test executes it; Linux refuses to execute a file that is open for writing. chmod sets the
  // exact mode, where the mode at creation would be cut by the umask.
  void writeFile(const std::string& name, const std::string& content, mode_t mode) {
    std::ofstream(path(name)) << content;
    ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
  }

  // Zero bytes in the file are kept, which the argument test relies on. A file that can't be
  // opened gives an empty string.
  static std::string readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The word after the script becomes $0, here "sh", so `extra` starts at $1. PATH is the whole
  // environment, so the runner's variables don't influence the script.
  Command shell(const std::string& script, const Strings& extra = {}) {
    Command c;
    c.program = "/bin/sh";
    c.arguments = {"/bin/sh", "-c", script, "sh"};
    c.arguments.insert(c.arguments.end(), extra.begin(), extra.end());
    c.workingDirectory = dir_;
    c.environment = {"PATH=/usr/bin:/bin"};
    return c;
  }

  struct Captured {
    Result<int> result;
    std::string output;
  };

  // Runs the command with its standard output going to a file, and checks
  // that the signal state of this process is the same afterwards.
  Captured runCapturing(Command command) {
    // The counter gives a second run in the same test its own file, so leftovers of the first
    // can't pass for its output.
    const std::string out = path("stdout-" + std::to_string(++captures_));
    // Close-on-exec keeps this descriptor itself from leaking into the child, which should see the
    // file just as its standard output.
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    command.standardOutput = Stream::fromHandle(fd);
    const std::string before = SignalState::current().describe();
    // run() returns after the child has ended, so the file is complete when it is read below. The
    // descriptor stays owned by this function and is closed here.
    Captured captured{run(command), ""};
    EXPECT_EQ(SignalState::current().describe(), before);
    close(fd);
    captured.output = readFile(out);
    return captured;
  }

  SignalState given_;
  std::string dir_;
  int captures_ = 0;
};

// A child ended by a signal has no exit code; run() then answers with an ok result and the value
// 1.
struct ExitCase {
  const char* script;
  int code;
};

// 255 is the largest code a POSIX wait status can carry. $$ is the shell's own process id, so the
// kill scripts end the shell itself.
TEST_F(ProcessTest, ReportsTheChildsExitCode) {
  const ExitCase cases[] = {
      {"exit 0", 0},        {"exit 3", 3}, {"exit 255", 255}, {"kill -KILL $$", 1},  // no exit code
      {"kill -TERM $$", 1},
  };
  for (const ExitCase& c : cases) {
    const Captured r = runCapturing(shell(c.script));
    EXPECT_TRUE(r.result.ok()) << c.script << ": " << r.result.error.message();
    EXPECT_EQ(r.result.value, c.code) << c.script;
  }
}

// The end of the child is taken as it happens, not at the next poll.
TEST_F(ProcessTest, PassesArgumentsAndProgramNameUnchanged) {
  // The shell's own argument vector, as the system holds it.
  Command c = shell("cat /proc/$$/cmdline", {"--workspace", "", "a b", "业务 参数", "--", "\\\""});
  // `program` decides what is executed, so /bin/sh still runs under this free name.
  c.arguments[0] = "business-name";
#if defined(__linux__)
  const Captured r = runCapturing(c);
  ASSERT_TRUE(r.result.ok()) << r.result.error.message();
  std::string expected;
  // The system ends each argument with a zero byte. The empty argument therefore shows as two zero
  // bytes in a row, and losing it would change the output.
  for (const std::string& a : c.arguments) expected += a + '\0';
  EXPECT_EQ(r.output, expected);
#else
  GTEST_SKIP() << "needs /proc";
#endif
}

// `pwd -P` asks the system for the directory instead of trusting PWD. The space shows that the
// path is taken as one piece.
TEST_F(ProcessTest, StartsInTheWorkingDirectory) {
  ASSERT_TRUE(std::filesystem::create_directory(path("work space")));
  Command c = shell("pwd -P");
  c.workingDirectory = path("work space");
  EXPECT_EQ(runCapturing(c).output, path("work space") + "\n");

  // Empty: the directory of this process.
  c.workingDirectory.clear();
  // current_path() has no symbolic links in it either, so the two texts can be compared directly.
  EXPECT_EQ(runCapturing(c).output, std::filesystem::current_path().string() + "\n");
}

// Entries are handed on as raw strings: not sorted, not merged when a name comes twice, not
// checked for "=". env is started without a shell in between, since a shell may rebuild the
// environment before passing it on.
TEST_F(ProcessTest, GivesTheEnvironmentInItsOrder) {
  Command c;
  c.program = "/usr/bin/env";
  c.arguments = {"env"};
  c.workingDirectory = dir_;
  c.environment = {"Z=1", "=empty name", "NO_EQUALS", "A=x=y", "Z=again"};
  const Captured r = runCapturing(c);
  ASSERT_TRUE(r.result.ok()) << r.result.error.message();
  EXPECT_EQ(r.output, "Z=1\n=empty name\nNO_EQUALS\nA=x=y\nZ=again\n");

  // An empty list means an empty environment, unlike an empty workingDirectory, which falls back
  // to that of this process.
  c.environment.clear();
  EXPECT_EQ(runCapturing(c).output, "");
}

// cat stops at the end of the file, so the child ends by itself. The descriptor must stay open
// until run() has returned.
TEST_F(ProcessTest, HandsOverTheGivenStandardInput) {
  writeFile("input", "from the caller\n", 0600);
  const int fd = open(path("input").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Command c = shell("cat");
  c.standardInput = Stream::fromHandle(fd);
  EXPECT_EQ(runCapturing(c).output, "from the caller\n");
  close(fd);
}

// `error` is the whole expected message: the step that failed, exec or chdir, then the path, then
// the reason.
struct StartFailureCase {
  const char* name;
  std::string program;
  std::string workingDirectory;
  std::string error;
};

TEST_F(ProcessTest, StartFailuresCarryTheSystemsReason) {
  // The system can't say which of the two is missing.
  const std::string kNoSuchProgram =
      "no such file or directory (the program, or the interpreter its first line names)";
  // Three different obstacles: no execute permission, an executable script whose interpreter is
  // missing, and an executable text without a "#!" line. A shell would run the last one as a
  // script; run() must report the system's refusal.
  writeFile("plain.txt", "not a program\n", 0644);
  writeFile("no-such-interpreter", "#!/nonexistent/sh\necho hi\n", 0755);
  writeFile("no-interpreter", "echo hi\n", 0755);
  const StartFailureCase cases[] = {
      {"missing program", path("missing"), dir_, "exec " + path("missing") + ": " + kNoSuchProgram},
      {"missing interpreter", path("no-such-interpreter"), dir_,
       "exec " + path("no-such-interpreter") + ": " + kNoSuchProgram},
      {"not executable", path("plain.txt"), dir_,
       "exec " + path("plain.txt") + ": permission denied"},
      {"a directory", dir_, dir_, "exec " + dir_ + ": permission denied"},
      {"no interpreter line", path("no-interpreter"), dir_,
       "exec " + path("no-interpreter") + ": exec format error"},
      {"missing working directory", "/bin/sh", path("gone"),
       "chdir " + path("gone") + ": no such file or directory"},
      {"working directory is a file", "/bin/sh", path("plain.txt"),
       "chdir " + path("plain.txt") + ": not a directory"},
  };
  for (const StartFailureCase& c : cases) {
    // arguments[0] stays "/bin/sh" while `program` changes, so the path in the message has to come
    // from `program`.
    Command command = shell("exit 0");
    command.program = c.program;
    command.workingDirectory = c.workingDirectory;
    // Going through runCapturing() also checks that a failed start leaves the signal state as it
    // was.
    const Captured r = runCapturing(command);
    EXPECT_EQ(r.result.error.message(), c.error) << c.name;
  }
}

struct ForwardCase {
  const char* name;
  const char* script;
  int code;
};

// The child sends the signal to its parent, the process under test, which
// must survive it and pass it on. Each script gives up after ten seconds.
TEST_F(ProcessTest, ForwardsInterruptAndTerminateToTheChild) {
  // 100 rounds of 0.1 seconds bound the wait, and 9 is none of the expected codes, so a signal
  // that doesn't arrive fails the case instead of hanging it. The sleeps are short because a shell
  // runs a trap only after its foreground command has ended.
  const char* const wait = "i=0; while [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; exit 9";
  // Traps are set before the signal is sent, so the forwarded one can't come too early. In "both,
  // in turn" the INT trap installs the TERM trap and then sends TERM, so 6 needs both forwards in
  // that order. An uncaught interrupt kills the shell, hence 1. The ignoring child sleeps 0.3
  // seconds to give the signal time to arrive, then shows with 4 that it lived on.
  const ForwardCase cases[] = {
      {"terminate caught", "trap 'exit 7' TERM; kill -TERM $PPID; ", 7},
      {"interrupt caught", "trap 'exit 5' INT; kill -INT $PPID; ", 5},
      {"both, in turn", "trap 'trap \"exit 6\" TERM; kill -TERM $PPID' INT; kill -INT $PPID; ", 6},
      {"interrupt not caught", "kill -INT $PPID; ", 1},
      {"terminate ignored by the child", "trap '' TERM; kill -TERM $PPID; sleep 0.3; exit 4; ", 4},
  };
  for (const ForwardCase& c : cases) {
    const Captured r = runCapturing(shell(std::string(c.script) + wait));
    ASSERT_TRUE(r.result.ok()) << c.name;
    EXPECT_EQ(r.result.value, c.code) << c.name;
  }
}

#if defined(__linux__)

// Both lines hold a hexadecimal mask in which signal n is bit n-1, so ignoring just SIGINT (2)
// gives a value of 2. The line of caught signals is left out because exec resets handlers, so
// parent and child may differ there. rfind with position 0 tests for a prefix; text without these
// lines gives an empty string.
std::string signalLines(const std::string& status) {
  std::istringstream in(status);
  std::string line;
  std::string lines;
  while (std::getline(in, line)) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) lines += line + "\n";
  }
  return lines;
}

// Blocked and ignored signals of `cat /proc/self/status` started directly,
// the way a shell does: fork and exec, nothing changed between them.
// (posix_spawn is no reference: glibc's leaves its internal signals ignored
// in the child.)
std::string directlyStarted(const std::string& outFile) {
  const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // This text holds no "SigBlk:", so the caller's check for that word fails and shows the cause.
  if (fd < 0) return "open failed";
  const pid_t pid = fork();
  if (pid == 0) {
    // The copy on descriptor 1 has no close-on-exec flag and survives execve, while fd itself is
    // closed by it.
    dup2(fd, 1);
    char* argv[] = {const_cast<char*>("cat"), const_cast<char*>("/proc/self/status"), nullptr};
    execve("/bin/cat", argv, environ);
    // Reached when execve fails. _exit ends the copy of the test process without running its exit
    // handlers or flushing buffers inherited from the parent.
    _exit(127);
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);  // with SIGCHLD ignored this ends in ECHILD once cat is done
  std::ifstream in(outFile);
  std::ostringstream text;
  text << in.rdbuf();
  return signalLines(text.str());
}

// The same two lines for this process, so that all readings can be compared as plain text.
std::string ownSignalLines() {
  std::ifstream in("/proc/self/status");
  std::ostringstream text;
  text << in.rdbuf();
  return signalLines(text.str());
}

// Signals to block and to ignore before the children start. Both settings outlive exec, while
// handlers don't.
struct SignalStateCase {
  const char* name;
  std::vector<int> blocked;
  std::vector<int> ignored;
};

// Takes three readings under one signal state: this process, a plain fork-and-exec child, and the
// child of run(). Equality of the first two shows that the state is inherited unchanged; equality
// of the last two shows that run() lets none of its own signal handling reach the child.
TEST_F(ProcessTest, ChildGetsTheSignalStateThisProcessWasGiven) {
  const SignalStateCase cases[] = {
      {"defaults", {}, {}},
      {"blocked and ignored",
       {SIGINT, SIGTERM, SIGUSR1},
       {SIGPIPE, SIGUSR2, SIGCHLD}},  // an ignored SIGCHLD must not lose the exit code either
      {"watched signals ignored", {SIGCHLD}, {SIGINT, SIGTERM}},
  };
  for (const SignalStateCase& c : cases) {
    const SignalState clean = SignalState::current();
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : c.blocked) sigaddset(&blocked, sig);
    // SIG_BLOCK adds to the mask, so what the runner had blocked stays blocked. That does no harm,
    // as the readings are compared with each other and not with fixed masks.
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    for (int sig : c.ignored) setDisposition(sig, SIG_IGN);

    const std::string own = ownSignalLines();
    const std::string direct = directlyStarted(path("direct"));
    Command command;
    command.program = "/bin/cat";
    command.arguments = {"cat", "/proc/self/status"};
    command.workingDirectory = dir_;
    // The comparison inside runCapturing() also covers these unusual states: run() must return to
    // them, not to the defaults.
    const Captured launched = runCapturing(command);
    // Comes before the assertions because a failing ASSERT leaves the test at once.
    clean.apply();

    ASSERT_TRUE(launched.result.ok()) << c.name;
    EXPECT_EQ(launched.result.value, 0) << c.name;
    // Two empty strings would compare equal, so the reference must first be shown to hold the
    // lines.
    ASSERT_NE(direct.find("SigBlk:"), std::string::npos) << c.name;
    EXPECT_EQ(signalLines(launched.output), direct) << c.name;
    EXPECT_EQ(direct, own) << c.name;
  }
}

#endif  // __linux__

}  // namespace
}  // namespace sl::process

#endif  // !_WIN32

#if defined(_WIN32)

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/temp_dir.h"

namespace sl::process {
namespace {

using Strings = std::vector<std::string>;
using sl::test::narrowPath;
using sl::test::widePath;

// A file handle that is closed with the test.
class File {
 public:
  explicit File(HANDLE h) : h_(h) {}
  // A copy would close the same handle a second time.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    // CreateFileW returns this value on failure; there is nothing to close then, and tests that
    // care check get() themselves.
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// child_ is a helper program whose first argument selects what it does, such as exit, args, cwd or
// env, so the tests need no system tools.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = sl::test::makeTempDirectory("sl-process");
    // The build gives the child's path in the host's form; the system makes
    // it a full Windows path.
    wchar_t full[MAX_PATH];
    const DWORD n = ::GetFullPathNameW(widePath(SL_TEST_CHILD).c_str(), MAX_PATH, full, nullptr);
    // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small. Just
    // a value between the two is the length of a path in `full`.
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
    child_ = narrowPath(std::wstring_view(full, n));
  }
  void TearDown() override { sl::test::removeTree(widePath(dir_)); }

  std::string path(const std::string& name) const { return dir_ + "\\" + name; }

  // child_ serves as program and as arguments[0]. The one environment entry replaces the runner's
  // environment; the environment test puts its own list there.
  Command childWith(const Strings& args) const {
    Command c;
    c.program = child_;
    c.arguments = {child_};
    c.arguments.insert(c.arguments.end(), args.begin(), args.end());
    c.workingDirectory = dir_;
    c.environment = {"SystemRoot=C:\\windows"};
    return c;
  }

  struct Captured {
    Result<int> result;
    std::string output;
  };

  // Runs the command with its standard output going to a file.
  Captured runCapturing(Command command) {
    const std::string out = path("stdout-" + std::to_string(++captures_));
    Result<int> result;
    {
      // The inner block closes this handle before readFile() opens the file, which shares reading
      // alone and would be refused while a handle for writing is open. Null security attributes
      // make the handle not inheritable, so getting it to the child is up to run().
      const File file(::CreateFileW(widePath(out).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      EXPECT_NE(file.get(), INVALID_HANDLE_VALUE);
      command.standardOutput = Stream::fromHandle(file.get());
      result = run(command);
    }
    return {result, readFile(out)};
  }

  // A successful read of zero bytes marks the end of the file. If the file can't be opened, the
  // first read fails and the text stays empty. Appending by length keeps zero bytes.
  static std::string readFile(const std::string& file) {
    const File h(::CreateFileW(widePath(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
  }

  std::string dir_;
  std::string child_;
  int captures_ = 0;
};

TEST_F(ProcessTest, ReportsTheChildsExitCodeWhole) {
  // Exit codes are 32-bit here: nothing is cut to a byte or taken as a
  // signal.
  const std::pair<const char*, DWORD> cases[] = {
      {"0", 0}, {"3", 3}, {"255", 255}, {"256", 256}, {"1000", 1000}, {"3221225477", 0xC0000005},
  };
  for (const auto& [text, code] : cases) {
    const Captured r = runCapturing(childWith({"exit", text}));
    ASSERT_TRUE(r.result.ok()) << text << ": " << r.result.error.message();
    // The value is an int, so 0xC0000005 comes back as -1073741819 and the cast recovers the 32
    // bits. Cut to a byte, 256 would read 0 and 1000 would read 232.
    EXPECT_EQ(static_cast<DWORD>(r.result.value), code) << text;
  }
}

TEST_F(ProcessTest, PassesArgumentsAndProgramNameUnchanged) {
  // Windows hands a process one command line, so the quoting in run() and the splitting in the
  // child must cancel out. Blanks, tabs and the empty argument need quotes. Backslashes count just
  // before a quote: the two in the last entry become four, plus one for the quote itself, and a
  // final backslash is doubled when a closing quote follows.
  const Strings business = {"--workspace", "",        "a b",
                            "业务 参数",   "--",      "\\\"",
                            "tab\there",   "ends\\",  "C:\\dir with space\\",
                            "\"quoted\"",  "a\\\\\"b"};
  Command c = childWith({"args"});
  c.arguments.insert(c.arguments.end(), business.begin(), business.end());
  const Captured r = runCapturing(c);
  ASSERT_TRUE(r.result.ok()) << r.result.error.message();
  std::string expected;
  // The child prints its whole vector, so its own name and the word "args" come first.
  for (const std::string& a : c.arguments) expected += a + '\0';
  EXPECT_EQ(r.output, expected);
}

TEST_F(ProcessTest, StartsInTheWorkingDirectory) {
  // Characters outside ASCII show that the name survives the way to wide text and back.
  const std::string work = path("work space 工作");
  ASSERT_TRUE(::CreateDirectoryW(widePath(work).c_str(), nullptr));
  Command c = childWith({"cwd"});
  c.workingDirectory = work;
  EXPECT_EQ(runCapturing(c).output, work);

  // Empty: the directory of this process.
  wchar_t own[MAX_PATH];
  const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, own);
  c.workingDirectory.clear();
  EXPECT_EQ(runCapturing(c).output, narrowPath(std::wstring_view(own, n)));
}

// Windows requires the block sorted by name without regard to letter case;
// entries of one name keep their order.
TEST_F(ProcessTest, GivesTheEnvironmentSortedByName) {
  Command c = childWith({"env"});
  c.environment = {"Z=1",
                   "b=2",
                   "A=x=y",
                   "Z=again",
                   "UNICODE=业务",
                   "a_=3",
                   "=C:=C:\\w",
                   "SKILL_RUNTIME_ROOT=r",
                   "Skill_Package_Root=p"};
  const Captured r = runCapturing(c);
  ASSERT_TRUE(r.result.ok()) << r.result.error.message();
  // "=" sorts before the letters. "A" precedes "a_" as the shorter of two equal beginnings.
  // "Skill_Package_Root" precedes "SKILL_RUNTIME_ROOT" because P comes before R; an order that
  // minds case would swap them. The two Z entries stay as given.
  const Strings sorted = {
      "=C:=C:\\w",    "A=x=y", "a_=3",   "b=2", "Skill_Package_Root=p", "SKILL_RUNTIME_ROOT=r",
      "UNICODE=业务", "Z=1",   "Z=again"};
  std::string expected;
  for (const std::string& e : sorted) expected += e + '\0';
  // Exactly the block given; Wine appends variables of its own at the
  // child's start (its WINE* paths, SystemDrive, SystemRoot).
  EXPECT_EQ(r.output.substr(0, expected.size()), expected);
  for (std::size_t at = expected.size(); at < r.output.size();) {
    const std::size_t end = r.output.find('\0', at);
    const std::string entry = r.output.substr(at, end - at);
    EXPECT_TRUE(entry.starts_with("WINE") || entry.starts_with("System")) << entry;
    at = end + 1;
  }
}

TEST_F(ProcessTest, HandsOverTheGivenStandardInput) {
  const std::string input = path("input");
  {
    // Closed at the end of the block, since share mode 0 lets nobody else open the file meanwhile.
    // 16 is the text's length without its terminating zero.
    const File f(::CreateFileW(widePath(input).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(f.get(), "from the caller\n", 16, &n, nullptr));
  }
  const File in(::CreateFileW(widePath(input).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(in.get(), INVALID_HANDLE_VALUE);
  Command c = childWith({"cat"});
  c.standardInput = Stream::fromHandle(in.get());
  EXPECT_EQ(runCapturing(c).output, "from the caller\n");
}

// The child is told to write to two streams it doesn't have and must still end with 0. run() is
// called directly because runCapturing() would put a file in place of the absent output.
TEST_F(ProcessTest, AbsentStreamsLeaveTheChildWithout) {
  Command c = childWith({"echo", "out", "err"});
  c.standardInput = Stream::absent();
  c.standardOutput = Stream::absent();
  c.standardError = Stream::absent();
  const Result<int> r = run(c);
  ASSERT_TRUE(r.ok()) << r.error.message();
  EXPECT_EQ(r.value, 0);
}

// Only the beginning is fixed, because the text of a Windows error depends on the system's
// language.
struct StartFailureCase {
  const char* name;
  std::string program;
  std::string workingDirectory;
  std::string prefix;  // the system's reason follows
};

TEST_F(ProcessTest, StartFailuresCarryTheSystemsReason) {
  {
    // Must be closed before the start is tried: an open handle with share mode 0 would make the
    // start fail for that reason and not for the content.
    const File f(::CreateFileW(widePath(path("plain.exe")).c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(f.get(), "not a program\n", 14, &n, nullptr));
  }
  const StartFailureCase cases[] = {
      {"missing program", path("missing.exe"), dir_, "exec " + path("missing.exe") + ": "},
      {"not a program", path("plain.exe"), dir_, "exec " + path("plain.exe") + ": "},
      {"a directory", dir_, dir_, "exec " + dir_ + ": "},
      {"missing working directory", child_, path("gone"), "chdir " + path("gone") + ": "},
  };
  for (const StartFailureCase& c : cases) {
    Command command = childWith({"exit", "0"});
    command.program = c.program;
    command.workingDirectory = c.workingDirectory;
    const Result<int> r = run(command);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_TRUE(r.error.message().starts_with(c.prefix)) << c.name << ": " << r.error.message();
    EXPECT_GT(r.error.message().size(), c.prefix.size()) << c.name;
  }
}

// The file is closed on return, so a script can be started right away. Text is written as given;
// callers supply the "\r\n" themselves.
void writeText(const std::string& file, const std::string& text) {
  const File f(::CreateFileW(widePath(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD n = 0;
  ::WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

bool exists(const std::string& file) {
  return ::GetFileAttributesW(widePath(file).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The batch file hands its arguments on with %*: the reporting child must
// read back exactly the arguments given, and no argument may make cmd.exe
// run anything. (No "%" here: Wine's cmd expands the text that %* hands on
// once more, which Windows' cmd does not; that cmd.exe's command line
// expands no variable is shown by the command-line rules' own tests.)
TEST_F(ProcessTest, BatchFileArgumentsRoundTripAndRunNothing) {
  // The entries with "echo" would leave a marker file if their "&" took effect. In the fourth, the
  // child's splitting rules read the backslash and quote as a literal quote, while cmd.exe ignores
  // the backslash and sees a quote that opens or closes. The others hold characters with a meaning
  // to cmd.exe, or an empty or blank-holding argument.
  const Strings business = {"\"&echo INJECTED>pwned1.txt&rem ",
                            "&echo INJECTED>pwned2.txt",
                            "a\"&echo INJECTED>pwned3.txt&\"b",
                            "x\\\"&echo INJECTED>pwned4.txt",
                            "|",
                            "<in",
                            "^",
                            "(x)",
                            "!PATH!",
                            "",
                            "a b",
                            "trail\\",
                            "say \"hi\"",
                            ",;=",
                            "业务"};
  // Letter case doesn't matter in an extension, and Windows drops a trailing dot and space from a
  // name, so all three are batch files and need the quoting for cmd.exe.
  for (const char* name : {"run.cmd", "RUN.BAT", "run.cmd. "}) {
    const std::string script = path(name);
    // "@" keeps cmd.exe from echoing the line into the captured output.
    writeText(script, "@\"" + child_ + "\" args %*\r\n");
    Command c = childWith({});
    c.program = script;
    c.arguments = {script};
    c.arguments.insert(c.arguments.end(), business.begin(), business.end());
    const Captured r = runCapturing(c);
    ASSERT_TRUE(r.result.ok()) << name << ": " << r.result.error.message();
    EXPECT_EQ(r.result.value, 0) << name;
    // child_ and "args" come from the script's own line. %* starts after the script's name, so
    // that name doesn't appear.
    std::string expected = child_ + '\0' + "args" + '\0';
    for (const std::string& a : business) expected += a + '\0';
    EXPECT_EQ(r.output, expected) << name;
    // The names have no directory, so a marker would land in the working directory, which is dir_.
    for (const char* pwned : {"pwned1.txt", "pwned2.txt", "pwned3.txt", "pwned4.txt"}) {
      EXPECT_FALSE(exists(path(pwned))) << name << ": " << pwned;
    }
    ::DeleteFileW(widePath(script).c_str());
  }
}

TEST_F(ProcessTest, RefusesWhatCantReachABatchFile) {
  const std::string script = path("run.cmd");
  writeText(script, "@echo started>started.txt\r\n");
  Command c = childWith({});
  c.program = script;
  // Counting starts at the script as 0, so the text with the line break is argument 2 in the
  // message. The missing started.txt shows that the refusal came before the script ran.
  c.arguments = {script, "fine", "two\nlines"};
  const Result<int> r = run(c);
  EXPECT_EQ(r.error.message(), "exec " + script +
                                   ": argument 2 can't be given to a batch file through cmd.exe: "
                                   "it holds a line break");
  EXPECT_FALSE(exists(path("started.txt")));
}

TEST_F(ProcessTest, LongPaths) {
  // A program below a directory deeper than the classic limit starts, or
  // the answer says what stood in the way (Wine starts none; only real
  // Windows shows the start).
  std::string deep = dir_;
  // A level adds 41 characters, so from a start of 60 the sixth reaches 306. The prefix lifts the
  // length limit for these setup calls; run() gets the path without it.
  while (deep.size() < 300) {
    deep += "\\" + std::string(40, 'd');
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + widePath(deep)).c_str(), nullptr)) << deep;
  }
  const std::string program = deep + "\\child.exe";
  ASSERT_TRUE(
      ::CopyFileW(widePath(child_).c_str(), (L"\\\\?\\" + widePath(program)).c_str(), FALSE));
  Command c = childWith({"exit", "7"});
  c.program = program;
  const Result<int> started = run(c);
  if (started.ok()) {
    EXPECT_EQ(started.value, 7);
  } else {
    EXPECT_TRUE(started.error.message().starts_with("exec " + program + ": "));
    EXPECT_TRUE(
        started.error.message().ends_with(" (the program's path is 260 characters or longer)"))
        << started.error.message();
  }

  // A working directory the system can't take is answered as such.
  c = childWith({"exit", "0"});
  // At 300 characters or more, `deep` is beyond the limit named in the expected message.
  c.workingDirectory = deep;
  EXPECT_EQ(run(c).error.message(),
            "chdir " + deep + ": a working directory must be shorter than 259 characters");
}

// Needs neither directory nor child, hence no fixture.
TEST(ProcessSignals, NotForwardedOnWindows) {
  GTEST_SKIP() << "Windows can't deliver interrupt or terminate to another process; Ctrl+C "
                  "reaches the whole console, and the launcher only keeps it from ending itself";
}

}  // namespace
}  // namespace sl::process

#endif  // _WIN32
