// The embedded skill configuration: which Skill this launcher belongs to, the
// download URL templates and the business program's entry per platform.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace sl {

inline constexpr std::string_view kPlatformKeys[] = {
    "windows-amd64", "linux-amd64", "linux-arm64", "darwin-amd64", "darwin-arm64",
};

// One of the five platform keys, exactly.
bool supportedPlatform(std::string_view key);

struct PlatformConfig {
  std::string Entry;
};

// One rule that a configuration breaks, as data for people and scripts.
struct ConfigProblem {
  std::string path;   // the field: "skillId", "platforms.linux-amd64.entry"; empty: the text
  std::string rule;   // the rule it breaks, in English
  std::string found;  // the value found, as JSON text; empty when there is none to show
  Error error;        // the launcher's own text for it (its manifest_invalid message)
};

struct Config {
  std::int64_t SchemaVersion = 0;
  std::int64_t LauncherProtocolVersion = 0;
  std::string SkillID;
  std::string SkillVersion;
  std::string InstallDocURL;
  std::string RuntimeArchiveURLTemplate;
  std::string SkillArchiveURLTemplate;
  std::map<std::string, PlatformConfig> Platforms;

  // The validation rules; the first failure is returned. It is the error of
  // the first of problems().
  Error validate() const;

  // Every rule the configuration breaks, in the order validate() checks
  // them; empty when it is valid.
  std::vector<ConfigProblem> problems() const;

  // Renders a URL template ({skill}, {version}, {platform}) and checks the
  // result with validateHTTPS. On failure the URL is empty.
  Result<std::string> archiveURL(std::string_view urlTemplate, std::string_view version,
                                 std::string_view platform) const;
};

// Strict decoding of exactly one JSON object into a Config.
Error decodeJSON(std::string_view bytes, Config& config);

// Base64-decodes, decodes and validates the embedded configuration text.
// The error is that of the first problem checkConfigText() lists.
Result<Config> decodeConfig(std::string_view base64Text);

// A configuration with every problem it has. A text that cannot be decoded
// (bad base64, bad JSON, an unknown key, a value of the wrong type) is one
// problem, and then no rule is checked.
struct ConfigReport {
  Config config;
  bool decoded = false;
  std::vector<ConfigProblem> problems;
};

// The embedded configuration text (standard base64 of the JSON).
ConfigReport checkConfigText(std::string_view base64Text);
// The configuration as JSON.
ConfigReport checkConfigJSON(std::string_view json);

}  // namespace sl
