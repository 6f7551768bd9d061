// checkRuntime where the caller may not look, and where the tree changes
// while the check runs. Linux only: the cases drop root's rights in a
// forked child and hook the open of a file with fanotify.
#if !defined(__linux__)
#include <gtest/gtest.h>

TEST(CheckRuntimeHostile, NeedsLinux) {
  GTEST_SKIP() << "access refusal through POSIX modes in a forked, unprivileged child and "
                  "fanotify open hooks exist only on Linux";
}
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "check_fixture.h"
#include "common/nobody.h"

namespace sl {
namespace {

using test::CheckRuntimeTest;
using test::Item;
using test::itemsOf;
using test::kEntry;

// What an unprivileged run of checkRuntime answered.
struct Answer {
  int code = -1;
  std::string status;
  std::string message;
};

class AccessRefusedTest : public CheckRuntimeTest {
 protected:
  // Runs the check in a child that has given up root (when it had it), so
  // that permission bits are honoured; the answer comes back through a pipe.
  Answer checkAsNobody() const {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      if (::geteuid() == 0) {
        if (!test::becomeNobody()) ::_exit(2);
      }
      const Outcome out = check();
      const std::string text = std::to_string(out.code) + '\0' +
                               std::string(statusName(out.response.status)) + '\0' +
                               out.response.message;
      const bool written =
          ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::_exit(written ? 0 : 3);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    Answer a;
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return a;
    const std::size_t first = text.find('\0');
    const std::size_t second = text.find('\0', first + 1);
    if (second == std::string::npos) return a;
    a.code = std::stoi(text.substr(0, first));
    a.status = text.substr(first + 1, second - first - 1);
    a.message = text.substr(second + 1);
    return a;
  }

  void SetUp() override {
    writeRuntime();
    ASSERT_EQ(::chmod(tree_.root().c_str(), 0755), 0);
  }
};

struct RefusedCase {
  const char* name;
  std::string chmodPath;  // relative to the tree
  mode_t mode;
  int code;
  std::string message;
};

TEST_F(AccessRefusedTest, AnswersRuntimeUnreadable) {
  if (checkAsNobody().code != 0) {
    GTEST_SKIP() << "an unprivileged user cannot reach the temporary directory " << tree_.root();
  }
  const std::vector<RefusedCase> table = {
      {"runtime directory out of reach", "", 0700, 23, "无法读取所给运行时目录"},
      {"runtime directory unreadable", "rt", 0, 23, "无法检查运行目录文件类型"},
      {"subdirectory unreadable", "rt/assets", 0, 23, "无法检查运行目录文件类型"},
      {"subdirectory listable but not searchable", "rt/assets", 0644, 23,
       "无法检查运行目录文件类型"},
      {"manifest unreadable", "rt/runtime-package.json", 0, 23, "无法读取运行时包清单"},
      // Listed files are only looked at, never opened.
      {"listed file unreadable", "rt/assets/data.json", 0, 0, ""},
  };
  for (const RefusedCase& c : table) {
    SCOPED_TRACE(c.name);
    const std::string path = tree_.path(c.chmodPath);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const Answer a = checkAsNobody();
    ASSERT_EQ(::chmod(path.c_str(), before.st_mode & 07777), 0);
    EXPECT_EQ(a.code, c.code) << a.message;
    if (c.code != 0) {
      EXPECT_EQ(a.status, "runtime_unreadable");
      EXPECT_EQ(a.message, c.message);
    }
  }
}

// Runs an action when a file is opened, before the open returns, so a test
// can change the tree at a known point of the check: the manifest is opened
// after the entry-type walk and before the listed files and the second walk.
class OpenHook {
 public:
  static std::unique_ptr<OpenHook> install(const std::string& path, std::function<void()> action) {
    const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fd < 0) return nullptr;
    if (::fanotify_mark(fd, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::unique_ptr<OpenHook>(new OpenHook(fd, std::move(action)));
  }
  ~OpenHook() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  OpenHook(const OpenHook&) = delete;
  OpenHook& operator=(const OpenHook&) = delete;

  int calls() const { return calls_; }

 private:
  OpenHook(int fd, std::function<void()> action)
      : fd_(fd), action_(std::move(action)), thread_([this] { loop(); }) {}

  void loop() {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if (event->fd < 0) continue;
        if (calls_++ == 0) action_();
        fanotify_response response{event->fd, FAN_ALLOW};
        [[maybe_unused]] const ssize_t w = ::write(fd_, &response, sizeof response);
        ::close(event->fd);
      }
    }
  }

