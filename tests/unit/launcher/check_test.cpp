// The check pipeline's own outcomes, with Launchers built directly so that
// configurations the build would not produce can be tried.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "launcher/launcher.h"

namespace sl {
namespace {

Config shipped() {
  Config c;
  c.SchemaVersion = 1;
  c.LauncherProtocolVersion = 1;
  c.SkillID = "corvane";
  c.SkillVersion = "0.1.9";
  c.InstallDocURL = "https://h/doc.md";
  c.RuntimeArchiveURLTemplate = "https://h/runtime/{version}/{platform}/runtime.zip";
  c.SkillArchiveURLTemplate = "https://h/corvane-{version}.zip";
  c.Platforms["linux-amd64"].Entry = "bin/corvane_linux_amd64";
  return c;
}

Options checkOptions(std::string targetVersion = "", bool reinstall = false) {
  Options o;
  o.command = "check";
  o.workspace = "/w";
  o.cacheDir = "/w/.skill-runtime";
  o.runtimeDir = "/nonexistent/runtime";
  o.targetVersion = std::move(targetVersion);
  o.reinstall = reinstall;
  return o;
}

Launcher launcherWith(Config config, std::string platform = "linux-amd64") {
  // The executable lies where no Skill root can be found: the steps tested
  // here end before the Skill package is looked at.
  return Launcher{std::move(config), std::move(platform), "/nonexistent/bin/skill-launcher",
                  Stream::absent(), Stream::absent(), Stream::absent()};
}

std::vector<std::string> kinds(const Response& r) {
  std::vector<std::string> out;
  for (const MissingItem& item : *r.missingItems) out.push_back(item.kind);
  return out;
}

TEST(Check, UnsupportedPlatform) {
  const Outcome out = check(launcherWith(shipped(), "darwin-arm64"), checkOptions());
  EXPECT_EQ(out.code, 21);
  EXPECT_EQ(out.response.status, "unsupported_platform");
  EXPECT_EQ(out.response.message, "没有当前平台的正式运行时入口");
  ASSERT_TRUE(out.response.missingItems);
  EXPECT_TRUE(out.response.missingItems->empty());
  EXPECT_FALSE(out.response.expectedLayout);
  EXPECT_FALSE(out.response.preparation);
  EXPECT_EQ(out.response.runtimeVersion, "0.1.9");
}

TEST(Check, InvalidConfigurationIsCaughtAgain) {
  Config c = shipped();
  c.SkillID = "Bad";
  const Outcome out = check(launcherWith(c), checkOptions());
  EXPECT_EQ(out.code, 22);
  EXPECT_EQ(out.response.message, "内置 Skill 身份或版本无效");
  EXPECT_EQ(out.response.error->code, "manifest_invalid");
}

TEST(Check, VersionGateAsksForTheWholeSkill) {
  const Outcome out = check(launcherWith(shipped()), checkOptions("1.2.3-rc.1"));
  EXPECT_EQ(out.code, 20);
  EXPECT_EQ(kinds(out.response), std::vector<std::string>{"skill_package_version"});
  const Preparation& p = *out.response.preparation;
  EXPECT_EQ(p.zipUrl, "https://h/runtime/1.2.3-rc.1/linux-amd64/runtime.zip");
  EXPECT_EQ(p.skillZipUrl, "https://h/corvane-1.2.3-rc.1.zip");
  EXPECT_EQ(p.suggestedVersionRoot, "/w/.skill-runtime/corvane/1.2.3-rc.1/linux-amd64");
  EXPECT_EQ(p.actions->front().type, "stage_materials_outside_installation");
  EXPECT_EQ(out.response.expectedLayout->entry, "bin/corvane_linux_amd64");

  const Outcome both = check(launcherWith(shipped()), checkOptions("2.0.0", true));
  EXPECT_EQ(kinds(both.response),
            (std::vector<std::string>{"skill_package_version", "skill_reinstall_requested"}));
}

TEST(Execute, AnswersOnTheStreamOfTheCommand) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  Launcher l = launcherWith(shipped(), "darwin-arm64");
  l.stdoutStream = Stream::fromHandle(out[1]);
  l.stderrStream = Stream::fromHandle(err[1]);
  LauncherServices services{[] { return Result<std::string>{"/cwd", {}}; },
                            [] { return std::vector<std::string>{}; }};
  EXPECT_EQ(Execute(l, {"check"}, services), 21);
  EXPECT_EQ(Execute(l, {"run", "--runtime-dir", "/rt", "--"}, services), 21);
  EXPECT_EQ(Execute(l, {"bogus"}, services), 28);
  close(out[1]);
  close(err[1]);
  auto drain = [](int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
  };
  const std::string stdoutText = drain(out[0]);
  const std::string stderrText = drain(err[0]);
  EXPECT_NE(stdoutText.find("\"command\":\"check\",\"status\":\"unsupported_platform\""),
            std::string::npos);
  EXPECT_NE(stdoutText.find("\"workspace\":\"/cwd\",\"runtimeRoot\":\"/cwd/.skill-runtime\""),
            std::string::npos);
  EXPECT_NE(stderrText.find("\"command\":\"run\",\"status\":\"unsupported_platform\""),
            std::string::npos);
  EXPECT_NE(stderrText.find("\"command\":\"\",\"status\":\"invalid_arguments\""), std::string::npos);
}

}  // namespace
}  // namespace sl
