#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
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

namespace {

// Removes one entry that is not walked into: a file, or a link or junction
// (removed itself, never entered), read-only or not.
Error removeEntry(const std::string& path, DWORD attributes) {
  const std::wstring api = win32::apiPath(path);
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    ::SetFileAttributesW(api.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!::RemoveDirectoryW(api.c_str())) return win32::pathError("rmdir", path, ::GetLastError());
  } else if (!::DeleteFileW(api.c_str())) {
    return win32::pathError("unlink", path, ::GetLastError());
  }
  return {};
}

// Removes every entry of the directory at `path` but its subdirectories,
// whose names it returns. Every name is read before any is removed.
Result<std::vector<std::string>> removeAllButDirectories(const std::string& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(win32::apiPath(path + "\\*").c_str(), &data);
  std::vector<std::pair<std::string, DWORD>> entries;
  // No first name at all is an empty directory only on file systems that
  // list no "." in it.
  DWORD end = find == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_NO_MORE_FILES;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = win32::narrow(data.cFileName);
      if (name != "." && name != "..") entries.emplace_back(std::move(name), data.dwFileAttributes);
    } while (::FindNextFileW(find, &data));
    // The listing ends on an error as on its last name: a directory not
    // fully read would not be emptied.
    end = ::GetLastError();
    ::FindClose(find);
  }
  if (end != ERROR_NO_MORE_FILES && end != ERROR_FILE_NOT_FOUND) {
    return {{}, win32::pathError("readdir", path, end)};
  }
  std::vector<std::string> subdirectories;
  for (auto& [name, attributes] : entries) {
    const bool walked = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (walked) {
      subdirectories.push_back(std::move(name));
    } else if (Error e = removeEntry(path + "\\" + name, attributes)) {
      return {{}, e};
    }
  }
  return {std::move(subdirectories), {}};
}

}  // namespace

Error removeTree(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win32::apiPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return win32::isNotFound(code) ? Error() : win32::pathError("stat", path, code);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return removeEntry(path, attributes);
  }
  // Depth first without recursion (a tree may be thousands of levels deep):
  // each level keeps the names of the subdirectories it has left and where
  // its path ends.
  struct Level {
    std::vector<std::string> subdirectories;
    std::size_t parentPathLength;
  };
  std::string native = path;
  std::vector<Level> levels;
  Result<std::vector<std::string>> rest = removeAllButDirectories(native);
  if (rest.error) return rest.error;
  levels.push_back(Level{std::move(rest.value), 0});
  for (;;) {
    Level& level = levels.back();
    if (!level.subdirectories.empty()) {
      const std::string child = native + "\\" + level.subdirectories.back();
      level.subdirectories.pop_back();
      rest = removeAllButDirectories(child);
      if (rest.error) return rest.error;
      levels.push_back(Level{std::move(rest.value), native.size()});
      native = child;
      continue;
    }
    const DWORD own = ::GetFileAttributesW(win32::apiPath(native).c_str());
    if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_READONLY)) {
      ::SetFileAttributesW(win32::apiPath(native).c_str(), own & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!::RemoveDirectoryW(win32::apiPath(native).c_str())) {
      return win32::pathError("rmdir", native, ::GetLastError());
    }
    if (levels.size() == 1) return {};
    native.resize(level.parentPathLength);
    levels.pop_back();
  }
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
