// The two fixed inputs of a launcher build, defined in a generated source file.
#pragma once

#include <string_view>

namespace sl::build {

// The build's platform key, such as "linux-amd64".
std::string_view platformKey();

// The embedded configuration text (standard base64 of one JSON object),
// exactly as supplied to the build.
std::string_view embeddedConfig();

}  // namespace sl::build
