#include "config/config.h"

#include <algorithm>
#include <optional>
#include <set>

#include "config/rules.h"
#include "support/base64.h"
#include "support/json_decode.h"
#include "support/json_keys.h"
#include "support/json_reader.h"
#include "support/json_writer.h"
#include "support/unicode.h"
#include "texts/texts.h"

namespace sl {

bool supportedPlatform(std::string_view key) {
  for (std::string_view k : kPlatformKeys) {
    if (k == key) return true;
  }
  return false;
}

bool windowsPlatform(std::string_view key) {
  return key.starts_with("windows-");
}

std::string_view executableSuffix(std::string_view key) {
  return windowsPlatform(key) ? ".exe" : "";
}

std::string_view hostPlatformKey() {
#if defined(_WIN32)
  return "windows-amd64";
#elif defined(__APPLE__) && defined(__aarch64__)
  return "darwin-arm64";
#elif defined(__APPLE__)
  return "darwin-amd64";
#elif defined(__aarch64__)
  return "linux-arm64";
#else
  return "linux-amd64";
#endif
}

std::string platformKeyList(std::string_view conjunction) {
  std::string list;
  for (std::size_t i = 0; i < std::size(kPlatformKeys); ++i) {
    if (i > 0)
      list += i + 1 < std::size(kPlatformKeys) ? ", " : " " + std::string(conjunction) + " ";
    list += kPlatformKeys[i];
  }
  return list;
}

namespace {

// What the kit's reading notes besides the values, so that it can report
// every problem at once and where it stands: the fields and objects present
// ("", "skillId", "platforms.linux-amd64.entry") with the offset of their
// values, and the members it passed over (an unknown key, a value of the
// wrong type) with their errors. The launcher reads without notes and stops
// at the first such member.
struct Notes {
  std::map<std::string, std::size_t, std::less<>> present;
  std::set<std::string, std::less<>> wrongType;  // reported once, as that
  std::vector<std::pair<std::string, Error>> skipped;
};

// A member's outcome (its value at `offset`): with notes, an unknown key or
// a wrong type is noted and the member skipped (the reader skips a value
// left unread).
Error noted(Notes* notes, std::string path, std::size_t offset, Error e) {
  if (notes == nullptr) return e;
  if (!e) {
    notes->present[std::move(path)] = offset;
    return {};
  }
  if (e.is(ErrorKind::kJsonUnknownField) || e.is(ErrorKind::kJsonType)) {
    if (e.is(ErrorKind::kJsonType)) notes->wrongType.insert(path);
    notes->skipped.emplace_back(std::move(path), std::move(e));
    return {};
  }
  return e;
}

enum class PlatformField { kEntry };
constexpr json::FieldName<PlatformField> kPlatformFields[] = {{"entry", PlatformField::kEntry}};

Error decodePlatformConfig(json::Reader& r, PlatformConfig& out, Notes* notes,
                           const std::string& prefix) {
  return r.readObject([&](const std::string& key) -> Error {
    const std::size_t at = r.offset();
    const std::optional<PlatformField> field = json::matchField(key, kPlatformFields);
    if (!field) return noted(notes, prefix + key, at, json::unknownField(key, at));
    switch (*field) {
      case PlatformField::kEntry:
        return noted(notes, prefix + "entry", at, json::readStringField(r, "entry", out.entry));
    }
    return {};
  });
}

Error decodePlatforms(json::Reader& r, std::map<std::string, PlatformConfig>& out, Notes* notes) {
  Result<bool> isNull = r.tryNull();
  if (isNull.error) return isNull.error;
  if (isNull.value) {
    out.clear();
    return {};
  }
  // A repeated "platforms" object adds to the entries read before it; a
  // repeated platform key replaces its entry, and null gives an empty one.
  return r.readObject([&](const std::string& key) -> Error {
    PlatformConfig entry;
    const std::size_t at = r.offset();
    Result<bool> entryNull = r.tryNull();
    if (entryNull.error) return entryNull.error;
    if (entryNull.value && notes != nullptr) notes->present["platforms." + key] = at;
    if (!entryNull.value) {
      const std::string path = "platforms." + key;
      if (Error e = noted(notes, path, at, decodePlatformConfig(r, entry, notes, path + "."))) {
        return e;
      }
    }
    out[key] = std::move(entry);
    return {};
  });
}

enum class ConfigField {
  kSchemaVersion,
  kLauncherProtocolVersion,
  kSkillId,
  kSkillVersion,
  kInstallDocUrl,
  kRuntimeArchiveUrlTemplate,
  kSkillArchiveUrlTemplate,
  kPlatforms,
};
constexpr json::FieldName<ConfigField> kConfigFields[] = {
    {"schemaVersion", ConfigField::kSchemaVersion},
    {"launcherProtocolVersion", ConfigField::kLauncherProtocolVersion},
    {"skillId", ConfigField::kSkillId},
    {"skillVersion", ConfigField::kSkillVersion},
    {"installDocUrl", ConfigField::kInstallDocUrl},
    {"runtimeArchiveUrlTemplate", ConfigField::kRuntimeArchiveUrlTemplate},
    {"skillArchiveUrlTemplate", ConfigField::kSkillArchiveUrlTemplate},
    {"platforms", ConfigField::kPlatforms},
};

Error decodeConfigField(json::Reader& r, Config& c, ConfigField field, Notes* notes) {
  switch (field) {
    case ConfigField::kSchemaVersion:
      return json::readInt64Field(r, "schemaVersion", c.schemaVersion);
    case ConfigField::kLauncherProtocolVersion:
      return json::readInt64Field(r, "launcherProtocolVersion", c.launcherProtocolVersion);
    case ConfigField::kSkillId:
      return json::readStringField(r, "skillId", c.skillId);
    case ConfigField::kSkillVersion:
      return json::readStringField(r, "skillVersion", c.skillVersion);
    case ConfigField::kInstallDocUrl:
      return json::readStringField(r, "installDocUrl", c.installDocUrl);
    case ConfigField::kRuntimeArchiveUrlTemplate:
      return json::readStringField(r, "runtimeArchiveUrlTemplate", c.runtimeArchiveUrlTemplate);
    case ConfigField::kSkillArchiveUrlTemplate:
      return json::readStringField(r, "skillArchiveUrlTemplate", c.skillArchiveUrlTemplate);
    case ConfigField::kPlatforms:
      return decodePlatforms(r, c.platforms, notes);
  }
  return {};
}

Error decodeConfigValue(json::Reader& r, Config& c, Notes* notes) {
  Result<bool> isNull = r.tryNull();
  if (isNull.error) return isNull.error;
  if (isNull.value) return {};
  if (notes != nullptr) notes->present[""] = r.offset();
  return r.readObject([&](const std::string& key) -> Error {
    const std::size_t at = r.offset();
    const std::optional<ConfigField> field = json::matchField(key, kConfigFields);
    if (!field) return noted(notes, key, at, json::unknownField(key, at));
    for (const auto& [name, f] : kConfigFields) {
      if (f == *field) {
        return noted(notes, std::string(name), at, decodeConfigField(r, c, f, notes));
      }
    }
    return {};
  });
}

}  // namespace

Error decodeJson(std::string_view bytes, Config& config) {
  return json::decodeSingleValue(bytes, text::kSingleValueMessage, [&](json::Reader& r) {
    return decodeConfigValue(r, config, nullptr);
  });
}

namespace {

// English for the leaf rules, for the kit's readers, from the kind of the
// error or of the error it wraps.
std::string englishRule(const Error& e) {
  for (Error leaf = e; leaf; leaf = leaf.cause()) {
    switch (leaf.kind()) {
      case ErrorKind::kNotHttpsUrl:
        return "must be an https URL with a host and without user information, query or fragment";
      case ErrorKind::kUnresolvedUrl:
        return "must not hold an unresolved template or the characters {, } or \\";
      case ErrorKind::kUnsafeRelativePath:
        return "must be a relative path of /-separated names that stays inside its root (not "
               "empty, no leading /, no empty or . segment, no .. after a name, none of "
               "\\ : < > \" | ? *)";
      case ErrorKind::kControlCharacter:
        return "must not hold control characters";
      case ErrorKind::kUnsafeSegment:
        return "must not have an empty, . or .. segment, or a name that ends in a dot or a space";
      case ErrorKind::kDeviceName:
        return "must not name a device (CON, NUL, COM1, ...)";
      default:
        break;
    }
  }
  return "breaks a rule of the launcher";
}

// A value for people: JSON, with every character that does not print
// escaped, so that a bidirectional control shows as \u202e.
std::string quoted(std::string_view s) {
  std::string out;
  json::appendQuotedVisibly(out, s);
  return out;
}

// Whether a URL holds a format character, written or %-escaped as UTF-8.
bool holdsFormatCharacter(std::string_view url) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
      bytes += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
      i += 2;
    } else {
      bytes += url[i];
    }
  }
  for (std::size_t i = 0; i < bytes.size();) {
    const unicode::Decoded d = unicode::decodeAt(bytes, i);
    if (d.valid && unicode::isFormat(d.rune)) return true;
    i += d.width;
  }
  return false;
}

