/*
 * Tells consoles from other handles and writes text accordingly: UTF-16 in pieces to a console,
 * unchanged bytes through Stream::writeAll otherwise.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/os_error_win32.h"
#include "platform/wide_win32.h"
#include "platform/write/console.h"

namespace sl::console {

bool isTerminal(const Stream& stream) {
  DWORD mode = 0;
  // GetConsoleMode fails for a file or pipe, so its success is the answer; the mode itself is not
  // used.
  return stream.present() && ::GetConsoleMode(static_cast<HANDLE>(stream.handle()), &mode) != 0;
}

Error writeText(const Stream& stream, std::string_view text) {
  if (!isTerminal(stream)) return stream.writeAll(text);
  const std::wstring wide = win32::wide(text);
  // Progress counts UTF-16 units, not bytes: 20000 units go out as 8192, 8192 and 3616 if each
  // call takes all it is offered.
  for (std::size_t done = 0; done < wide.size();) {
    // A console takes a bounded piece per call.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(static_cast<HANDLE>(stream.handle()), wide.data() + done, want, &written,
                         nullptr)) {
      return Error::make(win32::systemText(::GetLastError()));
    }
    if (written == 0) return Error::make("the console took nothing");
    done += written;
  }
  return {};
}

bool filesHaveExecuteBits() {
  return false;
}

}  // namespace sl::console