  int fd_;
  std::function<void()> action_;
  std::atomic<bool> stop_{false};
  std::atomic<int> calls_{0};
  std::thread thread_;
};

class ChangingTreeTest : public CheckRuntimeTest {
 protected:
  ChangingTreeTest() : CheckRuntimeTest(/*inMemory=*/true) {}

  Outcome checkChangingAtManifestOpen(std::function<void()> change) {
    auto hook = OpenHook::install(tree_.path("rt/runtime-package.json"), std::move(change));
    if (hook == nullptr) {
      skipReason_ = "fanotify permission events are not available (" +
                    std::string(std::strerror(errno)) + ")";
      return {};
    }
    Outcome out = check();
    EXPECT_EQ(hook->calls(), 1);
    return out;
  }

  std::string skipReason_;
};

TEST_F(ChangingTreeTest, LinkMetOnlyByTheSecondWalk) {
  writeRuntime();
  tree_.file("rt/assets/data.json", "{}{}");  // wrong size: an item before the finish
  tree_.file("rt/bin/old.dll", "");           // undeclared, found before the link
  const Outcome out = checkChangingAtManifestOpen([&] { tree_.symlink("rt/zz/late", "/"); });
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  expectFailure(out, 22, "manifest_invalid", "运行目录不能包含链接或特殊文件：zz/late");
  EXPECT_EQ(itemsOf(out.response),
            (std::vector<Item>{{"file_size", "assets/data.json", "文件大小与本次包清单不符"}}));
}

// The second walk fails (descriptors run out in it: the tree grows 40
// levels deeper when the manifest is opened, and from then on only a few
// more descriptors may be opened), after it has found an undeclared file.
TEST_F(ChangingTreeTest, SecondWalkFailure) {
#if defined(__SANITIZE_ADDRESS__)
#define SL_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SL_SANITIZED_BUILD 1
#endif
#endif
#if defined(SL_SANITIZED_BUILD)
  // The sanitizers' runtime tests memory through a pipe of its own: with no
  // descriptor left it takes sound memory for bad and reports a fault that
  // is not there.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  writeRuntime();
  tree_.file("rt/bin/old.dll", "");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const Outcome out = checkChangingAtManifestOpen([&] {
    tree_.deepChain("rt/zz", 40);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    struct rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree) + 6;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  });
  ::setrlimit(RLIMIT_NOFILE, &saved);
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  expectFailure(out, 23, "runtime_unreadable", "无法枚举运行时完整文件集合");
  EXPECT_TRUE(itemsOf(out.response).empty());
}

TEST_F(ChangingTreeTest, ListedFilesAreJudgedWhenLookedAt) {
  writeRuntime();
  const Outcome out = checkChangingAtManifestOpen([&] {
    tree_.remove("rt/assets/data.json");
    tree_.file("rt/bin/new.so", "");
  });
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  expectPrepare(out,
                {{"required_file", "assets/data.json", "缺少必需文件，请准备完整包"},
                 {"unexpected_file", "bin/new.so",
                  "受管运行资源目录中发现未声明的旧文件，请将正确完整运行包准备到新的干净运行目录，"
                  "不清空已安装 Skill"}});
}

}  // namespace
}  // namespace sl
#endif  // __linux__
