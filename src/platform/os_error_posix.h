// Wording of system errors on POSIX hosts. The texts are the launcher's own
// rather than strerror()'s, so the same failure reads the same on every
// libc.
#pragma once

#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::posix {

std::string errnoText(int err);

// "OP PATH: REASON", of kind kNotFound when err is ENOENT.
Error pathError(std::string_view op, std::string_view path, int err);

}  // namespace sl::posix
