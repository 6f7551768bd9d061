// The embedded skill configuration: which Skill this launcher belongs to, the
// download URL templates and the business program's entry per platform.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "support/error.h"

namespace sl {

inline constexpr std::string_view kPlatformKeys[] = {
    "windows-amd64", "linux-amd64", "linux-arm64", "darwin-amd64", "darwin-arm64",
};

// One of the five platform keys, exactly.
bool supportedPlatform(std::string_view key);

struct PlatformConfig {
  std::string entry;
};

struct Config {
  std::int64_t schemaVersion = 0;
  std::int64_t launcherProtocolVersion = 0;
  std::string skillId;
  std::string skillVersion;
  std::string installDocUrl;
  std::string runtimeArchiveUrlTemplate;
  std::string skillArchiveUrlTemplate;
  std::map<std::string, PlatformConfig> platforms;

  // The validation rules; the first failure is returned.
  Error validate() const;

  // Renders a URL template ({skill}, {version}, {platform}) and checks the
  // result with validateHttpsUrl. On failure the URL is empty.
  Result<std::string> archiveUrl(std::string_view urlTemplate, std::string_view version,
                                 std::string_view platform) const;
};

// Strict decoding of exactly one JSON object into a Config.
Error decodeJson(std::string_view bytes, Config& config);

// Base64-decodes, decodes and validates the embedded configuration text.
Result<Config> decodeConfig(std::string_view base64Text);

}  // namespace sl
