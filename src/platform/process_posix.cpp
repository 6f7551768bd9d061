#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error_posix.h"
#include "platform/process.h"

// The watching below relies on this process having a single thread: the
// mask that keeps SIGINT and SIGTERM from ending it is the calling thread's.

namespace sl::process {
namespace {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A pipe whose ends are closed on exec: the child reports a failed start
// through it, and a successful exec closes it without a word.
Error openReportPipe(Descriptor& readEnd, Descriptor& writeEnd) {
  int fds[2];
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error::make("pipe: " + posix::errnoText(errno));
#else
  // No pipe2 here. No other thread can fork between the two calls.
  if (::pipe(fds) != 0) return Error::make("pipe: " + posix::errnoText(errno));
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  // With a standard stream closed the pipe could land at 0, 1 or 2, where
  // the child's streams go; keep it above them.
  for (int& fd : fds) {
    if (fd < 3) {
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      const int err = errno;
      ::close(fd);
      fd = moved;
      if (moved < 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        return Error::make("pipe: " + posix::errnoText(err));
      }
    }
  }
  readEnd.adopt(fds[0]);
  writeEnd.adopt(fds[1]);
  return {};
}

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGCHLD);
  return set;
}

// Takes `sig` when it is pending, without waiting. Portable where
// sigtimedwait is missing: a pending signal makes sigwait return at once.
bool takeIfPending(int sig) {
  sigset_t pending;
  if (sigpending(&pending) != 0 || sigismember(&pending, sig) != 1) return false;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  int taken = 0;
  return sigwait(&one, &taken) == 0;
}

// Waits a short while for one of the watched signals and returns its number,
// or 0 when none came.
int nextWatchedSignal(const sigset_t& watched) {
#if defined(__APPLE__)
  // No sigtimedwait: look at what is pending and otherwise sleep a little.
  (void)watched;
  if (takeIfPending(SIGINT)) return SIGINT;
  if (takeIfPending(SIGTERM)) return SIGTERM;
  if (takeIfPending(SIGCHLD)) return SIGCHLD;
  const timespec pause{0, 10 * 1000 * 1000};
  ::nanosleep(&pause, nullptr);
  return 0;
#else
  // The end of the child raises SIGCHLD, which is blocked since before the
  // fork, so an end that comes just before this call is still pending here.
  // The timeout is only a safety net.
  const timespec tick{1, 0};
  const int sig = ::sigtimedwait(&watched, nullptr, &tick);
  return sig > 0 ? sig : 0;
#endif
}

// The signal state of this process while a child is watched: SIGINT,
// SIGTERM and SIGCHLD blocked (taken by the wait loop instead), and SIGCHLD
// at its default action (an ignored SIGCHLD would let the system reap the
// child and lose its exit status). The destructor puts back what the
// process was given; the child puts it back for itself before exec.
class SignalWatch {
 public:
  SignalWatch() {
    const sigset_t watched = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &watched, &givenMask_);
    sigaction(SIGCHLD, nullptr, &givenChildAction_);
    if (givenChildAction_.sa_handler == SIG_IGN || (givenChildAction_.sa_flags & SA_NOCLDWAIT)) {
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      sigemptyset(&standard.sa_mask);
      sigaction(SIGCHLD, &standard, nullptr);
      childActionChanged_ = true;
    }
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  ~SignalWatch() {
    if (childWaited_) {
      // What came after the child's end was meant for the child; once
      // unblocked it would hit this process with its default effect.
      for (int sig : {SIGINT, SIGTERM, SIGCHLD}) {
        if (sigismember(&givenMask_, sig) != 1) {
          while (takeIfPending(sig)) {
          }
        }
      }
    }
    if (childActionChanged_) sigaction(SIGCHLD, &givenChildAction_, nullptr);
    pthread_sigmask(SIG_SETMASK, &givenMask_, nullptr);
  }

  void markChildWaited() { childWaited_ = true; }

  // For the child, between fork and exec: async-signal-safe calls only.
  // Dispositions need no care besides SIGCHLD's: this process changes no
  // other, and exec resets handlers.
  void restoreInChild() const {
    if (childActionChanged_) sigaction(SIGCHLD, &givenChildAction_, nullptr);
    sigprocmask(SIG_SETMASK, &givenMask_, nullptr);
  }

 private:
  sigset_t givenMask_;
  struct sigaction givenChildAction_ {};
  bool childActionChanged_ = false;
  bool childWaited_ = false;
};

