#include "config/config.h"
#include "support/text_position.h"

#include <gtest/gtest.h>

#include <string>

#include "support/base64.h"

namespace sl {
namespace {

const std::string kHost = "https://downloads.example.com";

std::string shippedJson(const std::string& replaceKey = "", const std::string& replaceValue = "") {
  std::string fields[][2] = {
      {"schemaVersion", "1"},
      {"launcherProtocolVersion", "1"},
      {"skillId", "\"corvane\""},
      {"skillVersion", "\"0.1.9\""},
      {"installDocUrl", "\"" + kHost + "/Skills/corvane/corvane-install.md\""},
      {"runtimeArchiveUrlTemplate",
       "\"" + kHost + "/Skills/corvane/runtime/{version}/{platform}/runtime.zip\""},
      {"skillArchiveUrlTemplate", "\"" + kHost + "/Skills/corvane/corvane-{version}.zip\""},
      {"platforms",
       R"({"windows-amd64":{"entry":"bin/corvane_windows_amd64.exe"},"linux-amd64":{"entry":"bin/corvane_linux_amd64"}})"},
  };
  std::string json = "{";
  for (auto& [key, value] : fields) {
    if (key == replaceKey) {
      if (replaceValue.empty()) continue;
      value = replaceValue;
    }
    if (json.size() > 1) json += ",";
    json += "\"" + key + "\":" + value;
  }
  return json + "}";
}

std::string decodeError(const std::string& json) {
  return decodeConfig(encodeBase64(json)).error.message();
}

TEST(DecodeConfig, ShippedConfigurationIsValid) {
  Result<Config> c = decodeConfig(encodeBase64(shippedJson()));
  ASSERT_TRUE(c.ok()) << c.error.message();
  EXPECT_EQ(c.value.skillId, "corvane");
  EXPECT_EQ(c.value.platforms.at("linux-amd64").entry, "bin/corvane_linux_amd64");
  Result<std::string> url =
      c.value.archiveUrl(c.value.runtimeArchiveUrlTemplate, "0.1.9", "windows-amd64");
  EXPECT_EQ(url.value, kHost + "/Skills/corvane/runtime/0.1.9/windows-amd64/runtime.zip");
  url = c.value.archiveUrl(c.value.skillArchiveUrlTemplate, "0.1.9", "windows-amd64");
  EXPECT_EQ(url.value, kHost + "/Skills/corvane/corvane-0.1.9.zip");
}

TEST(DecodeConfig, Base64Layer) {
  std::string text = encodeBase64(shippedJson());
  text.insert(10, "\r\n");
  text.insert(40, "\n");
  EXPECT_TRUE(decodeConfig(text).ok());
  for (const std::string& bad : {std::string("not base64!"), encodeBase64(shippedJson()).substr(1),
                                 encodeBase64("{}").substr(0, 3)}) {
    const std::string message = decodeConfig(bad).error.message();
    EXPECT_TRUE(message.starts_with("内置配置不是有效的 base64：")) << message;
    EXPECT_GT(message.size(), std::string("内置配置不是有效的 base64：").size());
  }
}

TEST(DecodeConfig, JsonLayer) {
  struct Case {
    std::string json;
    std::string prefix;  // the message starts with it
    bool exact;
  };
  const Case table[] = {
      {"", "内置配置无效：", false},
      {"  \n", "内置配置无效：", false},
      {"null", "内置配置协议版本不受支持", true},
      {shippedJson() + "{}", "内置配置无效：JSON 必须只包含一个对象", true},
      {shippedJson() + " x", "内置配置无效：JSON 必须只包含一个对象", true},
      {shippedJson() + "\n  \n", "", true},
      {shippedJson("bogus", "1").replace(1, 0, "\"bogus\":1,"), "内置配置无效：", false},
      {shippedJson("platforms", R"({"linux-amd64":{"entry":"bin/x","extra":1}})"), "内置配置无效：",
       false},
      {shippedJson("schemaVersion", "1.0"), "内置配置无效：", false},
      {shippedJson("schemaVersion", "\"1\""), "内置配置无效：", false},
      {shippedJson("schemaVersion", "2"), "内置配置协议版本不受支持", true},
      {shippedJson("schemaVersion", "99999999999999999999"), "内置配置无效：", false},
      {"[]", "内置配置无效：", false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.json);
    const std::string message = decodeError(c.json);
    if (c.exact) {
      EXPECT_EQ(message, c.prefix);
    } else {
      EXPECT_TRUE(message.starts_with(c.prefix)) << message;
      EXPECT_GT(message.size(), c.prefix.size()) << message;
    }
  }
}

TEST(DecodeJSON, KeysAndRepeats) {
  Config c;
  // Exact key first, then simple case folding (U+017F folds to s, U+212A to k).
  ASSERT_TRUE(
      decodeJson(R"({"SKILLID":"a","\u017fkillVersion":"1.0.0","s\u212aillId":"b"})", c).ok());
  EXPECT_EQ(c.skillId, "b");
  EXPECT_EQ(c.skillVersion, "1.0.0");
  // A repeated key replaces; a repeated map merges; null leaves scalars alone.
  c = Config();
  ASSERT_TRUE(decodeJson(R"({"skillId":"a","skillId":"b","skillId":null,)"
                         R"("platforms":{"linux-amd64":{"entry":"x"}},)"
                         R"("platforms":{"linux-arm64":{"entry":"y"},"linux-amd64":{}}})",
                         c)
                  .ok());
  EXPECT_EQ(c.skillId, "b");
  ASSERT_EQ(c.platforms.size(), 2u);
  EXPECT_EQ(c.platforms["linux-amd64"].entry, "");
  EXPECT_EQ(c.platforms["linux-arm64"].entry, "y");
  c = Config();
  ASSERT_TRUE(decodeJson(R"({"platforms":{"a":{}},"platforms":null})", c).ok());
  EXPECT_TRUE(c.platforms.empty());
}

TEST(Validate, RulesInOrder) {
  const std::pair<std::string, std::string> table[] = {
      {shippedJson("launcherProtocolVersion", "0"), "内置配置协议版本不受支持"},
      {shippedJson("skillId", "\"Corvane\""), "内置 Skill 身份或版本无效"},
      {shippedJson("skillId", "\"a--b\""), "内置 Skill 身份或版本无效"},
      {shippedJson("skillVersion", "\"1.0\""), "内置 Skill 身份或版本无效"},
      {shippedJson("installDocUrl", "\"http://h/x\""),
       "安装文档地址无效：地址必须是不含凭据、查询或片段的 HTTPS URL"},
      {shippedJson("installDocUrl", "\"https://u@h/x\""),
       "安装文档地址无效：地址必须是不含凭据、查询或片段的 HTTPS URL"},
      {shippedJson("installDocUrl", "\"https://h/x?a=1\""),
       "安装文档地址无效：地址必须是不含凭据、查询或片段的 HTTPS URL"},
      {shippedJson("installDocUrl", "\"https://h/x#f\""),
       "安装文档地址无效：地址必须是不含凭据、查询或片段的 HTTPS URL"},
      {shippedJson("runtimeArchiveUrlTemplate", "\"https://h/x.zip\""), "归档地址模板缺少 version"},
      {shippedJson("runtimeArchiveUrlTemplate", "\"https://h/{version}/{arch}.zip\""),
       "归档地址无效：地址包含未解析模板或非法字符"},
      {shippedJson("skillArchiveUrlTemplate", "\"https://h/{skill}.zip\""),
       "归档地址模板缺少 version"},
      // The runtime template is judged first.
      {shippedJson("runtimeArchiveUrlTemplate", "\"http://h/{version}\"")
           .replace(shippedJson().find("\"skillArchiveUrlTemplate\""), 0, ""),
       "归档地址无效：地址必须是不含凭据、查询或片段的 HTTPS URL"},
      {shippedJson("platforms", ""), "内置配置没有平台入口"},
      {shippedJson("platforms", "null"), "内置配置没有平台入口"},
      {shippedJson("platforms", "{}"), "内置配置没有平台入口"},
      {shippedJson("platforms", R"({"Linux-amd64":{"entry":"bin/x"}})"),
       "平台入口无效：Linux-amd64"},
      {shippedJson("platforms", R"({"linux-386":{"entry":"bin/x"}})"), "平台入口无效：linux-386"},
      {shippedJson("platforms", R"({"linux-amd64":{"entry":"bin/../x"}})"),
       "平台入口无效：linux-amd64"},
      {shippedJson("platforms", R"({"linux-amd64":{"entry":"bin\\x"}})"),
       "平台入口无效：linux-amd64"},
      {shippedJson("platforms", R"({"linux-amd64":null})"), "平台入口无效：linux-amd64"},
  };
  for (const auto& [json, message] : table) {
    SCOPED_TRACE(json);
    EXPECT_EQ(decodeError(json), message);
  }
  // Both templates bad: the runtime template's error wins.
  std::string both = shippedJson("runtimeArchiveUrlTemplate", "\"https://h/none\"");
  const std::string skillKey = "\"skillArchiveUrlTemplate\":";
  const std::size_t at = both.find(skillKey) + skillKey.size();
  both.replace(at, both.find(',', at) - at, "\"http://h/{version}\"");
  EXPECT_EQ(decodeError(both), "归档地址模板缺少 version");
}

// Every problem at once, as data; the first one is the launcher's answer.
TEST(ConfigProblems, EveryBrokenRuleIsListedInValidationOrder) {
  const std::string json =
      R"({"schemaVersion":2,"launcherProtocolVersion":1,"skillId":"Corvane","skillVersion":"1.0",)"
      R"("installDocUrl":"http://h/doc","runtimeArchiveUrlTemplate":"https://h/rt.zip",)"
      R"("skillArchiveUrlTemplate":"https://h/{version}/{x}.zip",)"
      R"("platforms":{"linux-amd64":{"entry":"../x"},"Linux-arm64":{"entry":"bin/a"},)"
      R"("windows-amd64":{"entry":"bin/CON.exe"}}})";
  ConfigReport report = checkConfigJson(json);
  ASSERT_TRUE(report.decoded);
  struct Want {
    std::string path, found;
  };
  const Want want[] = {
      {"schemaVersion", "2"},
      {"skillId", "\"Corvane\""},
      {"skillVersion", "\"1.0\""},
      {"installDocUrl", "\"http://h/doc\""},
      {"runtimeArchiveUrlTemplate", "\"https://h/rt.zip\""},
      {"skillArchiveUrlTemplate", "\"https://h/{version}/{x}.zip\""},
      {"platforms.Linux-arm64", "\"Linux-arm64\""},
      {"platforms.linux-amd64.entry", "\"../x\""},
      {"platforms.windows-amd64.entry", "\"bin/CON.exe\""},
  };
  ASSERT_EQ(report.problems.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(report.problems[i].path, want[i].path);
    EXPECT_EQ(report.problems[i].found, want[i].found);
    EXPECT_FALSE(report.problems[i].rule.empty());
    EXPECT_TRUE(report.problems[i].error);
  }
  EXPECT_EQ(report.problems[3].rule,
            "must be an https URL with a host and without user information, query or fragment");
  EXPECT_EQ(report.problems[5].rule,
            "rendered (version 1.0.0, platform windows-amd64), must not hold an unresolved "
            "template or the characters {, } or \\");
  EXPECT_EQ(report.problems[8].rule, "must not name a device (CON, NUL, COM1, ...)");
  EXPECT_EQ(report.problems[8].error.message(), "平台入口无效：windows-amd64");
  // One validation: the launcher's text is the first problem's.
  EXPECT_EQ(report.config.validate().message(), "内置配置协议版本不受支持");
  EXPECT_EQ(decodeError(json), report.problems[0].error.message());
}

TEST(ConfigProblems, TemplateWithoutVersionAndBadURLIsTwoProblems) {
  ConfigReport report =
      checkConfigJson(shippedJson("runtimeArchiveUrlTemplate", "\"http://h/rt.zip\""));
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_EQ(report.problems[0].rule, "must contain {version}");
  EXPECT_EQ(report.problems[0].error.message(), "归档地址模板缺少 version");
  EXPECT_EQ(report.problems[1].error.message(),
            "归档地址无效：地址必须是不含凭据、查询或片段的 HTTPS URL");
}

TEST(ConfigProblems, UndecodableTextIsOneProblem) {
  struct Case {
    std::string text;
    bool base64;
    std::string rule, launcherText;
  };
  const Case cases[] = {
      {"not base64!", true, "must be standard base64 (illegal base64 data at input byte 3)",
       "内置配置不是有效的 base64：illegal base64 data at input byte 3"},
      {encodeBase64("{\n  \"skillId\": }"), true,
       "must be one JSON object of the configuration's fields (invalid character '}' looking for "
       "beginning of value)",
       "内置配置无效：field \"skillId\": invalid character '}' at offset 15 looking for beginning "
       "of value"},
      {"{} {}", false, "must hold one JSON value and nothing after it",
       "内置配置无效：JSON 必须只包含一个对象"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigReport report = c.base64 ? checkConfigText(c.text) : checkConfigJson(c.text);
    EXPECT_FALSE(report.decoded);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].path, "");
    EXPECT_EQ(report.problems[0].rule, c.rule);
    EXPECT_EQ(report.problems[0].error.message(), c.launcherText);
    if (c.base64) {
      EXPECT_EQ(decodeConfig(c.text).error.message(), report.problems[0].error.message());
    }
  }
  // The position, as a line and column of the JSON text.
  const ConfigReport report = checkConfigText(encodeBase64("{\n  \"skillId\": }"));
  EXPECT_EQ(report.problems[0].line, 2u);
  EXPECT_EQ(report.problems[0].column, 14u);
}

// Unknown keys and values of the wrong type are listed with the rules'
// problems, each where it stands; fields that are absent are called
// missing, at the object they are missing from. The launcher still stops at
// the first.
TEST(ConfigProblems, EveryProblemAtOnce) {
  const std::string json =
      "{\"schemaVersion\": 1, \"launcherProtocolVersion\": 1,\n"
      " \"skillId\": 7, \"bogus\": 2, \"skillVersion\": \"1.0.0\",\n"
      " \"runtimeArchiveUrlTemplate\": \"https://e.com/{version}.zip\",\n"
      " \"skillArchiveUrlTemplate\": \"https://e.com/{version}-s.zip\",\n"
      " \"platforms\": {\"linux-amd64\": {\"entry\": \"bin/x\", \"mode\": 1}, \"linux-arm64\": "
      "null}}";
  const ConfigReport report = checkConfigJson(json);
  struct Row {
    std::string path;
    std::size_t line;
    bool missing;
  };
  std::vector<Row> rows;
  for (const ConfigProblem& p : report.problems) rows.push_back({p.path, p.line, p.missing});
  const std::vector<Row> expected = {
      {"skillId", 2, false},
      {"bogus", 2, false},
      {"platforms.linux-amd64.mode", 5, false},
      {"installDocUrl", 1, true},
      {"platforms.linux-arm64.entry", 5, true},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].path, expected[i].path);
    EXPECT_EQ(rows[i].line, expected[i].line) << rows[i].path;
    EXPECT_EQ(rows[i].missing, expected[i].missing) << rows[i].path;
  }
  EXPECT_EQ(report.problems[0].rule, "has the wrong type: expected string, found number");
  EXPECT_EQ(report.problems[3].found, "");
  Config config;
  EXPECT_EQ(decodeJson(json, config).message(),
            "field \"skillId\": expected string, found number at offset 63");
  EXPECT_TRUE(checkConfigJson(shippedJson()).problems.empty());
}

