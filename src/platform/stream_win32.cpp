#include <windows.h>

#include <algorithm>

#include "platform/os_error_win32.h"
#include "platform/stream.h"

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

}  // namespace sl
