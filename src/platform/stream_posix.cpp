#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error_posix.h"
#include "platform/stream.h"

namespace sl {

Stream Stream::standardInput() {
  return fromHandle(STDIN_FILENO);
}
Stream Stream::standardOutput() {
  return fromHandle(STDOUT_FILENO);
}
Stream Stream::standardError() {
  return fromHandle(STDERR_FILENO);
}

Error Stream::writeAll(std::string_view text) const {
  if (!present_) return Error::make("the stream is absent");
  // A reader that has gone away must not kill the launcher with SIGPIPE.
  // Ignoring the signal for the duration of the write discards it; the
  // disposition is restored right after, so nothing of it outlives the write.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const bool swapped = sigaction(SIGPIPE, &ignore, &previous) == 0;

  int failure = 0;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(handle_, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A stream its opener made non-blocking, and full for now: wait
      // until it takes more.
      pollfd ready{handle_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
        failure = errno;
        break;
      }
    } else {
      failure = n < 0 ? errno : EIO;
      break;
    }
  }

  if (swapped) sigaction(SIGPIPE, &previous, nullptr);
  return failure == 0 ? Error() : Error::make(posix::errnoText(failure));
}

}  // namespace sl