constexpr std::string_view kFormatCharacterRule =
    "must not hold bidirectional controls or other invisible format characters (Unicode "
    "category Cf, such as U+202E), written or %-escaped: they show people another address than "
    "the one used";

// The version and platform the kit renders the templates with, to check
// them: the Skill's own version where it is valid, and the first of the
// platforms it names (the launcher's start-up check renders 1.0.0 for
// windows-amd64; the outcome is the same, since both are plain URL
// characters).
std::pair<std::string, std::string> renderedWith(const Config& c) {
  std::string platform(kPlatformKeys[0]);
  for (std::string_view key : kPlatformKeys) {
    if (c.platforms.contains(std::string(key))) {
      platform = key;
      break;
    }
  }
  return {validVersion(c.skillVersion) ? c.skillVersion : "1.0.0", platform};
}

// The one walk over the validation rules. With firstOnly it stops at the
// first broken rule (the launcher needs no more); the kit wants them all,
// and with the notes of its reading tells a missing field from a wrong one,
// and adds the rules only it applies.
void listProblems(const Config& c, std::vector<ConfigProblem>& out, bool firstOnly,
                  const Notes* notes = nullptr) {
  auto add = [&](std::string path, std::string rule, std::string found, Error error) {
    if (notes != nullptr && notes->wrongType.contains(path)) return false;
    ConfigProblem problem{std::move(path), std::move(rule), std::move(found), std::move(error)};
    if (notes != nullptr && !notes->present.contains(problem.path)) {
      problem.missing = true;
      problem.found.clear();
    }
    out.push_back(std::move(problem));
    return firstOnly;
  };

  // Both versions give the launcher the same text.
  for (auto [name, value] : {std::pair<const char*, std::int64_t>{"schemaVersion", c.schemaVersion},
                             {"launcherProtocolVersion", c.launcherProtocolVersion}}) {
    if (value != 1 && add(name, "must be 1", std::to_string(value),
                          Error::make(std::string(text::kConfigProtocolMessage)))) {
      return;
    }
  }
  if (!validSkillId(c.skillId) &&
      add("skillId",
          "must be 1 to 64 lower-case ASCII letters and digits in groups joined by single hyphens",
          quoted(c.skillId), Error::make(std::string(text::kConfigIdentityMessage)))) {
    return;
  }
  if (!validVersion(c.skillVersion) &&
      add("skillVersion",
          "must be a semantic version MAJOR.MINOR.PATCH (optional -pre-release and +build) of at "
          "most 128 bytes",
          quoted(c.skillVersion), Error::make(std::string(text::kConfigIdentityMessage)))) {
    return;
  }
  // Only the kit's reading looks for format characters.
  auto formatProblem = [&](const char* name, const std::string& url) {
    if (!firstOnly && holdsFormatCharacter(url)) {
      add(name, std::string(kFormatCharacterRule), quoted(url),
          Error::make(std::string(name) + " " + std::string(kFormatCharacterRule)));
    }
  };
  if (Error e = validateHttpsUrl(c.installDocUrl);
      e && add("installDocUrl", englishRule(e), quoted(c.installDocUrl),
               Error::wrap(text::kInstallDocUrlPrefix, e))) {
    return;
  }
  formatProblem("installDocUrl", c.installDocUrl);
  const auto [version, platform] =
      firstOnly ? std::pair<std::string, std::string>("1.0.0", "windows-amd64") : renderedWith(c);
  for (auto [name, t] : {std::pair<const char*, const std::string*>{"runtimeArchiveUrlTemplate",
                                                                    &c.runtimeArchiveUrlTemplate},
                         {"skillArchiveUrlTemplate", &c.skillArchiveUrlTemplate}}) {
    if (t->find("{version}") == std::string::npos &&
        add(name, "must contain {version}", quoted(*t),
            Error::make(std::string(text::kTemplateVersionMessage)))) {
      return;
    }
    if (Result<std::string> url = c.archiveUrl(*t, version, platform); url.error) {
      if (add(name,
              "rendered (version " + version + ", platform " + platform + "), " +
                  englishRule(url.error),
              quoted(*t), url.error)) {
        return;
      }
    }
    formatProblem(name, *t);
  }
  if (c.platforms.empty() && add("platforms", "must have at least one entry", "{}",
                                 Error::make(std::string(text::kNoPlatformsMessage)))) {
    return;
  }
  for (const auto& entry : c.platforms) {
    const std::string& key = entry.first;
    const PlatformConfig& platform = entry.second;
    auto invalid = [&key] { return Error::make(std::string(text::kPlatformEntryPrefix) + key); };
    if (!supportedPlatform(key) &&
        add("platforms." + key,
            "must be one of windows-amd64, linux-amd64, linux-arm64, darwin-amd64, darwin-arm64",
            quoted(key), invalid())) {
      return;
    }
    if (Error e = validateRelativePath(platform.entry);
        e &&
        add("platforms." + key + ".entry", englishRule(e), quoted(platform.entry), invalid())) {
      return;
    }
  }
}

}  // namespace

