// Glob patterns over "/"-separated relative paths, as --executable takes
// them: "*" matches any run of characters within one segment, "?" one
// character other than "/", "**" any run including "/" ("**/" also matches
// nothing, so "**/*.exe" matches "a.exe" and "bin/x/a.exe"). Every other
// character matches itself; the whole path must match.
#pragma once

#include <string_view>

namespace sl::kit {

bool globMatch(std::string_view pattern, std::string_view path);

}  // namespace sl::kit
