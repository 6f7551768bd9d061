#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor_posix.h"
#include "platform/os_error_posix.h"
#include "platform/process.h"

// The watching below relies on this process having a single thread: the
// mask that keeps SIGINT and SIGTERM from ending it is the calling thread's.

namespace sl::process {
namespace {

using Descriptor = posix::UniqueFd;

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
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return {};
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

// Takes one of the watched signals if one is pending, or waits for one up to
// `timeout` (none: no waiting). The result's si_signo is 0 when none came.
siginfo_t nextWatchedSignal(const sigset_t& watched, const timespec* timeout) {
  siginfo_t info{};
#if defined(__APPLE__)
  // No sigtimedwait, so no siginfo either: look at what is pending and
  // otherwise sleep a little. A signal taken here counts as sent by kill().
  for (int sig : {SIGINT, SIGTERM, SIGCHLD}) {
    if (sigismember(&watched, sig) == 1 && takeIfPending(sig)) {
      info.si_signo = sig;
      info.si_code = SI_USER;
      return info;
    }
  }
  if (timeout != nullptr) {
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  return info;
#else
  const timespec none{0, 0};
  if (::sigtimedwait(&watched, &info, timeout != nullptr ? timeout : &none) <= 0) {
    info.si_signo = 0;
  }
  return info;
#endif
}

// The signal state of this process while a child is watched: SIGCHLD and
// those of SIGINT and SIGTERM that were not given as ignored are blocked
// (taken by the wait loop instead), and SIGCHLD is at its default action (an
// ignored SIGCHLD would let the system reap the child and lose its exit
// status). A signal given as ignored stays ignored and is never passed on:
// whoever started this process asked for it to be left alone. The
// destructor puts back what the process was given; the child puts it back
// for itself before exec.
class SignalWatch {
 public:
  SignalWatch() {
    sigemptyset(&watched_);
    sigaddset(&watched_, SIGCHLD);
    for (int sig : {SIGINT, SIGTERM}) {
      struct sigaction given {};
      if (sigaction(sig, nullptr, &given) == 0 && given.sa_handler != SIG_IGN) {
        sigaddset(&watched_, sig);
      }
    }
    pthread_sigmask(SIG_BLOCK, &watched_, &givenMask_);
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
        if (sigismember(&watched_, sig) == 1 && sigismember(&givenMask_, sig) != 1) {
          while (takeIfPending(sig)) {
          }
        }
      }
    }
    if (childActionChanged_) sigaction(SIGCHLD, &givenChildAction_, nullptr);
    pthread_sigmask(SIG_SETMASK, &givenMask_, nullptr);
  }

  const sigset_t& watched() const { return watched_; }
  void markChildWaited() { childWaited_ = true; }

  // For the child, between fork and exec: async-signal-safe calls only.
  // Dispositions need no care besides SIGCHLD's: this process changes no
  // other, and exec resets handlers.
  void restoreInChild() const {
    if (childActionChanged_) sigaction(SIGCHLD, &givenChildAction_, nullptr);
    sigprocmask(SIG_SETMASK, &givenMask_, nullptr);
  }

 private:
  sigset_t watched_;
  sigset_t givenMask_;
  struct sigaction givenChildAction_ {};
  bool childActionChanged_ = false;
  bool childWaited_ = false;
};

// Tells whether a signal this process took was sent to its whole process
// group (by the terminal, killpg or kill(-pgid)) rather than to this process
// alone. siginfo can't tell: a kill() of this pid and of the group both read
// SI_USER with the sender's pid. So a second process of the group, the
// witness, sits with the watched signals blocked and does nothing: a signal
// sent to the group stays pending there, one sent to this pid never reaches
// it. Linux signals a group's members newest first, all before the sender's
// call returns, so the witness (younger than this process) holds a group
// signal by the time this process can take its own copy.
//
// The witness reads one byte at a time from a pipe: the number of a signal
// to take from its pending set, answered with one byte once done. The end
// of the pipe (this process done or dead) ends it.
class GroupWitness {
 public:
  enum class Seen { kGroup, kThisProcess, kUnknown };

