// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding required).
#pragma once

#include <string>
#include <string_view>

#include "support/error.h"

namespace sl {

// Decodes standard base64. Line feeds and carriage returns anywhere in the
// text are skipped; any other character outside the alphabet, a missing or
// misplaced "=" and a truncated final group are errors whose text names the
// offending input byte offset.
Result<std::string> decodeBase64(std::string_view text);

// Encodes bytes as standard base64 with padding (used by tools and tests).
std::string encodeBase64(std::string_view bytes);

}  // namespace sl
