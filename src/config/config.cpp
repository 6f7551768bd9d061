#include "config/config.h"

#include <algorithm>

#include "config/rules.h"
#include "support/base64.h"
#include "support/json_writer.h"
#include "support/json_decode.h"
#include "support/json_reader.h"

namespace sl {

bool supportedPlatform(std::string_view key) {
  for (std::string_view k : kPlatformKeys) {
    if (k == key) return true;
  }
  return false;
}

namespace {

Error decodePlatformConfig(json::Reader& r, PlatformConfig& out) {
  return r.readObject([&](const std::string& key) -> Error {
    switch (json::matchField(key, {"entry"})) {
      case 0: return json::readStringField(r, "entry", out.entry);
      default: return json::unknownField(key);
    }
  });
}

Error decodePlatforms(json::Reader& r, std::map<std::string, PlatformConfig>& out) {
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
    Result<bool> entryNull = r.tryNull();
    if (entryNull.error) return entryNull.error;
    if (!entryNull.value) {
      if (Error e = decodePlatformConfig(r, entry)) return e;
    }
    out[key] = std::move(entry);
    return {};
  });
}

Error decodeConfigValue(json::Reader& r, Config& c) {
  Result<bool> isNull = r.tryNull();
  if (isNull.error) return isNull.error;
  if (isNull.value) return {};
  return r.readObject([&](const std::string& key) -> Error {
    switch (json::matchField(key, {"schemaVersion", "launcherProtocolVersion", "skillId",
                                   "skillVersion", "installDocUrl", "runtimeArchiveUrlTemplate",
                                   "skillArchiveUrlTemplate", "platforms"})) {
      case 0: return json::readInt64Field(r, "schemaVersion", c.schemaVersion);
      case 1: return json::readInt64Field(r, "launcherProtocolVersion", c.launcherProtocolVersion);
      case 2: return json::readStringField(r, "skillId", c.skillId);
      case 3: return json::readStringField(r, "skillVersion", c.skillVersion);
      case 4: return json::readStringField(r, "installDocUrl", c.installDocUrl);
      case 5: return json::readStringField(r, "runtimeArchiveUrlTemplate", c.runtimeArchiveUrlTemplate);
      case 6: return json::readStringField(r, "skillArchiveUrlTemplate", c.skillArchiveUrlTemplate);
      case 7: return decodePlatforms(r, c.platforms);
      default: return json::unknownField(key);
    }
  });
}

}  // namespace

Error decodeJson(std::string_view bytes, Config& config) {
  return json::decodeSingleValue(bytes, [&](json::Reader& r) { return decodeConfigValue(r, config); });
}

