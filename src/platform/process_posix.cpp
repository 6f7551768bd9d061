// The business program's life on POSIX systems, the way a container's init
// process lives its child's:
//  - the child runs in a process group of its own, led by a watcher that is
//    started first; while this process's group is the terminal's
//    foreground group (and no pipeline shares it, see Terminal), the
//    child's group is made the foreground group and given back at the end;
//  - each signal a host or a terminal sends this process for the child is
//    taken here (blocked, and waited for with sigwait) and sent to the
//    child's group once; none is inferred from anyone's pending set;
//  - job control goes through: the child stopped stops this process with the
//    same signal, and SIGCONT here continues the child;
//  - the watcher, a copy of this process that execs nothing and reads a
//    pipe that only this process holds, ends the child's whole group with
//    SIGKILL once this process is gone, however it went; it is not in this
//    process's group, so a signal to that group misses it, it blocks every
//    signal it can, and on Linux it is renamed, so a kill by this
//    process's name misses it too (elsewhere a SIGKILL by name ends both);
//  - at the child's end what is left in its group ends with it.
// What a caller sees of this is told in README.md and docs/protocol.md
// ("Hosting the launcher").
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__) && !defined(SL_POSIX_PORTABLE)
#include <sys/prctl.h>
#include <sys/syscall.h>
// Linux adds the parent-death signal (the child ends with this process even
// should the watcher be gone), child subreapers, the watcher's own name and
// closing a range of descriptors in one call.
#define SL_LINUX_ADDITIONS 1
#endif

// On Linux the child is created the way posix_spawn creates a process:
// sharing this process's memory, on a stack of its own, while this process
// waits until its exec (or its end). No page tables are copied and no page
// is faulted in again afterwards, which makes a start several times cheaper
// than a fork. In the build limited to what macOS offers, and under
// AddressSanitizer (which can't follow code running on a stack it did not
// make), it is forked.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SL_ADDRESS_SANITIZER 1
#endif
#if defined(SL_LINUX_ADDITIONS) && !defined(SL_ADDRESS_SANITIZER)
#include <sched.h>
#define SL_START_SHARING_MEMORY 1
#endif
// The watcher is created sharing this process's memory too where it can
// make its system calls without the C library (see watcher_calls): its
// creation then copies no page tables, its end frees none, and neither
// process faults in a page the other wrote. Elsewhere it is forked. The
// price: what ends every process of a memory (the out-of-memory killer,
// and before Linux 5.16 a core dump) ends the watcher with this process;
// the child then still ends by its parent-death signal.
#if defined(SL_START_SHARING_MEMORY)
#include "platform/raw_syscall_linux.h"
#if defined(SL_RAW_SYSCALLS) && defined(SYS_close_range)
#define SL_WATCHER_SHARES_MEMORY 1
#endif
#endif

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor_posix.h"
#include "platform/os_error_posix.h"
#include "platform/pipe_posix.h"
#include "platform/process.h"

// The signal handling below relies on this process having a single thread:
// the mask that keeps the watched signals for sigwait is the calling
// thread's.

