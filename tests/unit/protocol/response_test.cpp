/*
 * Checks how a Response becomes the launcher's single line of JSON, and how statuses turn into
 * names and exit codes. The encoding tests fill a Response by hand or through startupFailure, pass
 * it to encodeResponse and compare text, so key order, escaping and the final line feed all count.
 * The failure test instead looks at the Outcome that carries both the exit code and the response.
 * Numbers and names are spelled out here rather than taken from the code under test, so a change
 * to the output format has to be repeated in these expectations.
 */
#include "protocol/response.h"

#include <gtest/gtest.h>

#include <string>

namespace sl {
namespace {

TEST(EncodeResponse, LauncherErrorLineIsExact) {
  // The message text appears twice, at the top level and inside error, and missingItems is null
  // because nothing created the list.
  const std::string expected =
      "{\"schemaVersion\":1,\"source\":\"skill-launcher\",\"command\":\"\",\"status\":\"launcher_"
      "error\",\"message\":\"无法定位启动器\",\"missingItems\":null,\"businessStarted\":false,"
      "\"error\":{\"code\":\"launcher_error\",\"message\":\"无法定位启动器\"}}\n";
  const std::string line =
      encodeResponse(startupFailure("", Status::kLauncherError, "无法定位启动器"));
  EXPECT_EQ(line, expected);
  // Counts bytes, not characters: each of the seven Chinese characters takes three bytes in UTF-8,
  // so the two messages alone make up 42.
  EXPECT_EQ(line.size(), 231u);  // 230 bytes and the line feed
}

TEST(EncodeResponse, EmptyListsAndOptionalPartsFollowTheirRules) {
  Response r;
  r.schemaVersion = 1;
  r.source = "skill-launcher";
  r.command = "check";
  r.status = Status::kPrepareRequired;
  // Creates an empty list, which is written as []; a list that was never created is written as
  // null.
  r.missingItems.emplace();
  EXPECT_EQ(encodeResponse(r),
            "{\"schemaVersion\":1,\"source\":\"skill-launcher\",\"command\":\"check\","
            "\"status\":\"prepare_required\",\"message\":\"\",\"missingItems\":[],"
            "\"businessStarted\":false}\n");

  // Never-set actions are null; an action's url is
  // written only when set, which no outcome does.
  r.preparation = Preparation{"", "", "/c/corvane/0.1.9/linux-amd64", std::nullopt};
  r.expectedLayout =
      ExpectedLayout{"runtime-package.json", "bin/x", "runtime-package.json.requiredFiles"};
  // Needs the emplace above, since the arrow reaches into the optional. The empty middle field
  // gets no key in the expected item.
  r.missingItems->push_back({MissingKind::kRuntimeDirectory, "", "r"});
  const std::string line = encodeResponse(r);
  EXPECT_NE(line.find("\"missingItems\":[{\"kind\":\"runtime_directory\",\"reason\":\"r\"}]"),
            std::string::npos);
  EXPECT_NE(
      line.find("\"expectedLayout\":{\"packageManifest\":\"runtime-package.json\","
                "\"entry\":\"bin/x\",\"requiredFilesSource\":"
                "\"runtime-package.json.requiredFiles\"},\"preparation\":{"
                "\"suggestedVersionRoot\":\"/c/corvane/0.1.9/linux-amd64\",\"actions\":null}"),
      std::string::npos);
  EXPECT_EQ(line.find("zipUrl"), std::string::npos);
  // The quotes are part of the search, so only a key or value that is exactly url would match.
  EXPECT_EQ(line.find("\"url\""), std::string::npos);
}

TEST(EncodeResponse, KeysFollowTheRecordOrder) {
  Response r;
  r.schemaVersion = 1;
  r.source = "skill-launcher";
  r.command = "run";
  r.status = Status::kReady;
  r.message = "m";
  r.skillId = "corvane";
  r.skillVersion = "0.1.9";
  r.runtimeVersion = "0.1.9";
  r.platform = "windows-amd64";
  r.workspace = "C:\\work";
  r.runtimeRoot = "C:\\work\\.skill-runtime";
  r.runtimeDir = "C:\\rt";
  r.entryPath = "C:\\rt\\bin\\a.exe";
  r.installDocUrl = "https://h/a?x=1&y=<2>";
  r.missingItems.emplace();
  r.nextInvocation = {"a", "--"};
  r.error = ProtocolError{"c", "m"};
  EXPECT_EQ(encodeResponse(r),
            "{\"schemaVersion\":1,\"source\":\"skill-launcher\",\"command\":\"run\","
            "\"status\":\"ready\",\"message\":\"m\",\"skillId\":\"corvane\",\"skillVersion\":"
            "\"0.1.9\",\"runtimeVersion\":\"0.1.9\",\"platform\":\"windows-amd64\","
            "\"workspace\":\"C:\\\\work\",\"runtimeRoot\":\"C:\\\\work\\\\.skill-runtime\","
            "\"runtimeDir\":\"C:\\\\rt\",\"entryPath\":\"C:\\\\rt\\\\bin\\\\a.exe\","
            "\"installDocUrl\":\"https://h/a?x=1\\u0026y=\\u003c2\\u003e\",\"missingItems\":[],"
            "\"nextInvocation\":[\"a\",\"--\"],\"businessStarted\":false,"
            "\"error\":{\"code\":\"c\",\"message\":\"m\"}}\n");
}

TEST(Failure, KeepsFindingsAndDropsPlanAndInvocation) {
  Response r;
  // Called without an emplace first: addMissing has to create the list itself.
  r.addMissing(MissingKind::kRequiredFile, "a", "x");
  r.addMissing(MissingKind::kFileSize, "b", "y");
  // Plan and invocation are filled so that their absence below shows that failure cleared them.
  r.preparation = Preparation{};
  r.nextInvocation = {"x"};
  r.entryPath = "/e";
  r.expectedLayout = ExpectedLayout{};
  const Outcome out = failure(r, Status::kRuntimeUnreadable, "无法读取");
  EXPECT_EQ(out.code, 23);
  EXPECT_EQ(statusName(out.response.status), "runtime_unreadable");
  EXPECT_EQ(out.response.message, "无法读取");
  // Stops the test here when error is unset, because the next lines dereference it.
  ASSERT_TRUE(out.response.error);
  EXPECT_EQ(out.response.error->code, "runtime_unreadable");
  EXPECT_EQ(out.response.error->message, "无法读取");
  EXPECT_FALSE(out.response.preparation);
  EXPECT_TRUE(out.response.nextInvocation.empty());
  EXPECT_EQ(out.response.entryPath, "/e");
  EXPECT_TRUE(out.response.expectedLayout);
  ASSERT_EQ(out.response.missingItems->size(), 2u);
  // Index 1 is the item added second, so the order of findings is checked too.
  EXPECT_EQ(missingKindName((*out.response.missingItems)[1].kind), "file_size");
}

TEST(ExitCodes, EveryStatusHasItsCode) {
  // The loop sees just these rows, so a new status is untested until it gets a row.
  const struct {
    Status status;
    std::string_view name;
    int code;
  } table[] = {
      {Status::kReady, "ready", 0},
      {Status::kPrepareRequired, "prepare_required", 20},
      {Status::kUnsupportedPlatform, "unsupported_platform", 21},
      {Status::kManifestInvalid, "manifest_invalid", 22},
      {Status::kRuntimeUnreadable, "runtime_unreadable", 23},
      {Status::kSpawnFailed, "spawn_failed", 27},
      {Status::kInvalidArguments, "invalid_arguments", 28},
      {Status::kLauncherError, "launcher_error", 29},
      {Status::kSkillUpdateRequired, "skill_update_required", 31},
  };
  for (const auto& row : table) {
    EXPECT_EQ(statusName(row.status), row.name);
    EXPECT_EQ(exitCode(row.status), row.code) << row.name;
  }
}

}  // namespace
}  // namespace sl
