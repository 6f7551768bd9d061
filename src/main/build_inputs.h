// The two fixed inputs of a launcher build, read from the configuration
// region (src/image/region_layout.h) that the generated build_inputs.cpp
// fills and the kit's stamp rewrites.
#pragma once

#include <string_view>

namespace sl::build {

// The build's platform key, such as "linux-amd64".
std::string_view platformKey();

// The embedded configuration text (standard base64 of one JSON object),
// exactly as supplied to the build.
std::string_view embeddedConfig();

}  // namespace sl::build