namespace sl::process {
namespace {

using Descriptor = posix::UniqueFd;

// Every signal this process may watch: those a host or a terminal sends
// this process for the child, and SIGCHLD, which tells of the child's (and
// the watcher's, and as pid 1 every orphan's) end or stop.
constexpr int kWatchable[] = {SIGCHLD, SIGINT,   SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU};
// Those of them that end a process by default: one that came before the
// child exists ends this process instead of a child that never got it.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
constexpr std::size_t kWatchableCount = std::size(kWatchable);

// Never runs: the watched signals stay blocked and sigwait takes them. It
// is there because a blocked signal whose action is to ignore it may be
// discarded rather than kept pending (macOS discards SIGCHLD, SIGWINCH and
// SIGCONT at their default), and because a process that is pid 1 receives
// only the signals it catches.
void keepPending(int) {}

void setAction(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

void setMask(int how, int sig) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::sigprocmask(how, &one, nullptr);
}

// Takes `sig` when it is pending, without waiting: a pending signal makes
// sigwait return at once.
void takeIfPending(int sig) {
  sigset_t pending;
  if (::sigpending(&pending) != 0 || sigismember(&pending, sig) != 1) return;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  int taken = 0;
  ::sigwait(&one, &taken);
}

// The signal state of this process while a child lives. The watched
// signals are those of kWatchable that were not given as ignored (whoever
// started this process asked for those to be left alone; SIGCHLD is always
// watched, an ignored SIGCHLD would let the system reap the child and lose
// its exit status). They are blocked before any process is created, so
// that none is lost, and caught by keepPending. The destructor puts back
// what this process was given, unless this process ends with the child.
class SignalWatch {
 public:
  explicit SignalWatch(bool endsThisProcess) : keep_(endsThisProcess) {
    sigemptyset(&watched_);
    for (std::size_t i = 0; i < kWatchableCount; ++i) {
      const int sig = kWatchable[i];
      ::sigaction(sig, nullptr, &given_[i]);
      if (sig == SIGCHLD || given_[i].sa_handler != SIG_IGN) sigaddset(&watched_, sig);
    }
    ::pthread_sigmask(SIG_BLOCK, &watched_, &givenMask_);
    for (int sig : kWatchable) {
      if (watches(sig)) setAction(sig, keepPending);
    }
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  ~SignalWatch() {
    // What comes after the child's end was meant for it: dropped, here by
    // taking it, or at this process's exit by leaving it blocked.
    if (keep_) return;
    for (std::size_t i = 0; i < kWatchableCount; ++i) {
      const int sig = kWatchable[i];
      if (!watches(sig)) continue;
      if (sigismember(&givenMask_, sig) != 1) takeIfPending(sig);
      ::sigaction(sig, &given_[i], nullptr);
    }
    ::pthread_sigmask(SIG_SETMASK, &givenMask_, nullptr);
  }

  const sigset_t& watched() const { return watched_; }
  bool watches(int sig) const { return sigismember(&watched_, sig) == 1; }

  // Before the child's creation: a pending signal whose default would end
  // this process takes its given effect now, so that a cancel that came
  // before the child exists is answered by this process's end rather than
  // by a child that starts after it. (As pid 1, which the system does not
  // end by default, or with a handler given, this process goes on.)
  void answerPendingEnd() {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return;
    for (int sig : kEnding) {
      if (!watches(sig) || sigismember(&pending, sig) != 1 || sigismember(&givenMask_, sig) == 1) {
        continue;
      }
      ::sigaction(sig, &given_[indexOf(sig)], nullptr);
      setMask(SIG_UNBLOCK, sig);
      setMask(SIG_BLOCK, sig);
      setAction(sig, keepPending);
    }
  }

  // Stops this process the way the child was stopped, so that the shell
  // whose job this process is sees the job stop. A stop by the terminal's
  // or a job control signal is raised again here with its default action:
  // the system then discards it where no one could continue this process
  // (an orphaned group), as it would for the child. A stop signal given as
  // ignored leaves this process running.
  void stopLike(int sig) {
    if (sig == SIGSTOP) {
      ::kill(::getpid(), SIGSTOP);
      return;
    }
    if (!watches(sig)) return;
    setAction(sig, SIG_DFL);
    ::kill(::getpid(), sig);
    setMask(SIG_UNBLOCK, sig);
    // Here once continued.
    setMask(SIG_BLOCK, sig);
    setAction(sig, keepPending);
  }

  // For the child, between its creation and exec: async-signal-safe calls
  // only. The given actions first, then the given mask, so that a signal
  // sent to the child's group in between stays pending until it can take
  // its given effect instead of meeting keepPending.
  void restoreInChild() const {
    for (std::size_t i = 0; i < kWatchableCount; ++i) {
      if (watches(kWatchable[i])) ::sigaction(kWatchable[i], &given_[i], nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &givenMask_, nullptr);
  }

 private:
  static std::size_t indexOf(int sig) {
    for (std::size_t i = 0; i < kWatchableCount; ++i) {
      if (kWatchable[i] == sig) return i;
    }
    return 0;
  }

  sigset_t watched_;
  sigset_t givenMask_;
  struct sigaction given_[kWatchableCount] {};
  bool keep_;
};

// The controlling terminal, held unless one of this process's standard
// streams is a pipe or a socket: the other programs of a pipeline share
// this process's group (`run | less`), and so may the host that gives it
// pipes; taking the terminal from that group would stop them at their next
// read of it. Started as a shell's job, from a terminal, or by a program
// that handed it the terminal, this process has none of these.
class Terminal {
 public:
  Terminal() {
    Descriptor fd(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return;
    for (int stream = 0; stream < 3; ++stream) {
      struct stat status {};
      if (::fstat(stream, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        return;
      }
    }
    fd_ = std::move(fd);
  }

  // The terminal's descriptor when this process's group is its foreground
  // group, else -1.
  int inForeground() const {
    return fd_.valid() && ::tcgetpgrp(fd_.get()) == ::getpgrp() ? fd_.get() : -1;
  }
  // Makes `group` the foreground group if this process's group is. (From
  // the background this would raise SIGTTOU, which is blocked here.)
  void handOver(pid_t group) const {
    if (const int fd = inForeground(); fd >= 0) ::tcsetpgrp(fd, group);
  }
  // Gives the terminal back to this process's group if `group` still holds
  // it: a shell that took it back meanwhile keeps it.
  void giveBack(pid_t group) const {
    if (fd_.valid() && ::tcgetpgrp(fd_.get()) == group) ::tcsetpgrp(fd_.get(), ::getpgrp());
  }

 private:
  Descriptor fd_;
};

// What a process reports through the pipe when it can't exec.
enum class Step : int { kStreams = 1, kChdir = 2, kExec = 3, kGroup = 4 };
struct StartFailure {
  Step step;
  int error;
};

// A standard stream of the new process: a descriptor to put there, or one
// of these.
constexpr int kLeft = -1;    // whatever this process has there
constexpr int kClosed = -2;  // none

// What the child needs between its creation and exec, prepared before: the
// new process makes async-signal-safe calls only.
struct ProcessStart {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* workingDirectory;  // null: this process's
  int streams[3];
  // The group to join; 0: a new one, led by the new process.
  pid_t group;
  // The terminal whose foreground group the new group becomes, or -1.
  int terminal;
  const SignalWatch* watch;
  pid_t parent;
  int reportFd;
  // A pipe that ends once the watcher is ready (see Watcher).
  int watcherReady;
};

[[noreturn]] void failInChild(int reportFd, Step step) {
  const StartFailure failure{step, errno};
  // One write of a few bytes into an empty pipe can't be short.
  [[maybe_unused]] const ssize_t n = ::write(reportFd, &failure, sizeof failure);
  ::_exit(127);
}

// Puts the wanted streams at 0, 1 and 2 in the new process. Streams that sit
// at another of these places are first moved out of the way so that no
// dup2 overwrites a stream still to be placed.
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
    if (fd == kLeft) continue;
    if (fd == kClosed) {
      ::close(target);
    } else if (fd == target) {
      // Handed over as it is, also when this process marked it
      // close-on-exec. A stream this process was started without stays
      // closed, hence no check.
      ::fcntl(fd, F_SETFD, 0);
    } else if (::dup2(fd, target) < 0) {
      failInChild(reportFd, Step::kStreams);
    }
  }
}

[[noreturn]] void becomeProcess(const ProcessStart& start) {
  if (::setpgid(0, start.group) != 0) failInChild(start.reportFd, Step::kGroup);
  // Before exec, so that the child never meets the terminal from the
  // background. Blocked here, SIGTTOU can't stop it. Should this fail, the
  // group runs in the background.
  if (start.terminal >= 0) ::tcsetpgrp(start.terminal, ::getpgrp());
#if defined(SL_LINUX_ADDITIONS)
  // The child never outlives this process, even without the watcher. A
  // parent that died before the request counts as well: the child then has
  // another parent already.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != start.parent) ::_exit(127);
#endif
  // No business program runs before its watcher is ready. The watcher has
  // been setting up since before this creation, on another processor as a
  // rule, so this rarely waits.
  char byte;
  while (::read(start.watcherReady, &byte, 1) < 0 && errno == EINTR) {
  }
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
constexpr std::size_t kStackBytes = 64 * 1024;

int entry(void* start) {
  becomeProcess(*static_cast<const ProcessStart*>(start));
}

pid_t create(const ProcessStart& start) {
  // The new process's stack lies in this function's frame, which stays put
  // until it has called exec or ended. Left uninitialised: only the pages
  // it touches are faulted in, and nothing is zeroed. It writes nothing but
  // this stack (and errno, which this process, waiting meanwhile, reads
  // after the creation only when the creation failed).
  alignas(16) unsigned char stack[kStackBytes];
  return ::clone(entry, stack + kStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD,
                 const_cast<ProcessStart*>(&start));
}
#else
pid_t create(const ProcessStart& start) {
  const pid_t pid = ::fork();
  if (pid == 0) becomeProcess(start);
  return pid;
}
#endif

void reap(pid_t pid, int& waitStatus) {
  while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
}

Error describe(const StartFailure& failure, const ProcessStart& start) {
  switch (failure.step) {
    case Step::kChdir:
      return posix::pathError("chdir", start.workingDirectory, failure.error);
    case Step::kExec: {
      Error e = posix::pathError("exec", start.program, failure.error);
      // The system says the same when the program exists but the
      // interpreter its "#!" line names does not.
      if (failure.error == ENOENT) {
        e = Error::make(e.message() + " (the program, or the interpreter its first line names)",
                        ErrorKind::kNotFound);
      }
      return e;
    }
    case Step::kGroup:
      return Error::make("setpgid: " + posix::errnoText(failure.error));
    case Step::kStreams:
      break;
  }
  return Error::make("dup2: " + posix::errnoText(failure.error));
}

// Waits for a new process's start report: a StartFailure when it could not
// start, the end of the pipe when it went through (or it died before, which
// a wait then reports like any other end). True when it failed.
bool startFailed(const Descriptor& reportRead, StartFailure& failure) {
  ssize_t n;
  do {
    n = ::read(reportRead.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof failure);
}

// Creates the process and waits for its exec. A failed start is reaped
// here.
Result<pid_t> startProcess(ProcessStart& start) {
  Descriptor reportRead;
  Descriptor reportWrite;
  if (const int err = posix::openPipe(reportRead, reportWrite)) {
    return {-1, Error::make("pipe: " + posix::errnoText(err))};
  }
  start.reportFd = reportWrite.get();
  const pid_t pid = create(start);
  if (pid < 0) return {-1, posix::pathError("fork", start.program, errno)};
  reportWrite.reset();
  StartFailure failure{};
  if (!startFailed(reportRead, failure)) return {pid, {}};
  int ignored = 0;
  reap(pid, ignored);
  return {-1, describe(failure, start)};
}

// The watcher's name where a process can take one without exec (Linux): a
// kill by this process's name then misses it. What `ps` and `pkill -f` see
// of its command line stays this process's.
#if defined(SL_LINUX_ADDITIONS)
constexpr char kWatcherName[] = "sl-watcher";
#endif

// What the watcher needs, prepared before its creation: it allocates
// nothing and never returns. It lives in the Watcher, which outlasts the
// watcher, since a watcher that shares this process's memory reads it after
// this process has gone on.
struct WatcherStart {
  // Its end of the pipe whose other end only this process holds.
  int lifeFd;
  // Where closing one descriptor after another stops, if it comes to that.
  int descriptorLimit;
};

// The watcher's calls. Where it shares this process's memory they are made
// directly: the C library's wrappers would write this process's errno (a
// close of a descriptor that is not open, an interrupted read) under its
// feet. Each returns what the system returns, or minus the error number.
namespace watcher_calls {
#if defined(SL_WATCHER_SHARES_MEMORY)
using posix::rawSyscall;
inline void rename() {
  rawSyscall(SYS_prctl, PR_SET_NAME, reinterpret_cast<long>(kWatcherName));
}
inline void leadNewGroup() {
  rawSyscall(SYS_setpgid, 0, 0);
}
inline void blockEverySignal() {
  // The system's signal set, as wide as it reads it on these targets.
  unsigned long all = ~0UL;
  rawSyscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&all), 0, sizeof all);
}
inline void leaveDirectory() {
  rawSyscall(SYS_chdir, reinterpret_cast<long>("/"));
}
inline bool closeRange(int first, int last) {
  return first > last || rawSyscall(SYS_close_range, first, last, 0) == 0;
}
inline void closeOne(int fd) {
  rawSyscall(SYS_close, fd);
}
inline long readOne(int fd, char* byte) {
  return rawSyscall(SYS_read, fd, reinterpret_cast<long>(byte), 1);
}
inline void endOwnGroup() {
  rawSyscall(SYS_kill, -rawSyscall(SYS_getpid), SIGKILL);
}
[[noreturn]] inline void end() {
  for (;;) rawSyscall(SYS_exit, 0);
}
#else
inline void rename() {
#if defined(SL_LINUX_ADDITIONS)
  ::prctl(PR_SET_NAME, kWatcherName, 0, 0, 0);
#endif
}
inline void leadNewGroup() {
  ::setpgid(0, 0);
}
inline void blockEverySignal() {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
}
inline void leaveDirectory() {
  [[maybe_unused]] const int moved = ::chdir("/");
}
inline bool closeRange([[maybe_unused]] int first, [[maybe_unused]] int last) {
#if defined(SL_LINUX_ADDITIONS) && defined(SYS_close_range)
  return first > last || ::syscall(SYS_close_range, static_cast<unsigned>(first),
                                   static_cast<unsigned>(last), 0U) == 0;
#else
  return false;
#endif
}
inline void closeOne(int fd) {
  ::close(fd);
}
inline long readOne(int fd, char* byte) {
  const ssize_t n = ::read(fd, byte, 1);
  return n < 0 ? -errno : n;
}
inline void endOwnGroup() {
  ::kill(-::getpid(), SIGKILL);
}
[[noreturn]] inline void end() {
  ::_exit(0);
}
#endif
}  // namespace watcher_calls

// The watcher, from its creation to its end. It leads a new group, which the
// child joins; this process makes that group as well, right after the
// creation, and goes on at once. Once renamed, deaf to signals and holding
// no descriptor but its pipe, it is ready: the ready pipe ends, which the
// child waits for before its exec. Then it reads its pipe until the read
// ends (this process is gone, however it went; nothing is ever written)
// and ends its group with SIGKILL. The group is named by the watcher's own
// id, never as "the caller's group": should its own setpgid not have come
// through, that would be this process's group, the caller's perhaps.
[[noreturn]] void becomeWatcher(const WatcherStart& start) {
  namespace call = watcher_calls;
  // Renamed before anything else: until then a kill by this process's
  // name ends the watcher too (the child, if it exists yet, then ends by
  // its parent-death signal). No parent-death signal here: it would race
  // the watcher's own SIGKILL to the group when this process dies.
  call::rename();
  call::leadNewGroup();
  // A signal sent to the group is for the child. Blocked, it never takes
  // effect here; one sent before this point was blocked already, as this
  // process had it.
  call::blockEverySignal();
  // Holds no directory, and so no file system, busy. Anywhere else would do
  // as well, hence no check.
  call::leaveDirectory();
  // None of the caller's streams, none of this process's pipes (its own
  // copy of the write end of its pipe included, else it would wait for
  // itself), nothing this process was handed, and the ready pipe. An older
  // kernel or a filter that refuses the range call leaves it to the loop.
  const int kept = start.lifeFd;
  if (!call::closeRange(0, kept - 1) || !call::closeRange(kept + 1, INT_MAX)) {
    for (int fd = 0; fd < start.descriptorLimit; ++fd) {
      if (fd != kept) call::closeOne(fd);
    }
  }
  char byte;
  for (;;) {
    const long n = call::readOne(kept, &byte);
    if (n == 0 || (n < 0 && n != -EINTR)) break;
  }
  call::endOwnGroup();
  call::end();
}

// The highest number a descriptor of this process can have, plus one.
int descriptorLimit() {
  const long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit > 0 && limit <= INT_MAX) return static_cast<int>(limit);
  // Unlimited: the size of the descriptor table is the bound (on macOS
  // the system's limit per process), not the largest number there is.
  return ::getdtablesize();
}

class Watcher {
 public:
  // Started before the child, with the watched signals blocked.
  Error start() {
    if (Error e = create()) {
      return Error::make("the watcher that ends the business program with the launcher: " +
                         e.message());
    }
    return {};
  }
  Watcher() = default;
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  // Ends the group (the watcher, and at the child's end what the child
  // left there) and reaps the watcher.
  ~Watcher() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    int ignored = 0;
    reap(pid_, ignored);
  }