namespace {

// English for the texts of the leaf rules, for the kit's readers.
std::string englishRule(const Error& e) {
  // A wrapped leaf text ends the message.
  const std::string& m = e.message();
  if (m.ends_with(kHttpsUrlMessage)) {
    return "must be an https URL with a host and without user information, query or fragment";
  }
  if (m.ends_with(kUnresolvedUrlMessage)) {
    return "must not hold an unresolved template or the characters {, } or \\";
  }
  if (m == kUnsafeRelativePathMessage) {
    return "must be a relative path of /-separated names that stays inside its root (not empty, "
           "no leading /, no empty or . segment, no .. after a name, none of \\ : < > \" | ? *)";
  }
  if (m == kControlCharacterMessage) return "must not hold control characters";
  if (m == kUnsafeSegmentMessage) {
    return "must not have an empty, . or .. segment, or a name that ends in a dot or a space";
  }
  if (m == kDeviceNameMessage) return "must not name a device (CON, NUL, COM1, ...)";
  if (m == json::kSingleValueMessage) return "must hold exactly one JSON value";
  return m;
}

std::string quoted(std::string_view s) {
  std::string out;
  json::appendQuoted(out, s);
  return out;
}

// The one walk over the validation rules. With firstOnly it stops at the
// first broken rule (the launcher needs no more); the kit wants them all.
void listProblems(const Config& c, std::vector<ConfigProblem>& out, bool firstOnly) {
  auto add = [&](std::string path, std::string rule, std::string found, Error error) {
    out.push_back({std::move(path), std::move(rule), std::move(found), std::move(error)});
    return firstOnly;
  };

  // Both versions give the launcher the same text.
  for (auto [name, value] : {std::pair<const char*, std::int64_t>{"schemaVersion", c.schemaVersion},
                             {"launcherProtocolVersion", c.launcherProtocolVersion}}) {
    if (value != 1 &&
        add(name, "must be 1", std::to_string(value), Error::make("内置配置协议版本不受支持"))) {
      return;
    }
  }
  if (!validSkillId(c.skillId) &&
      add("skillId",
          "must be 1 to 64 lower-case ASCII letters and digits in groups joined by single hyphens",
          quoted(c.skillId), Error::make("内置 Skill 身份或版本无效"))) {
    return;
  }
  if (!validVersion(c.skillVersion) &&
      add("skillVersion",
          "must be a semantic version MAJOR.MINOR.PATCH (optional -pre-release and +build) of at "
          "most 128 bytes",
          quoted(c.skillVersion), Error::make("内置 Skill 身份或版本无效"))) {
    return;
  }
  if (Error e = validateHttpsUrl(c.installDocUrl);
      e && add("installDocUrl", englishRule(e), quoted(c.installDocUrl),
               Error::wrap("安装文档地址无效：", e))) {
    return;
  }
  for (auto [name, t] : {std::pair<const char*, const std::string*>{"runtimeArchiveUrlTemplate",
                                                                    &c.runtimeArchiveUrlTemplate},
                         {"skillArchiveUrlTemplate", &c.skillArchiveUrlTemplate}}) {
    if (t->find("{version}") == std::string::npos &&
        add(name, "must contain {version}", quoted(*t), Error::make("归档地址模板缺少 version"))) {
      return;
    }
    if (Result<std::string> url = c.archiveUrl(*t, "1.0.0", "windows-amd64"); url.error) {
      if (add(name, "rendered (version 1.0.0, platform windows-amd64), " + englishRule(url.error),
              quoted(*t), url.error)) {
        return;
      }
    }
  }
  if (c.platforms.empty() &&
      add("platforms", "must have at least one entry", "{}", Error::make("内置配置没有平台入口"))) {
    return;
  }
  for (const auto& entry : c.platforms) {
    const std::string& key = entry.first;
    const PlatformConfig& platform = entry.second;
    auto invalid = [&key] { return Error::make("平台入口无效：" + key); };
    if (!supportedPlatform(key) &&
        add("platforms." + key,
            "must be one of windows-amd64, linux-amd64, linux-arm64, darwin-amd64, darwin-arm64",
            quoted(key), invalid())) {
      return;
    }
    if (Error e = validateRelativePath(platform.entry);
        e && add("platforms." + key + ".entry", englishRule(e), quoted(platform.entry), invalid())) {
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
  if (Error e = validateHttpsUrl(url)) return {{}, Error::wrap("归档地址无效：", e)};
  return {std::move(url), {}};
}

namespace {

// Decoding a text: one problem when it cannot be decoded, else the rules'.
void decodeText(std::string_view base64Text, bool isBase64, ConfigReport& report,
                bool firstOnly) {
  std::string decoded;
  std::string_view json = base64Text;
  if (isBase64) {
    Result<std::string> bytes = decodeBase64(base64Text);
    if (bytes.error) {
      report.problems.push_back({"", "must be standard base64 (" + bytes.error.message() + ")", "",
                                 Error::wrap("内置配置不是有效的 base64：", bytes.error)});
      return;
    }
    decoded = std::move(bytes.value);
    json = decoded;
  }
  if (Error e = decodeJson(json, report.config)) {
    report.problems.push_back({"", "must be one JSON object of the configuration's fields (" +
                                       englishRule(e) + ")",
                               "", Error::wrap("内置配置无效：", e)});
    return;
  }
  report.decoded = true;
  listProblems(report.config, report.problems, firstOnly);
}

}  // namespace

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
