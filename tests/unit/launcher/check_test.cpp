// The check pipeline's own outcomes and the streams its answers go to, with
// Launchers built directly so that configurations the build would not
// produce can be tried.
#include <gtest/gtest.h>

#include <string>

#include "common/os_pipe.h"
#include "launcher/launcher.h"

namespace sl {
namespace {

// A configuration that check accepts, with linux-amd64 as its sole platform. It is returned by
// value, so a test can spoil one field of its own copy.
Config shipped() {
  Config c;
  c.schemaVersion = 1;
  c.launcherProtocolVersion = 1;
  c.skillId = "corvane";
  c.skillVersion = "0.1.9";
  c.installDocUrl = "https://h/doc.md";
  c.runtimeArchiveUrlTemplate = "https://h/runtime/{version}/{platform}/runtime.zip";
  c.skillArchiveUrlTemplate = "https://h/corvane-{version}.zip";
  c.platforms["linux-amd64"].entry = "bin/corvane_linux_amd64";
  return c;
}

// Paths as the command line hands them on, in the form of this build's
// platform.
#if defined(_WIN32)
constexpr char kWorkspace[] = "C:\\w";
constexpr char kCacheDir[] = "C:\\w\\.skill-runtime";
constexpr char kRuntimeDir[] = "C:\\nonexistent\\runtime";
constexpr char kExecutable[] = "C:\\nonexistent\\bin\\skill-launcher.exe";
#else
constexpr char kWorkspace[] = "/w";
constexpr char kCacheDir[] = "/w/.skill-runtime";
constexpr char kRuntimeDir[] = "/nonexistent/runtime";
constexpr char kExecutable[] = "/nonexistent/bin/skill-launcher";
#endif

Options checkOptions(std::string targetVersion = "", bool reinstall = false) {
  Options o;
  o.command = "check";
  o.workspace = kWorkspace;
  o.cacheDir = kCacheDir;
  o.runtimeDir = kRuntimeDir;
  o.targetVersion = std::move(targetVersion);
  o.reinstall = reinstall;
  return o;
}

// The platform is a plain string, so the outcome does not depend on the machine running the tests.
// Absent streams suffice where a test reads the returned Outcome; the Execute test puts pipes in
// place of two of them.
Launcher launcherWith(Config config, std::string platform = "linux-amd64") {
  // The executable lies where no Skill root can be found: the steps tested
  // here end before the Skill package is looked at.
  return Launcher{std::move(config), std::move(platform), kExecutable,
                  Stream::absent(),  Stream::absent(),    Stream::absent()};
}

// Dereferences missingItems, so the response must carry the list. Its order is kept, and the
// comparisons in the tests therefore check order as well as content.
std::vector<std::string> kinds(const Response& r) {
  std::vector<std::string> out;
  for (const MissingItem& item : *r.missingItems) out.emplace_back(missingKindName(item.kind));
  return out;
}

TEST(Check, UnsupportedPlatform) {
  const Outcome out = check(launcherWith(shipped(), "darwin-arm64"), checkOptions());
  EXPECT_EQ(out.code, 21);
  EXPECT_EQ(statusName(out.response.status), "unsupported_platform");
  EXPECT_EQ(out.response.message, "没有当前平台的正式运行时入口");
  // The list must be present but empty, which is not the same as absent. ASSERT ends the test
  // here, before the next line would dereference an unset list.
  ASSERT_TRUE(out.response.missingItems);
  EXPECT_TRUE(out.response.missingItems->empty());
  EXPECT_FALSE(out.response.expectedLayout);
  EXPECT_FALSE(out.response.preparation);
  EXPECT_EQ(out.response.runtimeVersion, "0.1.9");
}

// The Launcher is built straight from the spoilt configuration, so the rejection with code 22 has
// to come from check itself.
TEST(Check, InvalidConfigurationIsCaughtAgain) {
  Config c = shipped();
  c.skillId = "Bad";
  const Outcome out = check(launcherWith(c), checkOptions());
  EXPECT_EQ(out.code, 22);
  EXPECT_EQ(out.response.message, "内置 Skill 身份或版本无效");
  EXPECT_EQ(out.response.error->code, "manifest_invalid");
}

// The target 1.2.3-rc.1 differs from the configured 0.1.9, which gives code 20. Both URLs and the
// suggested root are then filled with the target version, pre-release part included. The root is
// cache directory, skill id, version and platform joined with the host's separator, so linux-amd64
// appears in it on Windows too.
TEST(Check, VersionGateAsksForTheWholeSkill) {
  const Outcome out = check(launcherWith(shipped()), checkOptions("1.2.3-rc.1"));
  EXPECT_EQ(out.code, 20);
  EXPECT_EQ(kinds(out.response), std::vector<std::string>{"skill_package_version"});
  const Preparation& p = *out.response.preparation;
  EXPECT_EQ(p.zipUrl, "https://h/runtime/1.2.3-rc.1/linux-amd64/runtime.zip");
  EXPECT_EQ(p.skillZipUrl, "https://h/corvane-1.2.3-rc.1.zip");
#if defined(_WIN32)
  EXPECT_EQ(p.suggestedVersionRoot, "C:\\w\\.skill-runtime\\corvane\\1.2.3-rc.1\\linux-amd64");
#else
  EXPECT_EQ(p.suggestedVersionRoot, "/w/.skill-runtime/corvane/1.2.3-rc.1/linux-amd64");
#endif
  EXPECT_EQ(actionTypeName(p.actions->front().type), "stage_materials_outside_installation");
  EXPECT_EQ(out.response.expectedLayout->entry, "bin/corvane_linux_amd64");

  // Both reasons are reported together, the version first; a reinstall request does not replace
  // the version finding.
  const Outcome both = check(launcherWith(shipped()), checkOptions("2.0.0", true));
  EXPECT_EQ(kinds(both.response),
            (std::vector<std::string>{"skill_package_version", "skill_reinstall_requested"}));
}

// The answer to check goes to stdout, while those to run and to an unknown command go to stderr.
// Since darwin-arm64 has no entry, the two valid commands end with 21.
TEST(Execute, AnswersOnTheStreamOfTheCommand) {
  test::OsPipe out, err;
  ASSERT_TRUE(out.ok() && err.ok());
  Launcher l = launcherWith(shipped(), "darwin-arm64");
  l.stdoutStream = out.writer();
  l.stderrStream = err.writer();
#if defined(_WIN32)
  const std::string cwd = "C:\\cwd";
  // JSON escapes each backslash, so C:\cwd appears in the output with two. The C++ literal doubles
  // them once more.
  const std::string cwdJSON = "C:\\\\cwd";
  const std::string cacheJSON = "C:\\\\cwd\\\\.skill-runtime";
#else
  const std::string cwd = "/cwd";
  const std::string cwdJSON = "/cwd";
  const std::string cacheJSON = "/cwd/.skill-runtime";
#endif
  // A fixed current directory makes the defaulted paths predictable: /cwd as workspace and
  // /cwd/.skill-runtime as runtimeRoot on POSIX.
  LauncherServices services{[&] {
                              return Result<std::string>{cwd, {}};
                            },
                            [] { return std::vector<std::string>{}; }};
  EXPECT_EQ(Execute(l, {"check"}, services), 21);
  // The runtime directory and the separator are both needed here; without them parsing would fail
  // before the platform is looked at.
  EXPECT_EQ(Execute(l, {"run", "--runtime-dir", kRuntimeDir, "--"}, services), 21);
  EXPECT_EQ(Execute(l, {"bogus"}, services), 28);
  const std::string stdoutText = out.drain();
  const std::string stderrText = err.drain();
  EXPECT_NE(stdoutText.find("\"command\":\"check\",\"status\":\"unsupported_platform\""),
            std::string::npos);
  EXPECT_NE(
      stdoutText.find("\"workspace\":\"" + cwdJSON + "\",\"runtimeRoot\":\"" + cacheJSON + "\""),
      std::string::npos)
      << stdoutText;
  EXPECT_NE(stderrText.find("\"command\":\"run\",\"status\":\"unsupported_platform\""),
            std::string::npos);
  EXPECT_NE(stderrText.find("\"command\":\"\",\"status\":\"invalid_arguments\""),
            std::string::npos);
}

TEST(WriteJSON, ClosedPipeIsIgnoredAndDoesNotKill) {
  test::OsPipe pipe;
  ASSERT_TRUE(pipe.ok());
  pipe.closeReader();
  const Stream s = pipe.writer();
  writeJson(s, startupFailure("", Status::kLauncherError, "x"));  // would raise SIGPIPE
  // The same stream does report the failure when written to directly, so it is writeJson that
  // drops the error.
  EXPECT_FALSE(s.writeAll("more").ok());
  writeJson(Stream::absent(), Response{});  // nothing to write to
}

TEST(WriteJSON, WritesTheEncodedBytesUnchanged) {
  // A line feed alone ends the line, also on Windows, and the Chinese text
  // is not converted for any console.
  test::OsPipe pipe;
  ASSERT_TRUE(pipe.ok());
  const Response r = startupFailure("", Status::kLauncherError, "无法定位启动器");
  writeJson(pipe.writer(), r);
  EXPECT_EQ(pipe.drain(), encodeResponse(r));
}

}  // namespace
}  // namespace sl
