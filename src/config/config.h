// The embedded skill configuration: which Skill this launcher belongs to, the
// download URL templates and the business program's entry per platform.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "support/text_position.h"

namespace sl {

inline constexpr std::string_view kPlatformKeys[] = {
    "windows-amd64", "linux-amd64", "linux-arm64", "darwin-amd64", "darwin-arm64",
};

// One of the five platform keys, exactly.
bool supportedPlatform(std::string_view key);

// Whether the platform is Windows: executables end in ".exe" and files carry
// no execute bits.
bool windowsPlatform(std::string_view key);

// ".exe" for Windows, nothing elsewhere.
std::string_view executableSuffix(std::string_view key);

// The platform key of the host this program was built for.
std::string_view hostPlatformKey();

// The five keys for a sentence: "windows-amd64, linux-amd64, linux-arm64,
// darwin-amd64 or darwin-arm64", with `conjunction` ("or", "and") before
// the last.
std::string platformKeyList(std::string_view conjunction);

struct PlatformConfig {
  std::string entry;
};

// One rule that a configuration (or another JSON text the kit reads)
// breaks, as data for people and scripts.
struct ConfigProblem {
  std::string path;   // the field: "skillId", "platforms.linux-amd64.entry"; empty: the text
  std::string rule;   // the rule it breaks, in English
  std::string found;  // the value found, as JSON text; empty when there is none to show
  // The launcher's own text for it (its manifest_invalid message); for a
  // rule only the kit applies (repeated keys, format characters in URLs,
  // the text's encoding), the rule in English.
  Error error;
  // Where in the JSON text: the field's value; for a missing field the
  // object it is missing from; for a problem of the text itself (a syntax
  // error, an unknown key, a wrong type, a repeated key) its place. Line
  // and column from 1; 0 when there is no text to point into (no base64).
  std::size_t line = 0;
  std::size_t column = 0;
  bool missing = false;  // the field is absent (or null)
  // The byte offset line and column stand for; kNoPosition before they are
  // placed (or when there is none).
  std::size_t offset = kNoPosition;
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

  // The validation rules; the first failure is returned. It is the error of
  // the first of problems().
  Error validate() const;

  // Every rule the configuration breaks, in the order validate() checks
  // them; empty when it is valid.
  std::vector<ConfigProblem> problems() const;

  // Renders a URL template ({skill}, {version}, {platform}) and checks the
  // result with validateHttpsUrl. On failure the URL is empty.
  Result<std::string> archiveUrl(std::string_view urlTemplate, std::string_view version,
                                 std::string_view platform) const;
};

// Strict decoding of exactly one JSON object into a Config.
Error decodeJson(std::string_view bytes, Config& config);

// Base64-decodes, decodes and validates the embedded configuration text.
// The error is that of the first problem checkConfigText() lists.
Result<Config> decodeConfig(std::string_view base64Text);

// A configuration with every problem it has: unknown keys and values of the
// wrong type, then the rules' problems. A text that cannot be decoded (bad
// base64, JSON that is not well-formed) is one problem, and then no rule is
// checked.
struct ConfigReport {
  Config config;
  bool decoded = false;
  std::vector<ConfigProblem> problems;
  // Where each field and object of the text begins (the first byte of its
  // value), by path: "" for the whole object, "skillId", "platforms",
  // "platforms.linux-amd64", "platforms.linux-amd64.entry"; for a repeated
  // key, its last (the one the launcher takes).
  std::map<std::string, TextPosition, std::less<>> positions;

  // The position of `path`, or else of the closest object around it that
  // the text has; {0, 0} when it has neither.
  TextPosition positionOf(std::string_view path) const;

  // Adds a problem found beside the reading (a platform a launcher needs,
  // a text too large for it), placed at its field or the object around it.
  void add(ConfigProblem problem);
};

// The embedded configuration text (standard base64 of the JSON).
ConfigReport checkConfigText(std::string_view base64Text);
// The configuration as JSON.
ConfigReport checkConfigJson(std::string_view json);

// Besides the launcher's rules, the kit refuses in a configuration what
// would make it mean different things to different readers, and in every
// other JSON text it reads (runtime-package.json) the first two:
// - a text saved in another encoding than UTF-8 without a byte-order mark
//   (one problem, and nothing more of it is read);
// - a key repeated in one object, byte for byte or by case folding (the
//   launcher takes the last, other readers the first or none);
// - URLs that hold format characters (Unicode category Cf: the
//   bidirectional controls such as U+202E, zero-width characters), written
//   or %-escaped, which show a reader another address than the one used.
//
// The first two for any JSON text, each placed at its line and column.
std::vector<ConfigProblem> jsonTextProblems(std::string_view text);

}  // namespace sl