  // The child's group, which the watcher leads.
  pid_t group() const { return pid_; }
  // What ends once the watcher is ready.
  int readyFd() const { return ready_.get(); }
  // Whether the watcher is unreaped: its pid, and so the group's id, can't
  // name another process or group meanwhile.
  bool holdsGroup() const { return pid_ > 0; }
  // Reaps the watcher if it has ended: something ended it alone. The
  // child's life goes on without it.
  void reapIfEnded() {
    int ignored = 0;
    if (pid_ > 0 && ::waitpid(pid_, &ignored, WNOHANG) == pid_) pid_ = -1;
  }
  // Told that `pid` was reaped, as an orphan might be.
  void reaped(pid_t pid) {
    if (pid == pid_) pid_ = -1;
  }

 private:
  Error create() {
    Descriptor lifeRead;
    if (const int err = posix::openPipe(lifeRead, life_)) {
      return Error::make("pipe: " + posix::errnoText(err));
    }
    Descriptor readyWrite;
    if (const int err = posix::openPipe(ready_, readyWrite)) {
      return Error::make("pipe: " + posix::errnoText(err));
    }
    start_ = WatcherStart{lifeRead.get(), descriptorLimit()};
#if defined(SL_WATCHER_SHARES_MEMORY)
    pid_t pid =
        ::clone([](void* start) -> int { becomeWatcher(*static_cast<const WatcherStart*>(start)); },
                stack_ + sizeof stack_, CLONE_VM | SIGCHLD, &start_);
    // qemu's user mode takes a creation that shares memory for a thread's
    // and refuses it: forked, the same watcher makes the same calls.
    if (pid < 0 && errno == EINVAL) {
      pid = ::fork();
      if (pid == 0) becomeWatcher(start_);
    }
#else
    const pid_t pid = ::fork();
    if (pid == 0) becomeWatcher(start_);
#endif
    // Named "fork" whichever call created it, as the child's creation is.
    if (pid < 0) return Error::make("fork: " + posix::errnoText(errno));
    // The watcher never execs, so this can't come too late.
    if (::setpgid(pid, pid) != 0) {
      const int err = errno;
      ::kill(pid, SIGKILL);
      int ignored = 0;
      reap(pid, ignored);
      return Error::make("setpgid: " + posix::errnoText(err));
    }
    pid_ = pid;
    return {};
  }

