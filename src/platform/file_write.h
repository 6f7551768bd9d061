// Writing whole files, for the kit (the launcher never writes a file). A
// file is written under a temporary name beside its target and renamed over
// it, so a reader sees the old file or the new one and a failure leaves the
// target as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::fs {

// Whether two paths name one file (the same device and file number, links
// followed); false when either does not exist.
Result<bool> sameFile(const std::string& a, const std::string& b);

// Writes `bytes` to a new file beside `target`, gives it the mode bits
// `permissions` exactly (no umask; ignored on Windows), and renames it to
// `target`, replacing a file there. On failure the temporary file is removed
// and nothing else has changed.
Error replaceFile(const std::string& target, std::string_view bytes, std::uint32_t permissions);

}  // namespace sl::fs
