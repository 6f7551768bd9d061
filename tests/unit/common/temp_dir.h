// Temporary directories for tests that work on real files, and the few
// file operations whose Windows form differs from POSIX enough to need a
// helper: symbolic links (which Windows may refuse to create) and removing
// a tree without ever following a link out of it.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>
#include <string_view>

#include "support/utf16.h"

namespace sl::test {

// Why a test could not build what it needs on this system.
inline constexpr std::string_view kNoSymlinks =
    "this system creates no symbolic links (Windows without the privilege or developer mode, "
    "or Wine, whose CreateSymbolicLinkW does nothing)";
inline constexpr std::string_view kNoSpecialFiles =
    "Windows has no named pipes, sockets or device nodes in the file system";

#if defined(_WIN32)

inline std::wstring widePath(std::string_view utf8) {
  const std::u16string units = unicode::utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

inline std::string narrowPath(std::wstring_view wide) {
  return unicode::utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// "/" in a test's relative path becomes the native separator.
inline std::string nativeRelative(std::string_view rel) {
  std::string out(rel);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// A new empty directory below the system's temporary directory.
inline std::string makeTempDirectory(std::string_view prefix) {
  wchar_t base[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) std::abort();
  std::wstring dir(base, n);
  while (!dir.empty() && dir.back() == L'\\') dir.pop_back();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring candidate =
        dir + L"\\" + widePath(prefix) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
        std::to_wstring(::GetTickCount64() % 100000) + L"-" + std::to_wstring(attempt);
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) return narrowPath(candidate);
    if (::GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
  }
  std::abort();
}

// Removes the entry and, for a real directory, everything below it. A
// reparse point is removed as itself and never entered.
inline void removeTree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") removeTree(path + L"\\" + data.cFileName);
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
  }
  if (directory) {
    ::RemoveDirectoryW(path.c_str());
  } else {
    ::DeleteFileW(path.c_str());
  }
}

// Creates a symbolic link and tells whether one now stands at `link`.
// Windows lets only privileged users or developer mode create links, and
// Wine's CreateSymbolicLinkW reports success without creating anything.
inline bool makeSymlink(const std::string& link, const std::string& target) {
  const std::wstring wlink = widePath(link);
  std::wstring wtarget = widePath(target);
  for (wchar_t& c : wtarget) {
    if (c == L'/') c = L'\\';
  }
  // A relative target is resolved against the link's own directory.
  std::wstring resolved = wtarget;
  if (!(wtarget.size() >= 2 && (wtarget[1] == L':' || wtarget[0] == L'\\'))) {
    resolved = wlink.substr(0, wlink.rfind(L'\\') + 1) + wtarget;
  }
  const DWORD targetAttributes = ::GetFileAttributesW(resolved.c_str());
  DWORD flags = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (targetAttributes != INVALID_FILE_ATTRIBUTES &&
      (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  ::CreateSymbolicLinkW(wlink.c_str(), wtarget.c_str(), flags);
  const DWORD attributes = ::GetFileAttributesW(wlink.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

#else

inline std::string nativeRelative(std::string_view rel) {
  return std::string(rel);
}

// A new empty directory below $TMPDIR (or /tmp); below /dev/shm instead when
// `inMemory` and there is one.
inline std::string makeTempDirectory(std::string_view prefix, bool inMemory = false) {
  const char* env = std::getenv("TMPDIR");
  std::string base = env != nullptr && *env != '\0' ? env : "/tmp";
  if (inMemory && ::access("/dev/shm", W_OK | X_OK) == 0) base = "/dev/shm";
  std::string pattern = base + "/" + std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

#endif

}  // namespace sl::test