  pid_t pid_ = -1;
  // This process's end of the watcher's pipe.
  Descriptor life_;
  // The read end of the pipe that ends once the watcher is ready.
  Descriptor ready_;
  WatcherStart start_{};
#if defined(SL_WATCHER_SHARES_MEMORY)
  // The watcher's stack, which must last as long as the watcher: this
  // object is gone only once the watcher is reaped, and should this
  // process end first, its memory stays with the watcher. Left
  // uninitialised: the watcher touches a page or two of it.
  alignas(16) unsigned char stack_[16 * 1024];
#endif
};

// Whether orphans are handed to this process to reap: it is pid 1 (of a
// container, say) or, on Linux, a child subreaper.
bool reapsOrphans() {
  if (::getpid() == 1) return true;
#if defined(SL_LINUX_ADDITIONS)
  int subreaper = 0;
  return ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper) == 0 && subreaper != 0;
#else
  return false;
#endif
}

int exitCodeOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1;
}

// The child's life from its exec to its end, as seen from this process.
class ChildLife {
 public:
  ChildLife(pid_t child, Watcher& watcher, const Terminal& terminal, SignalWatch& watch)
      : child_(child),
        group_(watcher.group()),
        watcher_(watcher),
        terminal_(terminal),
        watch_(watch),
        reapsOrphans_(reapsOrphans()) {}

