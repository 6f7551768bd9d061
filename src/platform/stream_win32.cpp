#include <windows.h>

#include <algorithm>

#include "platform/os_error_win32.h"
#include "platform/stream.h"
#include "platform/wide_win32.h"

namespace sl {
namespace {

// A process started without a stream has a null handle in its place.
Stream standardStream(DWORD which) {
  const HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return Stream::absent();
  return Stream::fromHandle(h);
}

}  // namespace

Stream Stream::standardInput() {
  return standardStream(STD_INPUT_HANDLE);
}
Stream Stream::standardOutput() {
  return standardStream(STD_OUTPUT_HANDLE);
}
Stream Stream::standardError() {
  return standardStream(STD_ERROR_HANDLE);
}

Error Stream::writeAll(std::string_view text) const {
  if (!present_) return Error::make("the stream is absent");
  // The bytes go out as they are: no carriage return is added and nothing
  // is converted for a console, whatever the handle is.
  for (std::size_t done = 0; done < text.size();) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(static_cast<HANDLE>(handle_), text.data() + done, want, &written, nullptr)) {
      return Error::make(win32::systemText(::GetLastError()));
    }
    if (written == 0) return Error::make("the stream took nothing");
    done += written;
  }
  return {};
}

bool Stream::isTerminal() const {
  DWORD mode = 0;
  return present_ && ::GetConsoleMode(static_cast<HANDLE>(handle_), &mode) != 0;
}

Error Stream::writeText(std::string_view text) const {
  if (!isTerminal()) return writeAll(text);
  const std::wstring wide = win32::wide(text);
  for (std::size_t done = 0; done < wide.size();) {
    // A console takes a bounded piece per call.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(static_cast<HANDLE>(handle_), wide.data() + done, want, &written,
                         nullptr)) {
      return Error::make(win32::systemText(::GetLastError()));
    }
    if (written == 0) return Error::make("the console took nothing");
    done += written;
  }
  return {};
}

}  // namespace sl
