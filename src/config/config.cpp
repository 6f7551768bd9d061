#include "config/config.h"

#include "config/rules.h"
#include "support/base64.h"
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

Error Config::validate() const {
  if (schemaVersion != 1 || launcherProtocolVersion != 1) {
    return Error::make("内置配置协议版本不受支持");
  }
  if (!validSkillId(skillId) || !validVersion(skillVersion)) {
    return Error::make("内置 Skill 身份或版本无效");
  }
  if (Error e = validateHttpsUrl(installDocUrl)) return Error::wrap("安装文档地址无效：", e);
  for (const std::string* t : {&runtimeArchiveUrlTemplate, &skillArchiveUrlTemplate}) {
    if (t->find("{version}") == std::string::npos) return Error::make("归档地址模板缺少 version");
    if (Result<std::string> url = archiveUrl(*t, "1.0.0", "windows-amd64"); url.error) {
      return url.error;
    }
  }
  if (platforms.empty()) return Error::make("内置配置没有平台入口");
  for (const auto& [key, platform] : platforms) {
    if (!supportedPlatform(key) || validateRelativePath(platform.entry)) {
      return Error::make("平台入口无效：" + key);
    }
  }
  return {};
}

Result<std::string> Config::archiveUrl(std::string_view urlTemplate, std::string_view version,
                                       std::string_view platform) const {
  std::string url;
  url.reserve(urlTemplate.size() + version.size() + platform.size() + skillId.size());
  std::size_t i = 0;
  while (i < urlTemplate.size()) {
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

Result<Config> decodeConfig(std::string_view base64Text) {
  Result<std::string> bytes = decodeBase64(base64Text);
  if (bytes.error) return {{}, Error::wrap("内置配置不是有效的 base64：", bytes.error)};
  Config config;
  if (Error e = decodeJson(bytes.value, config)) {
    return {std::move(config), Error::wrap("内置配置无效：", e)};
  }
  Error invalid = config.validate();
  return {std::move(config), std::move(invalid)};
}

}  // namespace sl