  // Passes the watched signals on until the child ends; returns its exit
  // code. Its state is looked at before every wait: what changes in
  // between wakes the wait, SIGCHLD being blocked since before its start.
  int waitForwarding() {
    for (;;) {
      siginfo_t info{};
      // Seen without reaping: until it is reaped its pid can't name
      // another process.
      if (::waitid(P_PID, static_cast<id_t>(child_), &info,
                   WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0) {
        if (errno == EINTR) continue;
        return 1;  // ECHILD: someone else took it, and its exit status
      }
      if (info.si_pid == child_) {
        if (info.si_code != CLD_STOPPED) return end();
        // Taken, so that the stop is answered once.
        ::waitid(P_PID, static_cast<id_t>(child_), &info, WSTOPPED | WNOHANG);
        watch_.stopLike(info.si_status);
        continue;
      }
      reapOthers();
      int sig = 0;
      if (::sigwait(&watch_.watched(), &sig) != 0 || sig == SIGCHLD) continue;
      // Continued (the shell's fg, or a host's SIGCONT): the terminal goes
      // to the child's group again if it came back to this one.
      if (sig == SIGCONT) terminal_.handOver(group_);
      passOn(sig);
    }
  }

 private:
  // Sends `sig` to the child's group, and to the child itself if it left
  // the group (setsid, setpgid): once either way.
  void passOn(int sig) {
    const bool childInGroup = ::getpgid(child_) == group_;
    if (watcher_.holdsGroup() || childInGroup) ::kill(-group_, sig);
    if (!childInGroup) ::kill(child_, sig);
  }

  // The watcher, when something ended it alone, and as pid 1 or subreaper
  // every orphan handed over; the child is left for the loop.
  void reapOthers() {
    watcher_.reapIfEnded();
    if (!reapsOrphans_) return;
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0 ||
          info.si_pid == child_) {
        return;
      }
      int ignored = 0;
      reap(info.si_pid, ignored);
      watcher_.reaped(info.si_pid);
    }
  }

  // The child has ended (not yet reaped): the terminal goes back, what the
  // child left in its group ends with it, and its exit code is taken.
  int end() {
    terminal_.giveBack(group_);
    if (watcher_.holdsGroup() || ::getpgid(child_) == group_) ::kill(-group_, SIGKILL);
    int waitStatus = 0;
    reap(child_, waitStatus);
    return exitCodeOf(waitStatus);
  }

  const pid_t child_;
  const pid_t group_;
  Watcher& watcher_;
  const Terminal& terminal_;
  SignalWatch& watch_;
  const bool reapsOrphans_;
};

