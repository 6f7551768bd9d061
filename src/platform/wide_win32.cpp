#include "platform/wide_win32.h"

#include "support/utf16.h"

namespace sl::win32 {
namespace {

// Below this length every path works without the prefix: 260 less room for
// the 8.3 name that directory APIs must be able to append.
constexpr std::size_t kShortPathLimit = 248;

// True when no element after `start` is empty, "." or "..", and the path
// holds no "/".
bool alreadyClean(std::wstring_view path, std::size_t start) {
  if (path.find(L'/') != std::wstring_view::npos) return false;
  std::size_t begin = start;
  while (begin <= path.size()) {
    std::size_t end = path.find(L'\\', begin);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view element = path.substr(begin, end - begin);
    // A trailing separator leaves an empty last element, which is harmless.
    if (element.empty() && end != path.size()) return false;
    if (element == L"." || element == L"..") return false;
    begin = end + 1;
  }
  return true;
}

}  // namespace

std::wstring wide(std::string_view text) {
  const std::u16string units = unicode::utf8ToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
  return unicode::utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring apiPath(std::string_view path) {
  std::wstring w = wide(path);
  if (w.size() < kShortPathLimit) return w;
  const bool drive = w.size() >= 3 &&
                     ((w[0] >= L'A' && w[0] <= L'Z') || (w[0] >= L'a' && w[0] <= L'z')) &&
                     w[1] == L':' && w[2] == L'\\';
  if (drive) return alreadyClean(w, 3) ? L"\\\\?\\" + w : w;
  // \\server\share\..., but not \\?\ or \\.\ paths, which are used as given.
  const bool unc = w.size() > 2 && w[0] == L'\\' && w[1] == L'\\' && w[2] != L'?' && w[2] != L'.';
  if (unc && alreadyClean(w, 2)) return L"\\\\?\\UNC\\" + w.substr(2);
  return w;
}

}  // namespace sl::win32
