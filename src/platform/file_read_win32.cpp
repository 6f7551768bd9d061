/*
 * Reads regular files by position through a Windows handle that InputFile owns. Both link policies
 * meet in openPath, which opens the path, rejects what is not a disk file, a directory or a
 * name-surrogate reparse point, and records the size; a reparse point of another kind is opened a
 * second time for its content. The open_ flag decides who closes the handle, and readAt passes an
 * explicit offset with each read.
 */
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file_read.h"
#include "platform/handle_win32.h"
#include "platform/os_error_win32.h"
#include "platform/wide_win32.h"

namespace sl::fs {

using win32::kShareAll;

// The handle value is copied, so the source must lose its open_ flag, or both destructors would
// close the same handle.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_),
      open_(std::exchange(other.open_, false)),
      path_(std::move(other.path_)),
      size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    open_ = std::exchange(other.open_, false);
    path_ = std::move(other.path_);
    size_ = other.size_;
  }
  return *this;
}

InputFile::~InputFile() {
  close();
}

void InputFile::close() {
  if (open_) ::CloseHandle(handle_);
  open_ = false;
}

Result<InputFile> InputFile::openIn(const Directory&, const std::string&, const std::string& path) {
  // A Directory holds no handle here: queries take whole paths.
  return open(path);
}

Result<InputFile> InputFile::open(const std::string& path) {
  return openPath(path, /*followLinks=*/false);
}

Result<InputFile> InputFile::openFollowingLinks(const std::string& path) {
  return openPath(path, /*followLinks=*/true);
}

Result<InputFile> InputFile::openPath(const std::string& path, bool followLinks) {
  Result<InputFile> result;
  const std::wstring wpath = win32::apiPath(path);
  // A final reparse point is opened as itself and refused when it stands
  // for another name (a link or junction), never followed, unless asked.
  HANDLE h = ::CreateFileW(wpath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    result.error = win32::pathError("open", path, ::GetLastError());
    return result;
  }
  InputFile& file = result.value;
  // Owned by the file from here on, so that close() below releases it whichever check fails.
  file.handle_ = h;
  file.open_ = true;
  file.path_ = path;
  BY_HANDLE_FILE_INFORMATION info{};
  // Pipes and character devices such as the console can be opened by name too; they stop here,
  // before file information is asked of them.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    result.error = Error::make("open " + path + ": not a regular file");
  } else if (!::GetFileInformationByHandle(h, &info)) {
    result.error = win32::pathError("read", path, ::GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.error = Error::make("open " + path + ": not a regular file");
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // The attribute says only that there is a reparse point; its tag says of which kind. Symbolic
    // links and junctions are name surrogates and are refused, as is a tag that cannot be read.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
        IsReparseTagNameSurrogate(tag.ReparseTag)) {
      result.error = Error::make("open " + path + ": not a regular file");
    } else {
      // A placeholder or deduplicated file: its content is read through
      // the system's own handling of it.
      HANDLE content =
          ::CreateFileW(wpath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
      // If the second open fails, the file still holds the first handle, and the common error path
      // closes it.
      if (content == INVALID_HANDLE_VALUE) {
        result.error = win32::pathError("open", path, ::GetLastError());
      } else {
        ::CloseHandle(h);
        file.handle_ = content;
      }
    }
  }
  if (result.error) {
    file.close();
  } else {
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967296 + 5 = 4294967301.
    file.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  return result;
}

Result<std::size_t> InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t count) const {
  std::size_t got = 0;
  while (got < count) {
    // ReadFile counts in 32 bits, so a large request goes in pieces of at most 1 MiB: 2.5 MiB
    // takes reads of 1, 1 and 0.5 MiB.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - got, 1 << 20));
    OVERLAPPED at{};
    // The 64-bit position is split into its low and high halves; position 0x100000005 gives Offset
    // 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>((offset + got) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD n = 0;
    if (!::ReadFile(handle_, buffer + got, want, &n, &at)) {
      const DWORD code = ::GetLastError();
      // With an explicit offset, a read at or past the end fails with this code instead of giving
      // zero bytes. It is the normal end, so what was gathered is returned without an error.
      if (code == ERROR_HANDLE_EOF) break;
      return {got, win32::pathError("read", path_, code)};
    }
    if (n == 0) break;
    got += n;
  }
  return {got, {}};
}

}  // namespace sl::fs