#if defined(SL_TEST_HOOKS)
// Test builds only: with SL_TEST_HOLD_START naming a FIFO, the child's
// creation waits until a writer has opened it and closed it again, so that
// a test can send a signal while the watcher runs and no child exists yet.
void holdStartForTests() {
  const char* fifo = ::getenv("SL_TEST_HOLD_START");
  if (fifo == nullptr) return;
  Descriptor held(::open(fifo, O_RDONLY | O_CLOEXEC));
  char byte;
  while (held.valid() && ::read(held.get(), &byte, 1) > 0) {
  }
}
#endif

int handleOf(const Stream& stream) {
  return stream.present() ? stream.handle() : kLeft;
}

std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Result<int> run(const Command& command) {
  // Everything the child needs is prepared before its creation.
  const std::vector<char*> argv = pointersTo(command.arguments);
  const std::vector<char*> envp = pointersTo(command.environment);
  const Terminal terminal;

  // Blocked before any process is created: a signal or an end that comes
  // at any moment from here on waits for the loop instead of being lost.
  SignalWatch watch(command.endsThisProcess);
  Watcher watcher;
  if (Error e = watcher.start()) return {1, e};
#if defined(SL_TEST_HOOKS)
  holdStartForTests();
#endif
  watch.answerPendingEnd();

  ProcessStart child{command.program.c_str(),
                     argv.data(),
                     envp.data(),
                     command.workingDirectory.empty() ? nullptr : command.workingDirectory.c_str(),
                     {handleOf(command.standardInput), handleOf(command.standardOutput),
                      handleOf(command.standardError)},
                     watcher.group(),
                     terminal.inForeground(),
                     &watch,
                     ::getpid(),
                     -1,
                     watcher.readyFd()};
  Result<pid_t> started = startProcess(child);
  if (started.error) return {1, started.error};
  ChildLife life(started.value, watcher, terminal, watch);
  return {life.waitForwarding(), {}};
}

}  // namespace sl::process