  GroupWitness() = default;
  GroupWitness(const GroupWitness&) = delete;
  GroupWitness& operator=(const GroupWitness&) = delete;
  ~GroupWitness() {
    if (pid_ <= 0) return;
    // Ended without waiting for it to be scheduled: the end of the run
    // waits for nothing but the child. Reaped here when it is already gone,
    // otherwise by whoever inherits it once this process exits.
    ::kill(pid_, SIGKILL);
    command_.reset();
    int waitStatus = 0;
    ::waitpid(pid_, &waitStatus, WNOHANG);
  }

#if defined(__linux__)
  // Forks the witness. Called with the watched signals blocked, before any
  // descriptor the child's start relies on is opened. Without a witness
  // every answer is kUnknown.
  void start() {
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) return;
    if (::pipe2(answers, O_CLOEXEC) != 0) {
      ::close(commands[0]);
      ::close(commands[1]);
      return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(commands[1]);
      ::close(answers[0]);
      serve(commands[0], answers[1]);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    command_.reset(commands[1]);
    answer_.reset(answers[0]);
    if (pid < 0) {
      command_.reset();
      answer_.reset();
      return;
    }
    pid_ = pid;
    char path[32] = "/proc/";
    char* end = path + 6;
    writeDecimal(end, pid);
    std::memcpy(end, "/status", 8);
    std::memcpy(statusPath_, path, sizeof path);
  }

