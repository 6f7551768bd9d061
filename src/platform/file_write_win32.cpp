/*
 * Replaces a file by writing a temporary sibling and moving it over the target, and tells whether
 * two paths lead to one file. In replaceFile the bytes are written and the handle closed before
 * the move, so the target keeps its old content until the new file is complete.
 */
#include <windows.h>

#include <algorithm>
#include <random>

#include "platform/file_write.h"
#include "platform/os_error_win32.h"

namespace sl::fs {

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  // The handle is reset after the first close, so the destructor that follows an explicit close
  // does nothing. With no handle held it reports success.
  bool close() {
    const bool ok = !valid() || ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(std::wstring path) : path_(std::move(path)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  void release() { path_.clear(); }

 private:
  std::wstring path_;
};

bool fileId(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Zero access asks for attributes only, not for the content, and FILE_FLAG_BACKUP_SEMANTICS is
  // what allows a directory to be opened.
  const Handle h(::CreateFileW(win32::apiPath(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return h.valid() && ::GetFileInformationByHandle(h.get(), &info);
}

}  // namespace

Result<bool> sameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  if (!fileId(a, ia) || !fileId(b, ib)) return {false, {}};
  // A file index is unique only within its volume, so the serial number has to match as well.
  return {ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
              ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow,
          {}};
}

Error replaceFile(const std::string& target, std::string_view bytes, std::uint32_t) {
  // Windows accepts both separators. For "out/a.zip" the directory is "out/", the base "a.zip",
  // and a drawn 42 gives "out/.a.zip.tmp42".
  const std::size_t slash = target.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device random;
  std::string temporary;
  HANDLE raw = INVALID_HANDLE_VALUE;
  for (int attempt = 0; raw == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = dir + "." + base + ".tmp" + std::to_string(random() % 1000000000);
    // CREATE_NEW fails on an existing name instead of opening it, and the loop then draws another
    // number, up to 101 tries. Share mode 0 keeps others from opening the file while it is
    // written.
    raw = ::CreateFileW(win32::apiPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD code = ::GetLastError();
    if (raw == INVALID_HANDLE_VALUE && (code != ERROR_FILE_EXISTS || attempt >= 100)) {
      return win32::pathError("create", temporary, code);
    }
  }
  Handle file(raw);
  TemporaryName name(win32::apiPath(temporary));
  while (!bytes.empty()) {
    // WriteFile counts in 32 bits, so each call is given at most 1 MiB.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD wrote = 0;
    if (!::WriteFile(file.get(), bytes.data(), want, &wrote, nullptr)) {
      return win32::pathError("write", temporary, ::GetLastError());
    }
    bytes.remove_prefix(wrote);
  }
  // The handle shares nothing, so the move below would fail while it is open.
  if (!file.close()) return win32::pathError("close", temporary, ::GetLastError());
  if (!::MoveFileExW(win32::apiPath(temporary).c_str(), win32::apiPath(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING)) {
    return win32::pathError("rename to", target, ::GetLastError());
  }
  // The name has moved away, so the destructor must no longer delete it.
  name.release();
  return {};
}

}  // namespace sl::fs
