#include <windows.h>
// After windows.h, which it depends on.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/os_error_win32.h"
#include "platform/self.h"

namespace sl::self {
namespace {

// The longest path the system hands out, in UTF-16 units.
constexpr DWORD kLongestPath = 32768;

class ArgumentList {
 public:
  explicit ArgumentList(wchar_t** argv) : argv_(argv) {}
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;
  ~ArgumentList() {
    if (argv_ != nullptr) ::LocalFree(argv_);
  }
  wchar_t** get() const { return argv_; }

 private:
  wchar_t** argv_;
};

class EnvironmentBlock {
 public:
  EnvironmentBlock() : block_(::GetEnvironmentStringsW()) {}
  EnvironmentBlock(const EnvironmentBlock&) = delete;
  EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;
  ~EnvironmentBlock() {
    if (block_ != nullptr) ::FreeEnvironmentStringsW(block_);
  }
  const wchar_t* get() const { return block_; }

 private:
  wchar_t* block_;
};

}  // namespace

Result<std::string> executablePath() {
  // The result is cut short without an error code on some systems, so a
  // buffer filled to the last unit is taken as too small.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {{}, win32::pathError("GetModuleFileName", "", ::GetLastError())};
    if (n < buffer.size()) {
      buffer.resize(n);
      return {win32::narrow(buffer), {}};
    }
    if (buffer.size() >= kLongestPath) {
      return {{}, win32::pathError("GetModuleFileName", "", ERROR_INSUFFICIENT_BUFFER)};
    }
    buffer.resize(std::min<std::size_t>(buffer.size() * 2, kLongestPath));
  }
}

Result<std::string> currentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return {{}, win32::pathError("GetCurrentDirectory", ".", ::GetLastError())};
    // Too small: n is the size needed, terminator included.
    if (n < buffer.size()) {
      buffer.resize(n);
      return {win32::narrow(buffer), {}};
    }
    buffer.resize(n);
  }
}

std::vector<std::string> arguments() {
  int count = 0;
  const ArgumentList argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::string> args;
  if (argv.get() == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(win32::narrow(argv.get()[i]));
  return args;
}

std::vector<std::string> environment() {
  // Every entry as the system keeps it, the hidden per-drive current
  // directories ("=C:=C:\...") included: the business program inherits
  // them like any other entry.
  std::vector<std::string> entries;
  const EnvironmentBlock block;
  if (block.get() == nullptr) return entries;
  for (const wchar_t* entry = block.get(); *entry != L'\0';) {
    const std::wstring_view text(entry);
    entries.push_back(win32::narrow(text));
    entry += text.size() + 1;
  }
  return entries;
}

}  // namespace sl::self
