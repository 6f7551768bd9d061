#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/process_start_posix.h"

#if defined(__linux__) && !defined(SL_POSIX_PORTABLE)
#include <sys/prctl.h>
#define SL_PARENT_DEATH_SIGNAL 1
#endif
#if defined(SL_START_SHARING_MEMORY)
#include <sched.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_wait_posix.h"
#include "platform/descriptor_posix.h"
#include "platform/guardian_posix.h"
#include "platform/os_error_posix.h"
#include "platform/pipe_posix.h"
#include "platform/process.h"

// The watching below relies on this process having a single thread: the
// mask that keeps SIGINT and SIGTERM from ending it is the calling thread's.

namespace sl::process {

#if !defined(__APPLE__)
// Here a blocked SIGCHLD stays pending like the other watched signals, so
// one sigwait waits for all of them.
ChildWait::ChildWait(const sigset_t& watched) : watched_(watched) {}

void ChildWait::watch(pid_t) {}

ChildWait::Wake ChildWait::next() {
  Wake wake;
  int sig = 0;
  if (::sigwait(&watched_, &sig) != 0) return wake;
  if (sig == SIGINT) wake.interrupts = 1;
  if (sig == SIGTERM) wake.terminates = 1;
  return wake;
}
#endif

namespace {

using Descriptor = posix::UniqueFd;

// The signals watched while a child runs: SIGCHLD, and those of SIGINT and
// SIGTERM that were not given as ignored. A signal given as ignored stays
// ignored and is never passed on: whoever started this process asked for
// it to be left alone.
sigset_t watchedSignals() {
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction given {};
    if (sigaction(sig, nullptr, &given) == 0 && given.sa_handler != SIG_IGN) {
      sigaddset(&watched, sig);
    }
  }
  return watched;
}

// Takes `sig` when it is pending, without waiting: a pending signal makes
// sigwait return at once.
bool takeIfPending(int sig) {
  sigset_t pending;
  if (sigpending(&pending) != 0 || sigismember(&pending, sig) != 1) return false;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  int taken = 0;
  return sigwait(&one, &taken) == 0;
}

// The signal state of this process while a child is watched: the watched
// signals are blocked (the wait takes them instead), and so is SIGPIPE (a
// guardian gone makes a write to it fail rather than end this process).
// SIGCHLD is at its default action: an ignored SIGCHLD would let the
// system reap the child and lose its exit status. The destructor puts back
// what the process was given; the child puts it back for itself before
// exec.
class SignalWatch {
 public:
  explicit SignalWatch(const sigset_t& watched) : watched_(watched) {
    sigset_t blocked = watched_;
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, &givenMask_);
    sigaction(SIGPIPE, nullptr, &givenPipeAction_);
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
      // What came after the child's end was meant for the child (and on
      // macOS the copies of what was passed on wait here as well); once
      // unblocked it would hit this process with its default effect.
      for (int sig : {SIGINT, SIGTERM, SIGCHLD}) {
        if (sigismember(&watched_, sig) == 1 && sigismember(&givenMask_, sig) != 1) {
          while (takeIfPending(sig)) {
          }
        }
      }
    }
    // Only a write to a guardian gone raises it here.
    if (sigismember(&givenMask_, SIGPIPE) != 1) takeIfPending(SIGPIPE);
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

  // For the child whose write to a guardian gone raised SIGPIPE: the
  // pending signal is dropped (ignoring a pending signal discards it), so
  // that the given mask can't let it end the child.
  void dropPipeSignalInChild() const {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGPIPE, &givenPipeAction_, nullptr);
  }

 private:
  sigset_t watched_;
  sigset_t givenMask_;
  struct sigaction givenChildAction_ {};
  struct sigaction givenPipeAction_ {};
  bool childActionChanged_ = false;
  bool childWaited_ = false;
};

// Passes a SIGINT or SIGTERM sent to this process on to the child unless
// the child got the same sending already. It did when the signal went to
// this process's group and the child is still in it: the terminal's
// interrupt reaches the whole foreground group, and so do killpg and
// kill(-pgid). The guardian answers for the group; without one the signal
// is passed on.
void passOn(pid_t child, pid_t ownGroup, int sig, Guardian& guardian) {
  bool childHasIt = guardian.took(sig) == Guardian::Seen::kGroup;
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

// Whether the child has ended, seen without reaping it: until it is reaped
// its pid can't name another process.
bool childEnded(pid_t child) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // ECHILD: nothing left to wait for
  }
  return info.si_pid == child;
}

// Reaps the ended child and returns its exit code.
int reap(pid_t child) {
  int waitStatus = 0;
  pid_t ended;
  while ((ended = ::waitpid(child, &waitStatus, 0)) < 0 && errno == EINTR) {
  }
  return ended == child ? exitCodeOf(waitStatus) : 1;
}

// Waits for the child's end while passing each SIGINT and SIGTERM on. The
// child's end is looked at before every wait: an end that comes in between
// wakes the wait (SIGCHLD is blocked since before the fork, and macOS's
// queue holds the end once the child is added).
int waitForwarding(pid_t child, ChildWait& wait, Guardian& guardian) {
  const pid_t ownGroup = ::getpgrp();
  while (!childEnded(child)) {
    const ChildWait::Wake wake = wait.next();
    for (int i = 0; i < wake.interrupts; ++i) passOn(child, ownGroup, SIGINT, guardian);
    for (int i = 0; i < wake.terminates; ++i) passOn(child, ownGroup, SIGTERM, guardian);
  }
  guardian.childEnded();
  return reap(child);
}