// What only the kit refuses: each problem with its place, the launcher's
// decoding unchanged (it takes the last of a repeated key, case-folded, and
// accepts format characters and a URL template's rendering at 1.0.0).
TEST(ConfigProblems, TheKitsOwnRulesWithTheirPlaces) {
  const struct {
    const char* name;
    std::string json;
    std::string path;
    std::size_t line, column;
    std::string rule;  // its start
    bool launcherAccepts;
  } cases[] = {
      {"repeated by case",
       "{\"skillId\":\"corvane\",\n\"SkillID\":\"other\"," + shippedJson("skillId").substr(1),
       "SkillID", 2, 1,
       "is given twice, as \"skillId\" on line 1 and \"SkillID\" on line 2 (field names match "
       "without regard to letter case): JSON readers differ on which one counts (the launcher "
       "takes "
       "the last); keep one",
       true},
      {"platforms twice",
       shippedJson().substr(0, shippedJson().size() - 1) +
           ",\n\n \"platforms\":{\"linux-arm64\":{\"entry\":\"bin/a\"}}}",
       "platforms", 3, 2,
       "is given twice, on line 1 and line 3: JSON readers differ on what that means (the launcher "
       "adds the entries of both); keep one",
       true},
      {"right-to-left override",
       shippedJson("installDocUrl", "\"https://dl.corvane\u202e.dev/i.md\""), "installDocUrl", 1, 0,
       "must not hold bidirectional controls", true},
      {"escaped zero-width space",
       shippedJson("runtimeArchiveUrlTemplate",
                   "\"https://dl.corvane.dev/{version}/%e2%80%8b.zip\""),
       "runtimeArchiveUrlTemplate", 1, 0, "must not hold bidirectional controls", true},
      {"a bad template at the Skill's version",
       shippedJson("skillArchiveUrlTemplate", "\"https://h/{version}/{x}.zip\""),
       "skillArchiveUrlTemplate", 1, 0,
       "rendered (version 0.1.9, platform windows-amd64), must not hold an unresolved template",
       false},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + shippedJson(), "", 1, 1,
       "starts with a UTF-8 byte-order mark", false},
      {"UTF-16", std::string("\xFF\xFE{\0}\0", 6), "", 1, 1, "is saved as UTF-16 (little-endian",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigReport report = checkConfigJson(c.json);
    ASSERT_EQ(report.problems.size(), 1u) << report.problems[0].rule;
    const ConfigProblem& p = report.problems[0];
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.line, c.line);
    if (c.column > 0) {
      EXPECT_EQ(p.column, c.column);
    }
    EXPECT_EQ(p.rule.substr(0, c.rule.size()), c.rule);
    EXPECT_EQ(decodeError(c.json).empty(), c.launcherAccepts) << decodeError(c.json);
  }
  // The launcher takes the last, case-folded, and merges repeated platforms.
  Config config;
  ASSERT_FALSE(decodeJson(cases[0].json, config));
  EXPECT_EQ(config.skillId, "other");
  Config merged;
  ASSERT_FALSE(decodeJson(cases[1].json, merged));
  EXPECT_EQ(merged.platforms.size(), 3u);
}

