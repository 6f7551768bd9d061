/*
 * Writes the new tree on Windows by whole paths: nativePath puts a relative name below root_,
 * win32::apiPath turns that into the form the create calls take, and no directory stays open
 * between calls. A NewFile takes its bytes in order and is closed once, by finish or else by
 * close.
 */
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/os_error_win32.h"
#include "platform/write/new_tree.h"

namespace sl::fs {

NameLimits nameLimits() {
  // The "\\?\UNC\" form of a path and its ending zero take 9 of the
  // system's 32,767 units.
  return NameLimits{255, true, 32767 - 9};
}

Result<NewTree> NewTree::create(const std::string& root) {
  Result<NewTree> result;
  if (!::CreateDirectoryW(win32::apiPath(root).c_str(), nullptr)) {
    result.error = win32::pathError("mkdir", root, ::GetLastError());
    return result;
  }
  result.value.root_ = root;
  return result;
}

std::string NewTree::nativePath(std::string_view relative) const {
  std::string path = root_;
  if (!relative.empty()) {
    path += '\\';
    path += relative;
    // Only the part after the root is changed, so the root keeps its spelling: "a/b" below "C:/r"
    // becomes "C:/r\a\b".
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(root_.size()), path.end(), '/', '\\');
  }
  return path;
}

Error NewTree::makeDirectory(std::string_view relative) {
  const std::string path = nativePath(relative);
  if (!::CreateDirectoryW(win32::apiPath(path).c_str(), nullptr)) {
    return win32::pathError("mkdir", path, ::GetLastError());
  }
  return {};
}

Result<NewFile> NewTree::createFile(std::string_view relative) {
  Result<NewFile> result;
  result.value.path_ = nativePath(relative);
  // CREATE_NEW: a new file, never one that exists.
  HANDLE h = ::CreateFileW(win32::apiPath(result.value.path_).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    result.error = win32::pathError("create", result.value.path_, ::GetLastError());
    return result;
  }
  result.value.handle_ = h;
  result.value.open_ = true;
  return result;
}

void NewFile::close() {
  if (open_) ::CloseHandle(handle_);
  open_ = false;
}

Error NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD, so a larger size cast straight to it would lose its high bits;
    // 2.5 GiB is asked for as 1, 1 and 0.5 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) {
      return win32::pathError("write", path_, ::GetLastError());
    }
    bytes.remove_prefix(written);
  }
  return {};
}

Error NewFile::finish(std::uint32_t) {
  // Cleared before the close, so the destructor does not close the handle a second time even when
  // CloseHandle fails.
  open_ = false;
  if (!::CloseHandle(handle_)) return win32::pathError("close", path_, ::GetLastError());
  return {};
}

}  // namespace sl::fs