// Waits for the child's start report: a StartFailure when it could not
// exec, the end of the pipe when the exec went through (or the child died
// before it, which the wait then reports like any other end). Signals wait
// in the pending set meanwhile, for the few moments of the exec.
bool startFailed(int reportFd, StartFailure& failure) {
  ssize_t n;
  do {
    n = ::read(reportFd, &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof failure);
}

Error describe(const StartFailure& failure, const Command& command) {
  switch (failure.step) {
    case Step::kChdir:
      return posix::pathError("chdir", command.workingDirectory, failure.error);
    case Step::kExec: {
      Error e = posix::pathError("exec", command.program, failure.error);
      // The system says the same when the program exists but the
      // interpreter its "#!" line names does not.
      if (failure.error == ENOENT) {
        e = Error::make(e.message() + " (the program, or the interpreter its first line names)",
                        ErrorKind::kNotFound);
      }
      return e;
    }
    case Step::kStreams:
      break;
  }
  return Error::make("dup2: " + posix::errnoText(failure.error));
}

// What the child needs between its creation and exec, prepared before: the
// child makes async-signal-safe calls only.
struct ChildStart {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* workingDirectory;  // null: this process's
  int streams[3];
  int reportFd;
  const SignalWatch* watch;
  const Guardian* guardian;
  pid_t parent;
};

[[noreturn]] void becomeChild(const ChildStart& start) {
  // The guardian learns the pid from the child itself, so that a launcher
  // that dies right after the child's creation still leaves the child in
  // its care.
  if (!start.guardian->announce(::getpid())) start.watch->dropPipeSignalInChild();
#if defined(SL_PARENT_DEATH_SIGNAL)
  // The child never outlives this process, however it ends (SIGKILL,
  // SIGHUP, SIGQUIT included), even without the guardian. A parent that
  // died before the request counts as well: the child then has another
  // parent already.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != start.parent) ::_exit(127);
#endif
  start.watch->restoreInChild();
  int streams[3] = {start.streams[0], start.streams[1], start.streams[2]};
  placeStreams(start.reportFd, streams);
  if (start.workingDirectory != nullptr && ::chdir(start.workingDirectory) != 0) {
    failInChild(start.reportFd, Step::kChdir);
  }
  ::execve(start.program, start.argv, start.envp);
  failInChild(start.reportFd, Step::kExec);
}

#if defined(SL_START_SHARING_MEMORY)
// The child is created the way posix_spawn creates one: it shares this
// process's memory, on a stack of its own, while this process waits until
// its exec (or its end). No page tables are copied and no page is faulted
// in again afterwards, which makes the start several times cheaper than a
// fork. The child writes nothing but its own stack (and errno, which this
// process does not read after the creation unless the creation failed).
constexpr std::size_t kChildStackBytes = 64 * 1024;

int childEntry(void* start) {
  becomeChild(*static_cast<const ChildStart*>(start));
}

pid_t createChild(const ChildStart& start) {
  // The child's stack lies in this function's frame, which stays put until
  // the child has called exec or ended. Left uninitialised: only the pages
  // the child touches are faulted in, and nothing is zeroed.
  alignas(16) unsigned char stack[kChildStackBytes];
  return ::clone(childEntry, stack + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD,
                 const_cast<ChildStart*>(&start));
}
#else
pid_t createChild(const ChildStart& start) {
  const pid_t child = ::fork();
  if (child == 0) becomeChild(start);
  return child;
}
#endif

}  // namespace

Result<int> run(const Command& command) {
  // Everything the child needs is prepared before its creation.
  const std::vector<char*> argv = pointersTo(command.arguments);
  const std::vector<char*> envp = pointersTo(command.environment);

  const sigset_t watched = watchedSignals();
  ChildWait wait(watched);
  // Blocked before any process is created: a signal or the child's end
  // that comes at any moment from here on waits for the loop below instead
  // of being lost.
  SignalWatch watch(watched);
  // Started before the report pipe exists, so that it holds no end of it.
  Guardian guardian;
  guardian.start();

  Descriptor reportRead;
  Descriptor reportWrite;
  if (const int err = posix::openPipe(reportRead, reportWrite)) {
    return {1, Error::make("pipe: " + posix::errnoText(err))};
  }

  const ChildStart start{
      command.program.c_str(),
      argv.data(),
      envp.data(),
      command.workingDirectory.empty() ? nullptr : command.workingDirectory.c_str(),
      {handleOf(command.standardInput), handleOf(command.standardOutput),
       handleOf(command.standardError)},
      reportWrite.get(),
      &watch,
      &guardian,
      ::getpid()};
  const pid_t child = createChild(start);
  if (child < 0) return {1, posix::pathError("fork", command.program, errno)};

  reportWrite.reset();
  wait.watch(child);
  StartFailure failure{};
  if (startFailed(reportRead.get(), failure)) {
    // It exits at once; its end is seen before the guardian is told.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    guardian.childEnded();
    reap(child);
    return {1, describe(failure, command)};
  }

  const int code = waitForwarding(child, wait, guardian);
  watch.markChildWaited();
  return {code, {}};
}

}  // namespace sl::process