// Every problem of a value stands where its value does; the positions of
// the fields are kept for problems found beside the reading.
TEST(ConfigProblems, ValuesArePlaced) {
  const std::string json =
      "{\n  \"schemaVersion\": 2,\n  \"launcherProtocolVersion\": 1,\n  \"skillId\": "
      "\"corvane\",\n  \"skillVersion\": \"0.1\",\n" +
      shippedJson("skillId").substr(
          shippedJson("skillId").find("\"installDocUrl\""));  // the rest on line 6
  ConfigReport report = checkConfigJson(json);
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_EQ(report.problems[0].path, "schemaVersion");
  EXPECT_EQ(report.problems[0].line, 2u);
  EXPECT_EQ(report.problems[0].column, 20u);
  EXPECT_EQ(report.problems[1].path, "skillVersion");
  EXPECT_EQ(report.problems[1].line, 5u);
  EXPECT_EQ(report.problems[1].column, 19u);
  EXPECT_EQ(report.positionOf("skillId").line, 4u);
  EXPECT_EQ(report.positionOf("platforms.linux-amd64.entry").line, 6u);
  // Absent: the closest object around it.
  const TextPosition platforms = report.positionOf("platforms");
  const TextPosition absent = report.positionOf("platforms.darwin-arm64.entry");
  EXPECT_EQ(absent.line, platforms.line);
  EXPECT_EQ(absent.column, platforms.column);
  report.add({"platforms.darwin-arm64", "must exist", "", {}});
  EXPECT_EQ(report.problems.back().column, platforms.column);
  EXPECT_EQ(checkConfigJson("not json").positionOf("skillId").line, 0u);
}

