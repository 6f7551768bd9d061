// Text at the Windows API boundary: UTF-16 there, UTF-8 inside the
// launcher.
#pragma once

#include <string>
#include <string_view>

namespace sl::win32 {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// A path for the file API. An absolute path too long for the classic limit
// of 260 units gets the "\\?\" prefix (UNC paths "\\?\UNC\"), which lifts the
// limit up to 32767 units; the prefix also turns off the system's own
// cleaning, so it is only added to a path that needs none (no "/", no
// empty, "." or ".." element). Every other path stays as it is.
std::wstring apiPath(std::string_view path);

}  // namespace sl::win32