// What the child reports through the pipe when it can't exec.
enum class Step : int { kStreams = 1, kChdir = 2, kExec = 3 };
struct StartFailure {
  Step step;
  int error;
};

[[noreturn]] void failInChild(int reportFd, Step step) {
  const StartFailure failure{step, errno};
  // One write of a few bytes into an empty pipe can't be short.
  [[maybe_unused]] const ssize_t n = ::write(reportFd, &failure, sizeof failure);
  ::_exit(127);
}

// Puts the wanted streams at 0, 1 and 2 in the child. Streams that sit at
// another of these places are first moved out of the way so that no dup2
// overwrites a stream still to be placed.
void placeStreams(int reportFd, int (&wanted)[3]) {
  for (int target = 0; target < 3; ++target) {
    int& fd = wanted[target];
    if (fd >= 0 && fd < 3 && fd != target) {
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (moved < 0) failInChild(reportFd, Step::kStreams);
      fd = moved;
    }
  }
  for (int target = 0; target < 3; ++target) {
    const int fd = wanted[target];
    if (fd < 0) continue;
    if (fd == target) {
      // Handed over as it is, also when this process marked it
      // close-on-exec. A stream this process was started without stays
      // closed, hence no check.
      ::fcntl(fd, F_SETFD, 0);
    } else if (::dup2(fd, target) < 0) {
      failInChild(reportFd, Step::kStreams);
    }
  }
}

int handleOf(const Stream& stream) {
  return stream.present() ? stream.handle() : -1;
}

std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

int exitCodeOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1;
}

// Waits for the child's end while sending each SIGINT and SIGTERM this
// process receives on to it. waitpid stays the only judge of the end, so no
// exit status is lost whatever happens to the signals.
int waitForwarding(pid_t child) {
  const sigset_t watched = watchedSignals();
  for (;;) {
    int waitStatus = 0;
    const pid_t ended = ::waitpid(child, &waitStatus, WNOHANG);
    if (ended == child) return exitCodeOf(waitStatus);
    if (ended < 0 && errno != EINTR) return 1;
    const int sig = nextWatchedSignal(watched);
    // Not yet reaped, so the pid is still the child's. A failed send changes
    // nothing: the wait goes on.
    if (sig == SIGINT || sig == SIGTERM) ::kill(child, sig);
  }
}

// Reaps a child that failed before exec; it exits at once.
void reap(pid_t child) {
  int waitStatus = 0;
  while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
}

Error describe(const StartFailure& failure, const Command& command) {
  switch (failure.step) {
    case Step::kChdir:
      return posix::pathError("chdir", command.workingDirectory, failure.error);
    case Step::kExec:
      return posix::pathError("exec", command.program, failure.error);
    case Step::kStreams:
      break;
  }
  return Error::make("dup2: " + posix::errnoText(failure.error));
}

}  // namespace

Result<int> run(const Command& command) {
  // Everything the child needs is prepared before the fork: after it only
  // async-signal-safe calls are allowed.
  const std::vector<char*> argv = pointersTo(command.arguments);
  const std::vector<char*> envp = pointersTo(command.environment);
  int streams[3] = {handleOf(command.standardInput), handleOf(command.standardOutput),
                    handleOf(command.standardError)};

  Descriptor reportRead;
  Descriptor reportWrite;
  if (Error e = openReportPipe(reportRead, reportWrite)) return {1, e};

  // Blocked before the fork: a signal or the child's end that comes at any
  // moment from here on waits for the loop below instead of being lost.
  SignalWatch watch;
  const pid_t child = ::fork();
  if (child < 0) return {1, posix::pathError("fork", command.program, errno)};
  if (child == 0) {
    watch.restoreInChild();
    placeStreams(reportWrite.get(), streams);
    if (!command.workingDirectory.empty() && ::chdir(command.workingDirectory.c_str()) != 0) {
      failInChild(reportWrite.get(), Step::kChdir);
    }
    ::execve(command.program.c_str(), argv.data(), envp.data());
    failInChild(reportWrite.get(), Step::kExec);
  }

  reportWrite.reset();
  StartFailure failure{};
  ssize_t n;
  do {
    n = ::read(reportRead.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    reap(child);
    return {1, describe(failure, command)};
  }
  // End of file: the exec went through (or the child died before it, which
  // the wait reports like any other end).

  const int code = waitForwarding(child);
  watch.markChildWaited();
  return {code, {}};
}

}  // namespace sl::process