  Seen took(int sig) {
    if (pid_ <= 0) return Seen::kUnknown;
    const int fd = ::open(statusPath_, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Seen::kUnknown;
    char text[4096];
    ssize_t n;
    do {
      n = ::read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return Seen::kUnknown;
    text[n] = '\0';
    const char* line = std::strstr(text, "\nShdPnd:");
    if (line == nullptr) return Seen::kUnknown;
    const unsigned long long pending = std::strtoull(line + 8, nullptr, 16);
    if (((pending >> (sig - 1)) & 1) == 0) return Seen::kThisProcess;
    // Taken from the witness so that the next one can be told apart. The
    // witness has nothing else to do; a witness stopped or gone makes every
    // later answer unknown rather than hold up the wait.
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (::write(command_.get(), &byte, 1) != 1) return forget();
    pollfd ready{answer_.get(), POLLIN, 0};
    unsigned char done = 0;
    if (::poll(&ready, 1, 1000) != 1 || ::read(answer_.get(), &done, 1) != 1) return forget();
    return Seen::kGroup;
  }

 private:
  static void writeDecimal(char*& at, pid_t value) {
    char digits[16];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) *at++ = digits[--count];
  }

  [[noreturn]] static void serve(int commands, int answers) {
    // It holds none of the caller's streams, so a reader of this process's
    // output sees its end when this process and the child are gone.
    for (int fd = 0; fd < 3; ++fd) ::close(fd);
    for (;;) {
      unsigned char sig = 0;
      const ssize_t n = ::read(commands, &sig, 1);
      if (n == 0 || (n < 0 && errno != EINTR)) ::_exit(0);
      if (n != 1) continue;
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      const timespec none{0, 0};
      ::sigtimedwait(&one, nullptr, &none);
      [[maybe_unused]] const ssize_t written = ::write(answers, &sig, 1);
    }
  }

  Seen forget() {
    command_.reset();
    answer_.reset();
    ::kill(pid_, SIGKILL);
    int waitStatus = 0;
    while (::waitpid(pid_, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return Seen::kUnknown;
  }

  char statusPath_[32] = {};
#else
  // Elsewhere no other process's pending signals can be read.
  void start() {}
  Seen took(int) {
    return Seen::kUnknown;
  }
#endif

  pid_t pid_ = -1;
  Descriptor command_;
  Descriptor answer_;
};

// Passes a taken SIGINT or SIGTERM on to the child unless the child got the
// same sending already. It did when the signal went to this process's group
// and the child is still in it: the terminal's interrupt reaches the whole
// foreground group, and so do killpg and kill(-pgid). The witness answers
// for the group; without one, a signal the kernel generated (SI_KERNEL: the
// terminal's) is taken as the group's and one sent with kill() as this
// process's own, so a killpg then reaches the child twice.
void passOn(pid_t child, pid_t ownGroup, const siginfo_t& info, GroupWitness& witness) {
  const int sig = info.si_signo;
  const GroupWitness::Seen seen = witness.took(sig);
  bool childHasIt = seen == GroupWitness::Seen::kGroup;
#if defined(SI_KERNEL)
  if (seen == GroupWitness::Seen::kUnknown) childHasIt = info.si_code == SI_KERNEL;
#endif
  // A child that moved to a group of its own was passed over by a group
  // signal. (Still unreaped, so the pid is the child's.)
  if (childHasIt && ::getpgid(child) != ownGroup) childHasIt = false;
  if (!childHasIt) ::kill(child, sig);
}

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

// What the wait loops share: the child, this process's group and the
// witness of group signals.
struct Watcher {
  const sigset_t& watched;
  pid_t child;
  pid_t ownGroup;
  GroupWitness& witness;

  // Takes one watched signal (waiting up to `timeout`) and passes SIGINT
  // and SIGTERM on. A failed send changes nothing: the wait goes on.
  void takeSignal(const timespec* timeout) {
    const siginfo_t info = nextWatchedSignal(watched, timeout);
    if (info.si_signo == SIGINT || info.si_signo == SIGTERM) passOn(child, ownGroup, info, witness);
  }
};

// Waits for the child's end while passing each SIGINT and SIGTERM on.
// waitpid stays the only judge of the end, so no exit status is lost
// whatever happens to the signals.
int waitForwarding(Watcher& watcher) {
  // The end of the child raises SIGCHLD, which is blocked since before the
  // fork, so an end that comes just before the wait is still pending there.
  // The timeout is only a safety net.
  const timespec tick{1, 0};
  for (;;) {
    int waitStatus = 0;
    const pid_t ended = ::waitpid(watcher.child, &waitStatus, WNOHANG);
    if (ended == watcher.child) return exitCodeOf(waitStatus);
    if (ended < 0 && errno != EINTR) return 1;
    watcher.takeSignal(&tick);
  }
}

// Waits for the child's start report: a StartFailure when it could not
// exec, the end of the pipe when the exec went through (or the child died
// before it, which the wait then reports like any other end). Signals act
// meanwhile: the pipe is looked at in short turns with the signals between,
// as no call waits on both. An exec that goes through ends the turn at once.
bool startFailed(int reportFd, Watcher& watcher, StartFailure& failure) {
  for (;;) {
    pollfd ready{reportFd, POLLIN, 0};
    const int r = ::poll(&ready, 1, 10);
    if (r > 0 || (r < 0 && errno != EINTR)) break;
    watcher.takeSignal(nullptr);
  }
  ssize_t n;
  do {
    n = ::read(reportFd, &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof failure);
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

  // Blocked before any fork: a signal or the child's end that comes at any
  // moment from here on waits for the loops below instead of being lost.
  SignalWatch watch;
  // Started before the report pipe exists, so that it holds no end of it.
  GroupWitness witness;
  witness.start();

  Descriptor reportRead;
  Descriptor reportWrite;
  if (Error e = openReportPipe(reportRead, reportWrite)) return {1, e};

  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return {1, posix::pathError("fork", command.program, errno)};
  if (child == 0) {
#if defined(__linux__)
    // The child never outlives this process, however it ends (SIGKILL,
    // SIGHUP, SIGQUIT included). A parent that died before the request
    // counts as well: the child then has another parent already.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    watch.restoreInChild();
    placeStreams(reportWrite.get(), streams);
    if (!command.workingDirectory.empty() && ::chdir(command.workingDirectory.c_str()) != 0) {
      failInChild(reportWrite.get(), Step::kChdir);
    }
    ::execve(command.program.c_str(), argv.data(), envp.data());
    failInChild(reportWrite.get(), Step::kExec);
  }

  reportWrite.reset();
  Watcher watcher{watch.watched(), child, ::getpgrp(), witness};
  StartFailure failure{};
  if (startFailed(reportRead.get(), watcher, failure)) {
    reap(child);
    return {1, describe(failure, command)};
  }

  const int code = waitForwarding(watcher);
  watch.markChildWaited();
  return {code, {}};
}

}  // namespace sl::process
