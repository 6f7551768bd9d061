// Wording of system errors on Windows: the system's own text for the error
// code (English where the system has it), in the same "OP PATH: REASON"
// shape as on POSIX hosts.
#pragma once

#include <string>
#include <string_view>

#include "platform/wide_win32.h"
#include "support/error.h"

namespace sl::win32 {

// The system's text for an error code, trailing line breaks and dots
// removed; when the system has none, the kit's own words for the codes its
// file and process work can meet, and "error N" for any other.
std::string systemText(unsigned long code);

// True for the codes that mean the path, or a directory on its way, does not
// exist: file not found, path not found, network path not found.
bool isNotFound(unsigned long code);

// "OP PATH: REASON", of kind kNotFound when isNotFound(code).
Error pathError(std::string_view op, std::string_view path, unsigned long code);

}  // namespace sl::win32