TEST(ConfigProblems, FieldsMissingFromAValueThatIsNoObjectArePlacedAtIt) {
  for (const char* json : {"null", "\n  []", "1\n"}) {
    const ConfigReport report = checkConfigJson(json);
    ASSERT_FALSE(report.problems.empty()) << json;
    const TextPosition at = positionIn(json, std::string_view(json).find_first_not_of(" \n"));
    for (const ConfigProblem& p : report.problems) {
      EXPECT_EQ(p.line, at.line) << json << ": " << p.path;
      EXPECT_EQ(p.column, at.column) << json << ": " << p.path;
    }
  }
}

TEST(ArchiveURL, SinglePassReplacement) {
  Config c;
  c.skillId = "corvane";
  EXPECT_EQ(c.archiveUrl("https://h/{skill}/{version}/{platform}/{other", "{platform}", "p").value,
            "");  // the brace left by {other fails the URL rule
  Result<std::string> url = c.archiveUrl("https://h/{skill}-{version}{version}", "{skill}", "p");
  EXPECT_EQ(url.value, "");  // replacements are not scanned again: "{skill}" stays, and fails
  url = c.archiveUrl("https://h/{skill}/{version}/{platform}.zip", "1.0.0", "linux-arm64");
  EXPECT_EQ(url.value, "https://h/corvane/1.0.0/linux-arm64.zip");
  EXPECT_EQ(c.archiveUrl("https://h x/{version}", "1.0.0", "p").error.message(),
            "归档地址无效：地址必须是不含凭据、查询或片段的 HTTPS URL");
}

}  // namespace
}  // namespace sl
