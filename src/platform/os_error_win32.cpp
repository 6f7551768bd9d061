#include "platform/os_error_win32.h"

#include <windows.h>

namespace sl::win32 {
namespace {

class LocalBuffer {
 public:
  LocalBuffer() = default;
  LocalBuffer(const LocalBuffer&) = delete;
  LocalBuffer& operator=(const LocalBuffer&) = delete;
  ~LocalBuffer() {
    if (p_ != nullptr) ::LocalFree(p_);
  }
  wchar_t** out() { return &p_; }
  const wchar_t* get() const { return p_; }

 private:
  wchar_t* p_ = nullptr;
};

}  // namespace

std::string systemText(unsigned long code) {
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  LocalBuffer buffer;
  DWORD n = ::FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<LPWSTR>(buffer.out()), 0, nullptr);
  if (n == 0) {
    n = ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<LPWSTR>(buffer.out()), 0,
                         nullptr);
  }
  if (n == 0) return "error " + std::to_string(code);
  std::wstring_view text(buffer.get(), n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return "error " + std::to_string(code);
  return narrow(text);
}

bool isNotFound(unsigned long code) {
  // A share that a reachable server doesn't have (ERROR_BAD_NET_NAME) is not
  // among them: the server answered, so the path is unusable rather than
  // absent.
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
}

Error pathError(std::string_view op, std::string_view path, unsigned long code) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += systemText(code);
  return Error::make(std::move(text), isNotFound(code) ? ErrorKind::kNotFound : ErrorKind::kPlain);
}

}  // namespace sl::win32
