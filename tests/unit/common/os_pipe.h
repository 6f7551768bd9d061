// An anonymous pipe for tests that capture what the code under test writes
// to a Stream.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>

#include "platform/stream.h"

namespace sl::test {

class OsPipe {
 public:
#if defined(_WIN32)
  OsPipe() {
    ok_ = ::CreatePipe(&read_, &write_, nullptr, 1 << 16) != FALSE;
  }
#else
  OsPipe() {
    int fds[2];
    ok_ = ::pipe(fds) == 0;
    if (ok_) {
      read_ = fds[0];
      write_ = fds[1];
    }
  }
#endif
  ~OsPipe() {
    closeReader();
    closeWriter();
  }
  OsPipe(const OsPipe&) = delete;
  OsPipe& operator=(const OsPipe&) = delete;

  bool ok() const {
    return ok_;
  }
  Stream writer() const {
    return Stream::fromHandle(write_);
  }

  void closeReader() {
    close(read_);
  }
  void closeWriter() {
    close(write_);
  }

  // Everything written so far; closes the write end first so that the read
  // ends at the end of the data.
  std::string drain() {
    closeWriter();
    std::string text;
    char buffer[4096];
    for (;;) {
#if defined(_WIN32)
      DWORD n = 0;
      if (!::ReadFile(read_, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
#else
      const ssize_t n = ::read(read_, buffer, sizeof buffer);
      if (n <= 0) break;
#endif
      text.append(buffer, static_cast<std::size_t>(n));
    }
    closeReader();
    return text;
  }

 private:
  using Handle = Stream::NativeHandle;
#if defined(_WIN32)
  static constexpr Handle kNone = nullptr;
  static void close(Handle& h) {
    if (h != kNone) ::CloseHandle(h);
    h = kNone;
  }
#else
  static constexpr Handle kNone = -1;
  static void close(Handle& h) {
    if (h != kNone) ::close(h);
    h = kNone;
  }
#endif

  bool ok_ = false;
  Handle read_ = kNone;
  Handle write_ = kNone;
};

}  // namespace sl::test