Error Config::validate() const {
  std::vector<ConfigProblem> first;
  listProblems(*this, first, true);
  return first.empty() ? Error() : first.front().error;
}

std::vector<ConfigProblem> Config::problems() const {
  std::vector<ConfigProblem> all;
  listProblems(*this, all, false);
  return all;
}

Result<std::string> Config::archiveUrl(std::string_view urlTemplate, std::string_view version,
                                       std::string_view platform) const {
  std::string url;
  url.reserve(urlTemplate.size() + version.size() + platform.size() + skillId.size());
  std::size_t i = 0;
  while (i < urlTemplate.size()) {
    // The text up to the next brace is copied as it is.
    const std::size_t brace = std::min(urlTemplate.find('{', i), urlTemplate.size());
    url.append(urlTemplate.substr(i, brace - i));
    i = brace;
    if (i == urlTemplate.size()) break;
    const std::string_view rest = urlTemplate.substr(i);
    if (rest.starts_with("{skill}")) {
      url += skillId;
      i += 7;
    } else if (rest.starts_with("{version}")) {
      url += version;
      i += 9;
    } else if (rest.starts_with("{platform}")) {
      url += platform;
      i += 10;
    } else {
      url += urlTemplate[i++];
    }
  }
  if (Error e = validateHttpsUrl(url)) return {{}, Error::wrap(text::kArchiveUrlPrefix, e)};
  return {std::move(url), {}};
}

