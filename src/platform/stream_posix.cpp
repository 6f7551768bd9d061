#include <signal.h>
#include <unistd.h>

#include <cerrno>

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

bool Stream::writeOnce(std::string_view text) const {
  if (!present_) return false;
  // A reader that has gone away must not kill the launcher with SIGPIPE.
  // Ignoring the signal for the duration of the write discards it; the
  // disposition is restored right after, so nothing of it outlives the write.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const bool swapped = sigaction(SIGPIPE, &ignore, &previous) == 0;

  ssize_t n;
  do {
    n = ::write(handle_, text.data(), text.size());
  } while (n < 0 && errno == EINTR);

  if (swapped) sigaction(SIGPIPE, &previous, nullptr);
  return n >= 0 && static_cast<std::size_t>(n) == text.size();
}

}  // namespace sl
