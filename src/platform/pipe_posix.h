// A pipe whose two ends are closed on exec and sit above the standard
// streams. Shared by the POSIX process files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_posix.h"

namespace sl::posix {

// Returns 0, or the errno of the failure.
inline int openPipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int fds[2];
#if defined(__linux__) && !defined(SL_POSIX_PORTABLE)
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
#else
  // No pipe2 on macOS. Only one thread runs here, so nothing can fork
  // between the two calls and pass the ends on.
  if (::pipe(fds) != 0) return errno;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  // With a standard stream closed the pipe could land at 0, 1 or 2, where a
  // child's streams go; keep it above them.
  for (int& fd : fds) {
    if (fd < 3) {
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      const int err = errno;
      ::close(fd);
      fd = moved;
      if (moved < 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        return err;
      }
    }
  }
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return 0;
}

}  // namespace sl::posix