namespace {

// The innermost JSON error of `e` (the reader's own), or `e`.
Error jsonLeaf(const Error& e) {
  Error leaf = e;
  for (Error x = e; x; x = x.cause()) {
    if (x.kind() != ErrorKind::kPlain) leaf = x;
  }
  return leaf;
}

// A problem of the JSON text itself, at its error's position.
ConfigProblem textProblem(std::string path, std::string rule, Error error) {
  ConfigProblem problem{std::move(path), std::move(rule), "", std::move(error)};
  problem.offset = problem.error.position();
  return problem;
}

// A member the kit's reading passed over: an unknown key or a wrong type.
ConfigProblem skippedProblem(std::string path, const Error& e) {
  const Error leaf = jsonLeaf(e);
  std::string rule = leaf.kind() == ErrorKind::kJsonUnknownField
                         ? "is not a field of the configuration (the launcher refuses unknown keys)"
                         : "has the wrong type: " + leaf.detail();
  return textProblem(std::move(path), std::move(rule), e);
}

// The fix for a text saved in another encoding, for the authors who meet it
// most: those who write files with PowerShell.
constexpr std::string_view kSaveAsUtf8 =
    "save it as UTF-8 without a byte-order mark (PowerShell 7: Set-Content -Encoding "
    "utf8NoBOM; Windows PowerShell 5.1, whose -Encoding utf8 adds the mark: "
    "[IO.File]::WriteAllText(PATH, TEXT))";

// The problem of a text saved in another encoding than UTF-8 without a
// byte-order mark; none for such a text.
std::optional<ConfigProblem> encodingProblem(std::string_view text) {
  std::string rule;
  switch (unicode::encodingOf(text)) {
    case unicode::Encoding::kUtf8:
      return std::nullopt;
    case unicode::Encoding::kUtf8WithMark:
      rule = "starts with a UTF-8 byte-order mark, which the launcher refuses: ";
      break;
    case unicode::Encoding::kUtf16LE:
      rule =
          "is saved as UTF-16 (little-endian, as Windows PowerShell's > and Out-File write "
          "it), and the launcher reads UTF-8 only: ";
      break;
    case unicode::Encoding::kUtf16BE:
      rule = "is saved as UTF-16 (big-endian), and the launcher reads UTF-8 only: ";
      break;
    case unicode::Encoding::kUtf32LE:
    case unicode::Encoding::kUtf32BE:
      rule = "is saved as UTF-32, and the launcher reads UTF-8 only: ";
      break;
  }
  rule += kSaveAsUtf8;
  ConfigProblem problem{"", rule, "", Error::make("the text " + rule)};
  problem.offset = 0;
  problem.line = problem.column = 1;
  return problem;
}

// A repeated key, at the repeat (`again`), naming the lines of both; `map`:
// a map's key repeated, whose objects the launcher merges.
ConfigProblem repeatProblem(const json::DuplicateKey& d, TextPosition first, TextPosition again,
                            bool map) {
  const std::string firstLine = std::to_string(first.line);
  const std::string againLine = std::to_string(again.line);
  std::string rule = "is given twice";
  if (d.first != d.again) {
    rule += ", as " + quoted(d.first) + " on line " + firstLine + " and " + quoted(d.again) +
            " on line " + againLine + " (field names match without regard to letter case)";
  } else if (first.line == again.line) {
    rule += " on line " + againLine;
  } else {
    rule += ", on line " + firstLine + " and line " + againLine;
  }
  rule += map ? ": JSON readers differ on what that means (the launcher adds the entries of both); "
                "keep one"
              : ": JSON readers differ on which one counts (the launcher takes the last); keep one";
  ConfigProblem problem{d.path, rule, "", Error::make(d.path + " " + rule)};
  problem.offset = d.againOffset;
  problem.line = again.line;
  problem.column = again.column;
  return problem;
}

// Every repeated key of a text, placed in one pass; the keys of the
// objects at `mapPaths` are a map's.
std::vector<ConfigProblem> repeatProblems(std::string_view text,
                                          std::initializer_list<std::string_view> mapPaths) {
  const std::vector<json::DuplicateKey> repeats = json::duplicateKeys(text, mapPaths);
  std::vector<std::size_t> offsets;
  offsets.reserve(repeats.size() * 2);
  for (const json::DuplicateKey& d : repeats) {
    offsets.push_back(d.firstOffset);
    offsets.push_back(d.againOffset);
  }
  const std::vector<TextPosition> at = positionsIn(text, offsets);
  std::vector<ConfigProblem> problems;
  problems.reserve(repeats.size());
  for (std::size_t i = 0; i < repeats.size(); ++i) {
    bool map = false;
    for (std::string_view m : mapPaths) map = map || unicode::equalFold(m, repeats[i].path);
    problems.push_back(repeatProblem(repeats[i], at[2 * i], at[2 * i + 1], map));
  }
  return problems;
}

// The value of `path` in a map by field paths, or else of the closest
// object around it; none when neither is there.
template <typename Map>
const typename Map::mapped_type* closest(const Map& map, std::string_view path) {
  for (;;) {
    if (auto it = map.find(path); it != map.end()) return &it->second;
    if (path.empty()) return nullptr;
    const std::size_t dot = path.rfind('.');
    path = dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
  }
}

// Places every problem and field of a report in one pass over the text:
// a problem of the text at its own offset, one of a value at the value,
// one of a missing field at the object it is missing from.
void placeAll(std::string_view json, const Notes& notes, ConfigReport& report) {
  // A top-level value that is no object (`null`, `[]`) holds none of the
  // fields: what is missing is missing from that value.
  const std::size_t top = std::min(json.find_first_not_of(" \t\r\n"), json.size());
  auto enclosing = [&notes, top](std::string_view path) {
    const std::size_t* at = closest(notes.present, path);
    return at == nullptr ? top : *at;
  };
  std::vector<std::size_t> offsets;
  offsets.reserve(report.problems.size() + notes.present.size());
  for (ConfigProblem& p : report.problems) {
    if (p.offset == kNoPosition) p.offset = enclosing(p.path);
    offsets.push_back(p.offset);
  }
  for (const auto& [path, offset] : notes.present) offsets.push_back(offset);
  const std::vector<TextPosition> at = positionsIn(json, offsets);
  std::size_t i = 0;
  for (ConfigProblem& p : report.problems) {
    if (p.offset != kNoPosition && p.line == 0) {
      p.line = at[i].line;
      p.column = at[i].column;
    }
    ++i;
  }
  for (const auto& [path, offset] : notes.present) report.positions.emplace(path, at[i++]);
}

// The English of a text that is no JSON object of the fields.
std::string syntaxRule(const Error& e) {
  const Error leaf = jsonLeaf(e);
  switch (leaf.kind()) {
    case ErrorKind::kJsonTrailing:
      return "must hold one JSON value and nothing after it";
    case ErrorKind::kJsonSyntax:
    case ErrorKind::kJsonType:
      return "must be one JSON object of the configuration's fields (" + leaf.detail() + ")";
    default:
      return "must be one JSON object of the configuration's fields";
  }
}

// Decoding a text: one problem when it cannot be decoded, else the rules'.
// The launcher (firstOnly) stops at the first problem; the kit reads past
// unknown keys and wrong types, and lists them with the rules' problems.
void decodeText(std::string_view base64Text, bool isBase64, ConfigReport& report, bool firstOnly) {
  std::string decoded;
  std::string_view json = base64Text;
  if (isBase64) {
    if (std::optional<ConfigProblem> encoding = encodingProblem(base64Text);
        encoding && !firstOnly) {
      encoding->line = encoding->column = 0;  // the base64 text has no lines to show
      report.problems.push_back(std::move(*encoding));
      return;
    }
    Result<std::string> bytes = decodeBase64(base64Text);
    if (bytes.error) {
      report.problems.push_back({"", "must be standard base64 (" + bytes.error.message() + ")", "",
                                 Error::wrap(text::kConfigBase64Prefix, bytes.error)});
      return;
    }
    decoded = std::move(bytes.value);
    json = decoded;
  }
  if (firstOnly) {
    if (Error e = decodeJson(json, report.config)) {
      report.problems.push_back(
          {"", syntaxRule(e), "", Error::wrap(text::kConfigInvalidPrefix, e)});
      return;
    }
    report.decoded = true;
    listProblems(report.config, report.problems, true);
    return;
  }
  if (std::optional<ConfigProblem> encoding = encodingProblem(json)) {
    report.problems.push_back(std::move(*encoding));
    return;
  }
  Notes notes;
  const Error e = json::decodeSingleValue(json, text::kSingleValueMessage, [&](json::Reader& r) {
    return decodeConfigValue(r, report.config, &notes);
  });
  // The platform keys are a map's, taken exactly.
  report.problems = repeatProblems(json, {"platforms"});
  for (const auto& [path, skipped] : notes.skipped) {
    report.problems.push_back(
        skippedProblem(path, Error::wrap(text::kConfigInvalidPrefix, skipped)));
  }
  if (e) {
    report.problems.push_back(
        textProblem("", syntaxRule(e), Error::wrap(text::kConfigInvalidPrefix, e)));
  } else {
    report.decoded = true;
    listProblems(report.config, report.problems, false, &notes);
  }
  placeAll(json, notes, report);
}

}  // namespace

std::vector<ConfigProblem> jsonTextProblems(std::string_view text) {
  if (std::optional<ConfigProblem> encoding = encodingProblem(text)) return {std::move(*encoding)};
  return repeatProblems(text, {});
}

TextPosition ConfigReport::positionOf(std::string_view path) const {
  const TextPosition* at = closest(positions, path);
  return at == nullptr ? TextPosition{0, 0} : *at;
}

void ConfigReport::add(ConfigProblem problem) {
  const TextPosition at = positionOf(problem.path);
  problem.line = at.line;
  problem.column = at.column;
  problems.push_back(std::move(problem));
}

Result<Config> decodeConfig(std::string_view base64Text) {
  ConfigReport report;
  decodeText(base64Text, true, report, true);
  Error first = report.problems.empty() ? Error() : report.problems.front().error;
  return {std::move(report.config), std::move(first)};
}

ConfigReport checkConfigText(std::string_view base64Text) {
  ConfigReport report;
  decodeText(base64Text, true, report, false);
  return report;
}

ConfigReport checkConfigJson(std::string_view json) {
  ConfigReport report;
  decodeText(json, false, report, false);
  return report;
}

}  // namespace sl
