#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stream.h"

namespace sl {

Stream Stream::standardInput() { return fromHandle(STDIN_FILENO); }
Stream Stream::standardOutput() { return fromHandle(STDOUT_FILENO); }
Stream Stream::standardError() { return fromHandle(STDERR_FILENO); }

bool Stream::writeOnce(std::string_view text) const {
  if (!present_) return false;
  // A reader that has gone away must not kill the launcher with SIGPIPE.
  // Block it around the write and consume one that the write raised, so the
  // signal state is the same afterwards as before.
  sigset_t pipe, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  const bool wasBlocked = sigismember(&previous, SIGPIPE) == 1;
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;

  ssize_t n;
  do {
    n = ::write(handle_, text.data(), text.size());
  } while (n < 0 && errno == EINTR);

  if (n < 0 && errno == EPIPE && !wasPending) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  if (!wasBlocked) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return n >= 0 && static_cast<std::size_t>(n) == text.size();
}

}  // namespace sl
