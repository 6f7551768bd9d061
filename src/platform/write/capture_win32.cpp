/*
 * Creates a temporary file, runs the command with its standard output going there, then reads the
 * file back through the same handle up to the limit. That handle must outlive run(), because
 * closing the last one deletes the file.
 */
#include <windows.h>

#include "platform/handle_win32.h"
#include "platform/os_error_win32.h"
#include "platform/write/capture.h"

namespace sl::process {

Result<Captured> runCapturingOutput(Command command, std::size_t limit) {
  wchar_t directory[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, directory);
  if (n == 0 || n > MAX_PATH) return {{}, win32::pathError("GetTempPath", "", ::GetLastError())};
  wchar_t name[MAX_PATH + 1];
  // A unique number of 0 makes the system pick an unused name and create the file, so the open
  // below uses CREATE_ALWAYS on an existing file.
  if (::GetTempFileNameW(directory, L"slk", 0, name) == 0) {
    return {{}, win32::pathError("create", win32::narrow(directory), ::GetLastError())};
  }
  // Deleted when the last handle closes: nothing is left behind.
  win32::UniqueHandle file(::CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!file.valid()) return {{}, win32::pathError("create", win32::narrow(name), ::GetLastError())};
  command.standardOutput = Stream::fromHandle(file.get());
  Result<int> code = run(command);
  if (code.error) return {{}, code.error};
  Captured captured;
  captured.exitCode = code.value;
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN)) {
    return {{}, win32::pathError("seek", win32::narrow(name), ::GetLastError())};
  }
  char buffer[65536];
  while (captured.output.size() < limit) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      return {{}, win32::pathError("read", win32::narrow(name), ::GetLastError())};
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    captured.output.append(buffer, got);
  }
  // Reads come in whole buffers: for a limit of 70000, two full reads give 131072 bytes, cut here
  // to 70000.
  if (captured.output.size() > limit) captured.output.resize(limit);
  return {std::move(captured), {}};
}

}  // namespace sl::process
