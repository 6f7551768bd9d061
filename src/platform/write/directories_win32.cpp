#include <windows.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/os_error_win32.h"
#include "platform/write/directories.h"

namespace sl::fs {

Error createDirectories(const std::string& path) {
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end != path.size() && path[end] != '\\' && path[end] != '/') continue;
    const std::string prefix = path.substr(0, end);
    // "C:" and "\\host\share" are volumes, not directories to make.
    if (prefix.size() == 2 && prefix[1] == ':') continue;
    if (prefix.rfind("\\\\", 0) == 0 && std::count(prefix.begin(), prefix.end(), '\\') < 4)
      continue;
    if (::CreateDirectoryW(win32::apiPath(prefix).c_str(), nullptr)) continue;
    const DWORD code = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(win32::apiPath(prefix).c_str());
    if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      continue;
    return win32::pathError("mkdir", prefix, code);
  }
  return {};
}

Error setPermissions(const std::string&, std::uint32_t) {
  return {};
}

Result<std::string> makeTemporaryDirectory(std::string_view prefix) {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return {{}, win32::pathError("GetTempPath", "", ::GetLastError())};
  const std::string base = win32::narrow(std::wstring_view(buffer, n));
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const std::string path = base + std::string(prefix) + std::to_string(random() % 1000000000);
    if (::CreateDirectoryW(win32::apiPath(path).c_str(), nullptr)) return {path, {}};
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS || attempt >= 100) {
      return {{}, win32::pathError("mkdir", path, code)};
    }
  }
}

Error removeTree(const std::string& path) {
  const std::wstring api = win32::apiPath(path);
  const DWORD attributes = ::GetFileAttributesW(api.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return win32::isNotFound(code) ? Error() : win32::pathError("stat", path, code);
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    ::SetFileAttributesW(api.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  // A reparse point (link or junction) is removed itself, never entered.
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW data;
    const std::string pattern = path + "\\*";
    HANDLE find = ::FindFirstFileW(win32::apiPath(pattern).c_str(), &data);
    std::vector<std::string> names;
    // No first name at all is an empty directory only on file systems that
    // list no "." in it.
    DWORD end = find == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_NO_MORE_FILES;
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = win32::narrow(data.cFileName);
        if (name != "." && name != "..") names.push_back(name);
      } while (::FindNextFileW(find, &data));
      // The listing ends on an error as on its last name: a directory not
      // fully read would not be emptied.
      end = ::GetLastError();
      ::FindClose(find);
    }
    if (end != ERROR_NO_MORE_FILES && end != ERROR_FILE_NOT_FOUND) {
      return win32::pathError("readdir", path, end);
    }
    for (const std::string& name : names) {
      if (Error e = removeTree(path + "\\" + name)) return e;
    }
  }
  if (directory) {
    if (!::RemoveDirectoryW(api.c_str())) return win32::pathError("rmdir", path, ::GetLastError());
  } else if (!::DeleteFileW(api.c_str())) {
    return win32::pathError("unlink", path, ::GetLastError());
  }
  return {};
}

Result<std::string> makeDirectoryBeside(const std::string& target) {
  std::string trimmed = target;
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/'))
    trimmed.pop_back();
  const std::size_t slash = trimmed.find_last_of("\\/");
  const std::string parent = slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const std::string path = parent + "." + name + ".tmp-" + std::to_string(random() % 1000000000);
    if (::CreateDirectoryW(win32::apiPath(path).c_str(), nullptr)) return {path, {}};
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS || attempt >= 100) {
      return {{}, win32::pathError("mkdir", path, code)};
    }
  }
}

Error renameDirectory(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing `to` is refused.
  if (!::MoveFileExW(win32::apiPath(from).c_str(), win32::apiPath(to).c_str(), 0)) {
    return win32::pathError("rename", to, ::GetLastError());
  }
  return {};
}

}  // namespace sl::fs
