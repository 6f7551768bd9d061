#include "platform/guardian_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/process_start_posix.h"

#if defined(SL_START_SHARING_MEMORY)
#include <sched.h>
#endif

#include <cerrno>
#include <cstdint>

#include "platform/pipe_posix.h"

namespace sl::process {
namespace {

// How long the guardian waits for a group signal that this process took
// but the guardian does not hold yet. Linux gives a group signal to every
// member before the sender's call returns, newest member first, so the
// guardian (younger than this process) holds it before this process can
// take its own copy: no waiting. Elsewhere the order is not known, so a
// copy that is late by up to this long still counts as the group's, and the
// child gets that signal once rather than twice; an interrupt or terminate
// sent to this process alone reaches the child this much later.
#if defined(__linux__) && !defined(SL_POSIX_PORTABLE)
constexpr int kLateArrivalMilliseconds = 0;
#else
constexpr int kLateArrivalMilliseconds = 20;
#endif

// One message on the command pipe. Writes of this size are atomic, so the
// child's announcement and this process's messages never interleave.
struct Message {
  std::int32_t op;
  std::int32_t value;
};
constexpr std::int32_t kAnnounce = 'c';
constexpr std::int32_t kEnded = 'x';
constexpr std::int32_t kQuery = 's';
constexpr char kGroupAnswer = 'g';
constexpr char kOwnAnswer = 'o';

// What the guardian starts from. Kept where it outlives the call that
// started the guardian (which may return before the guardian reads it).
struct ServeArgs {
  int commands;
  int answers;
  int commandWrite;
  int answerRead;
  // Which of 0, 1 and 2 are open: only those are closed, so that no call
  // of the guardian fails (and sets errno, which a guardian sharing this
  // process's memory would set in this process's errno).
  bool standardOpen[3];
};

bool readMessage(int fd, Message& m) {
  char* at = reinterpret_cast<char*>(&m);
  std::size_t got = 0;
  while (got < sizeof m) {
    const ssize_t n = ::read(fd, at + got, sizeof m - got);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Takes `sig` from the guardian's own pending set, waiting for a late copy
// up to kLateArrivalMilliseconds.
bool takePending(int sig) {
  for (int waited = 0;; ++waited) {
    sigset_t pending;
    if (::sigpending(&pending) == 0 && sigismember(&pending, sig) == 1) {
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      int taken = 0;
      ::sigwait(&one, &taken);
      return true;
    }
    if (waited >= kLateArrivalMilliseconds) return false;
    const timespec pause{0, 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// The guardian's life. Every signal stays blocked: the watched ones so that
// a group copy waits in the pending set, the others so that a hangup or quit
// sent to the group cannot end the guardian before the child.
[[noreturn]] void serve(const ServeArgs& args) {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  // It holds none of the caller's streams, so a reader of this process's
  // output sees its end when this process and the child are gone.
  for (int fd = 0; fd < 3; ++fd) {
    if (args.standardOpen[fd]) ::close(fd);
  }
  ::close(args.commandWrite);
  ::close(args.answerRead);
  pid_t child = 0;
  for (;;) {
    Message m{};
    if (!readMessage(args.commands, m)) {
      // This process is gone (or done without saying the child ended).
      if (child > 0) ::kill(child, SIGKILL);
      ::_exit(0);
    }
    if (m.op == kAnnounce) {
      child = static_cast<pid_t>(m.value);
    } else if (m.op == kEnded) {
      child = 0;
    } else if (m.op == kQuery) {
      const char answer = takePending(m.value) ? kGroupAnswer : kOwnAnswer;
      [[maybe_unused]] const ssize_t n = ::write(args.answers, &answer, 1);
    }
  }
}

#if defined(SL_START_SHARING_MEMORY)
// The guardian shares this process's memory instead of copying it: creating
// it costs no copy of the page tables and no copy-on-write faults
// afterwards. It runs on a stack of its own and touches nothing else but
// its arguments, and it makes only system calls that cannot fail while
// this process lives (see ServeArgs).
constexpr std::size_t kStackBytes = 64 * 1024;

int guardianEntry(void* argument) {
  serve(*static_cast<const ServeArgs*>(argument));
}
#endif

}  // namespace

Guardian::~Guardian() {
  if (pid_ <= 0) return;
  // SIGKILL rather than the end of the pipe: the guardian never acts on
  // an end that is not this process's death.
  ::kill(pid_, SIGKILL);
  int waitStatus = 0;
  while (::waitpid(pid_, &waitStatus, 0) < 0 && errno == EINTR) {
  }
#if defined(SL_START_SHARING_MEMORY)
  if (stack_ != nullptr) ::munmap(stack_, kStackBytes);
#endif
}

void Guardian::start() {
  posix::UniqueFd commandRead;
  posix::UniqueFd commandWrite;
  posix::UniqueFd answerRead;
  posix::UniqueFd answerWrite;
  if (posix::openPipe(commandRead, commandWrite) != 0) return;
  if (posix::openPipe(answerRead, answerWrite) != 0) return;
  ServeArgs args{commandRead.get(), answerWrite.get(), commandWrite.get(), answerRead.get(), {}};
  for (int fd = 0; fd < 3; ++fd) args.standardOpen[fd] = ::fcntl(fd, F_GETFD) >= 0;

#if defined(SL_START_SHARING_MEMORY)
  void* stack = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return;
  // The arguments at the far end of the stack, which grows towards them.
  ServeArgs* kept = static_cast<ServeArgs*>(stack);
  *kept = args;
  char* top = static_cast<char*>(stack) + kStackBytes;
  const pid_t pid = ::clone(guardianEntry, top, CLONE_VM | SIGCHLD, kept);
  if (pid < 0) {
    ::munmap(stack, kStackBytes);
    return;
  }
  stack_ = stack;
#else
  const pid_t pid = ::fork();
  if (pid == 0) serve(args);
  if (pid < 0) return;
#endif
  pid_ = pid;
  command_ = std::move(commandWrite);
  answer_ = std::move(answerRead);
}

bool Guardian::announce(pid_t child) const {
  if (!command_.valid()) return true;
  const Message m{kAnnounce, static_cast<std::int32_t>(child)};
  return ::write(command_.get(), &m, sizeof m) == static_cast<ssize_t>(sizeof m);
}

void Guardian::childEnded() {
  if (!command_.valid()) return;
  const Message m{kEnded, 0};
  if (::write(command_.get(), &m, sizeof m) != static_cast<ssize_t>(sizeof m)) forget();
}

Guardian::Seen Guardian::took(int sig) {
  if (pid_ <= 0) return Seen::kUnknown;
  const Message m{kQuery, sig};
  if (::write(command_.get(), &m, sizeof m) != static_cast<ssize_t>(sizeof m)) return forget();
  // A guardian stopped or gone makes every later answer unknown rather
  // than hold up the wait.
  pollfd ready{answer_.get(), POLLIN, 0};
  char answer = 0;
  if (::poll(&ready, 1, 1000 + kLateArrivalMilliseconds) != 1 ||
      ::read(answer_.get(), &answer, 1) != 1) {
    return forget();
  }
  return answer == kGroupAnswer ? Seen::kGroup : Seen::kThisProcess;
}

Guardian::Seen Guardian::forget() {
  command_.reset();
  answer_.reset();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int waitStatus = 0;
    while (::waitpid(pid_, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
#if defined(SL_START_SHARING_MEMORY)
    if (stack_ != nullptr) ::munmap(stack_, kStackBytes);
    stack_ = nullptr;
#endif
  }
  return Seen::kUnknown;
}

}  // namespace sl::process
