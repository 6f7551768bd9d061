/*
 * Checks, on real trees in a temporary directory, how a skill root is found from a launcher's
 * path, how name and version are read from its SKILL.md, and how the check's answer changes when
 * the package is unsound. The fixture builds a tree, then a test hands skillPackageAnswer a
 * launcher in it, options and a prepared answer, and compares code, status and items. A sound
 * package gives 0 and leaves the answer as it was; a missing root, a wrong identity or old content
 * gives 20 with rebuild actions; a failed query gives 23. Cases about refused access run in a
 * forked child, because root ignores file modes.
 */
#include "skill_package/skill_package.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "common/nobody.h"
#include "common/temp_dir.h"
#include "launcher/answer.h"
#include "platform/fs.h"
#include "protocol/plans.h"

namespace sl {
namespace {

namespace stdfs = std::filesystem;

// Agrees with the skill id in launcherAt() and the default target version in
// packageCheckOptions(). If one of the three changes, the others must follow, or sound packages
// gain an identity item.
constexpr char kMatching[] = "---\nname: corvane\nversion: 0.1.9\n---\n";
// Well-formed, but 0.2.0 against the target 0.1.9, so it is the comparison that fails and not the
// parsing.
constexpr char kOtherVersion[] = "---\nname: corvane\nversion: 0.2.0\n---\n";

// The reasons are compared whole, so a change of wording in the code under test has to be made
// here too.
constexpr char kNoRootReason[] = "无法从启动器位置定位完整 Skill，请使用本次完整 Skill 包重建";
constexpr char kIdentityReason[] =
    "SKILL.md 必须包含唯一且匹配当前 Skill 和目标版本的 "
    "name/version；请完整重装，不得伪改版本或仅替换启动器";
constexpr char kLegacyReason[] =
    "轻量 Skill 根存在旧运行内容，请按完整清理重建步骤处理，不能覆盖合并或保留旧运行资源";
constexpr char kNotRegular[] = "SKILL.md 必须是普通文件";

using PackageItems = std::vector<std::pair<std::string, std::string>>;  // kind, relativePath

// Drops the reasons, which tests compare separately. An absent list and an empty one both come
// back as no items, so this can't tell them apart.
PackageItems packageItemsOf(const Response& r) {
  PackageItems items;
  if (r.missingItems) {
    for (const MissingItem& m : *r.missingItems)
      items.emplace_back(missingKindName(m.kind), m.relativePath);
  }
  return items;
}

// Keeps the order but only the type of each action, so two lists compare equal even if their other
// fields differ.
std::vector<std::string> actionTypes(const std::vector<Action>& actions) {
  std::vector<std::string> types;
  for (const Action& a : actions) types.emplace_back(actionTypeName(a.type));
  return types;
}

// Nothing needs to exist at `executablePath`: most tests name a launcher they never create, since
// the search for the root needs only the directories above it.
Launcher launcherAt(const std::string& executablePath) {
  Launcher launcher;
  launcher.config.schemaVersion = 1;
  launcher.config.launcherProtocolVersion = 1;
  launcher.config.skillId = "corvane";
  launcher.config.skillVersion = "0.1.9";
  launcher.config.platforms["linux-amd64"] = PlatformConfig{"bin/corvane"};
  launcher.platform = "linux-amd64";
  launcher.executablePath = executablePath;
  return launcher;
}

// The defaults fit kMatching. Tests pass another target version to force a mismatch, or the flag
// to ask for a reinstall.
Options packageCheckOptions(std::string targetVersion = "0.1.9", bool reinstall = false) {
  Options options;
  options.command = "check";
  options.workspace = "/work/space";
  options.cacheDir = "/cache";
  options.targetVersion = std::move(targetVersion);
  options.reinstall = reinstall;
  return options;
}

// The answer as the check pipeline hands it in: constants, identity,
// expected layout and a preparation without actions.
Response pipelineResponse() {
  Response r;
  r.schemaVersion = 1;
  r.source = "skill-launcher";
  r.command = "check";
  r.skillId = "corvane";
  r.skillVersion = "0.1.9";
  r.runtimeVersion = "0.1.9";
  r.platform = "linux-amd64";
  r.workspace = "/work/space";
  r.runtimeRoot = "/cache";
  // Present but empty, so the items a test finds later were added by the package check.
  r.missingItems.emplace();
  r.expectedLayout =
      ExpectedLayout{"runtime-package.json", "bin/corvane", "runtime-package.json.requiredFiles"};
  // The actions start out as nullopt; a test that finds some afterwards knows that the package
  // check put them there.
  r.preparation = Preparation{"https://example.com/runtime.zip", "https://example.com/skill.zip",
                              "/cache/corvane/0.1.9/linux-amd64", std::nullopt};
  return r;
}

class SkillPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = sl::test::makeTempDirectory("skillpkg");
    // Going through char8_t tells the path that the bytes are UTF-8. A plain char string would be
    // read in the native narrow encoding, which on Windows need not be UTF-8.
    base_ = stdfs::path(std::u8string(dir.begin(), dir.end()));
  }
  void TearDown() override {
#if defined(_WIN32)
    // Never through a link: remove_all may follow one here.
    sl::test::removeTree(base_.wstring());
#else
    // The overloads taking an error code report failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    // Undo any mode a test took away so that the tree can be removed.
    for (auto it = stdfs::recursive_directory_iterator(base_, ec);
         !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
      // is_directory() follows links, so without the second test the mode of a directory outside
      // the tree could be changed through a link.
      if (it->is_directory() && !it->is_symlink()) {
        // The walk enters a directory only on the next increment. Giving the owner's rights back
        // here, before that step, lets it descend into a directory that a test set to mode 0.
        stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ec);
      }
    }
    stdfs::remove_all(base_, ec);
#endif
  }

  // `relative` below the temporary directory, parents created.
  // Native paths, UTF-8, with the native separator throughout.
  static std::string native(stdfs::path p) {
    // u8string() yields char8_t elements, which are copied one by one into an ordinary string with
    // the same bytes.
    const std::u8string text = p.make_preferred().u8string();
    return std::string(text.begin(), text.end());
  }
  std::string dir(const std::string& relative) {
    const stdfs::path p = base_ / relative;
    stdfs::create_directories(p);
    return native(p);
  }
  // Binary mode keeps "\n" as one byte on Windows too, which the size limit test relies on. The
  // stream is a temporary, so it is flushed and closed before the path is returned.
  std::string file(const std::string& relative, const std::string& content) {
    const stdfs::path p = (base_ / relative).make_preferred();
    stdfs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return native(p);
  }
  // Creates nothing, so it also serves for names that are meant to be absent.
  std::string path(const std::string& relative) const {
    return native(base_ / relative);
  }

  // A symbolic link at `relative` to `target`; false where this system
  // can't create one.
  bool link(const std::string& target, const std::string& relative) {
#if defined(_WIN32)
    return sl::test::makeSymlink(path(relative), target);
#else
    // The target is stored as given. A relative one is resolved from the link's own directory:
    // "real.md" in skill/SKILL.md means skill/real.md.
    stdfs::create_symlink(target, path(relative));
    return true;
#endif
  }

  stdfs::path base_;
};

// The search goes up from skill/tools/linux, which has no SKILL.md, past skill/tools, where the
// name belongs to a directory, to the regular file in skill.
TEST_F(SkillPackageTest, LocatesRootTwoLevelsUpPassingOverADirectoryNamedSkillMd) {
  file("skill/SKILL.md", kMatching);
  dir("skill/tools/SKILL.md");
  dir("skill/tools/linux");
  const Result<std::string> root = locateSkillRoot(path("skill/tools/linux/launcher"));
  ASSERT_TRUE(root.ok()) << root.error.message();
  EXPECT_EQ(root.value, path("skill"));
}

// Both files lie above the first launcher and the nearer one wins. The second launcher sits beside
// the outer file, and the root below it plays no part.
TEST_F(SkillPackageTest, LocatesNearestRoot) {
  file("outer/SKILL.md", kMatching);
  file("outer/inner/SKILL.md", kMatching);
  EXPECT_EQ(locateSkillRoot(path("outer/inner/launcher")).value, path("outer/inner"));
  EXPECT_EQ(locateSkillRoot(path("outer/launcher")).value, path("outer"));
}

// From the launcher upwards the search meets a pipe, a dangling link and a link to a regular file,
// and only the last counts. Locating follows links although readSkillIdentity() refuses them, so a
// linked SKILL.md marks a root and then fails the identity check.
TEST_F(SkillPackageTest, LocatesRootThroughLinkButPassesOverDanglingLinkAndPipe) {
  file("skill/real.md", kMatching);
  dir("skill/a/b");
  if (!link("real.md", "skill/SKILL.md") || !link("missing.md", "skill/a/SKILL.md")) {
    GTEST_SKIP() << sl::test::kNoSymlinks;
  }
#if defined(_WIN32)
  file("skill/a/b/SKILL.md/x", "");  // no pipe here: a directory is passed over too
#else
  ASSERT_EQ(::mkfifo(path("skill/a/b/SKILL.md").c_str(), 0644), 0);
#endif
  const Result<std::string> root = locateSkillRoot(path("skill/a/b/launcher"));
  ASSERT_TRUE(root.ok()) << root.error.message();
  EXPECT_EQ(root.value, path("skill"));
}

TEST_F(SkillPackageTest, NoRootUpToFileSystemRoot) {
  // A stray SKILL.md above the temporary directory would be found as the root and spoil the
  // expectation, so the test is skipped then.
  for (stdfs::path p = base_;; p = p.parent_path()) {
    if (stdfs::exists(p / "SKILL.md")) GTEST_SKIP() << "a SKILL.md lies above " << base_;
    // The parent of the file system root is that root itself. The comparison comes after the
    // lookup, so the root directory is examined too before the loop ends.
    if (p == p.parent_path()) break;
  }
  dir("pkg/bin");
  const Result<std::string> root = locateSkillRoot(path("pkg/bin/launcher"));
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error.message(), "无法从启动器位置定位 Skill 根目录");
  EXPECT_EQ(root.value, "");
}

TEST_F(SkillPackageTest, ReadsIdentity) {
  const Result<SkillIdentity> got = readSkillIdentity(file("SKILL.md", kMatching));
  ASSERT_TRUE(got.ok()) << got.error.message();
  EXPECT_EQ(got.value.name, "corvane");
  EXPECT_EQ(got.value.version, "0.1.9");
}

// An absent file gets the same message as a directory, a link or a pipe, and the identity stays
// empty. The link points at a good file, so it is refused for being a link.
TEST_F(SkillPackageTest, RefusesAnythingButARegularFile) {
  file("real.md", kMatching);
  dir("directory.md");
  std::vector<std::string> names = {"directory.md", "absent.md"};
  if (link("real.md", "link.md")) names.push_back("link.md");
#if !defined(_WIN32)
  ASSERT_EQ(::mkfifo(path("fifo.md").c_str(), 0644), 0);
  names.push_back("fifo.md");
  // A pipe that nobody writes to would block an ordinary open or read.
  ::alarm(30);
#endif
  // Where the alarm is set, a read that hangs on the pipe ends the program by SIGALRM after 30
  // seconds instead of blocking the run for good.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Result<SkillIdentity> got = readSkillIdentity(path(name));
    EXPECT_EQ(got.error.message(), kNotRegular);
    EXPECT_EQ(got.value.name, "");
    EXPECT_EQ(got.value.version, "");
  }
#if !defined(_WIN32)
  ::alarm(0);
#endif
}

TEST_F(SkillPackageTest, ReadsAtMostTwoMebibytes) {
  // 2 * 1024 * 1024 bytes, counting the whole file and not just the front matter.
  constexpr std::size_t kLimit = 2097152;
  std::string content = kMatching;
  // The front matter takes 37 bytes, so 2097115 bytes of padding bring the file to exactly the
  // limit, which is still accepted.
  content.append(kLimit - content.size(), 'x');
  const Result<SkillIdentity> exact = readSkillIdentity(file("exact/SKILL.md", content));
  ASSERT_TRUE(exact.ok()) << exact.error.message();
  EXPECT_EQ(exact.value.name, "corvane");

  // One byte more and the file is refused, although its front matter lies complete in the first 37
  // bytes.
  content += 'x';
  const Result<SkillIdentity> over = readSkillIdentity(file("over/SKILL.md", content));
  EXPECT_EQ(over.error.message(), "无法读取完整的 Skill frontmatter");
  EXPECT_EQ(over.value.name, "");
}

TEST_F(SkillPackageTest, SoundPackageLeavesResponseUnchanged) {
  file("skill/SKILL.md", kMatching);
  file("skill/README.md", "other content is allowed");
  dir("skill/launcher");
  // Asking for a reinstall must not by itself add an item or actions here when root and identity
  // are sound.
  for (const bool reinstall : {false, true}) {
    const Response before = pipelineResponse();
    const Outcome out = skillPackageAnswer(launcherAt(path("skill/launcher/linux")),
                                           packageCheckOptions("0.1.9", reinstall), before);
    EXPECT_EQ(out.code, 0);
    // Comparing the encoded forms covers every field that is encoded, so a new encoded field needs
    // no extra line here.
    EXPECT_EQ(encodeResponse(out.response), encodeResponse(before));
  }
}

TEST_F(SkillPackageTest, NoRootGivesOnlyTheNoRootItem) {
  for (stdfs::path p = base_;; p = p.parent_path()) {
    if (stdfs::exists(p / "SKILL.md")) GTEST_SKIP() << "a SKILL.md lies above " << base_;
    if (p == p.parent_path()) break;
  }
  dir("pkg/bin");
  // A legacy name, but without a root there is no directory to check for old content, so it must
  // not be reported.
  file("pkg/runtime-package.json", "{}");
  const Outcome out = skillPackageAnswer(launcherAt(path("pkg/launcher")), packageCheckOptions(),
                                         pipelineResponse());
  EXPECT_EQ(out.code, 20);
  EXPECT_EQ(statusName(out.response.status), "prepare_required");
  ASSERT_EQ(packageItemsOf(out.response), (PackageItems{{"skill_package_metadata", "SKILL.md"}}));
  EXPECT_EQ(out.response.missingItems->front().reason, kNoRootReason);
  // Both optionals are asserted before the next line dereferences them; an EXPECT would go on and
  // read an empty one.
  ASSERT_TRUE(out.response.preparation && out.response.preparation->actions);
  EXPECT_EQ(actionTypes(*out.response.preparation->actions), actionTypes(skillRebuildActions()));
  EXPECT_FALSE(out.response.error);

  // Here the reinstall request does show: it adds a second item with an empty path, after the one
  // for the missing root.
  const Outcome reinstall = skillPackageAnswer(
      launcherAt(path("pkg/launcher")), packageCheckOptions("0.1.9", true), pipelineResponse());
  EXPECT_EQ(
      packageItemsOf(reinstall.response),
      (PackageItems{{"skill_package_metadata", "SKILL.md"}, {"skill_reinstall_requested", ""}}));
}

// Each case can vary the file, the target version in the options or the skill id in the
// configuration; the identity holds only when all of them agree.
struct IdentityCase {
  const char* label;
  const char* content;  // nullptr: SKILL.md is a link to a matching file
  const char* targetVersion;
  const char* skillId;
};

TEST_F(SkillPackageTest, IdentityMismatchAddsIdentityItem) {
  // Each row spoils one thing. In the two with "# x", the text after the name is not dropped to
  // make it match.
  const IdentityCase cases[] = {
      {"other valid version", kOtherVersion, "0.1.9", "corvane"},
      {"other name", "---\nname: corvina\nversion: 0.1.9\n---\n", "0.1.9", "corvane"},
      {"name of another configuration", kMatching, "0.1.9", "other-skill"},
      {"target version differs", kMatching, "0.2.0", "corvane"},
      {"comment in plain name", "---\nname: corvane # x\nversion: 0.1.9\n---\n", "0.1.9",
       "corvane"},
      {"quoted name with comment", "---\nname: \"corvane\" # x\nversion: 0.1.9\n---\n", "0.1.9",
       "corvane"},
      {"no front matter", "# corvane\n", "0.1.9", "corvane"},
      {"link", nullptr, "0.1.9", "corvane"},
  };
  int n = 0;
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A root of its own for each case, so that no file left by an earlier one is seen.
    const std::string root = "case" + std::to_string(n++);
    if (c.content == nullptr) {
      file(root + "/real.md", kMatching);
      if (!link("real.md", root + "/SKILL.md")) {
        std::cout << "[ NOT RUN  ] case \"" << c.label << "\": " << sl::test::kNoSymlinks << "\n";
        // Leaves out this case alone; GTEST_SKIP would return from the test and lose the cases
        // after it.
        continue;
      }
    } else {
      file(root + "/SKILL.md", c.content);
    }
    Launcher launcher = launcherAt(path(root + "/launcher"));
    launcher.config.skillId = c.skillId;
    const Outcome out =
        skillPackageAnswer(launcher, packageCheckOptions(c.targetVersion), pipelineResponse());
    EXPECT_EQ(out.code, 20);
    EXPECT_EQ(statusName(out.response.status), "prepare_required");
    ASSERT_EQ(packageItemsOf(out.response), (PackageItems{{"skill_package_metadata", "SKILL.md"}}));
    EXPECT_EQ(out.response.missingItems->front().reason, kIdentityReason);
    ASSERT_TRUE(out.response.preparation && out.response.preparation->actions);
    EXPECT_EQ(actionTypes(*out.response.preparation->actions), actionTypes(skillRebuildActions()));
    // Adding the actions must keep the rest of the preparation that was handed in.
    EXPECT_EQ(out.response.preparation->skillZipUrl, "https://example.com/skill.zip");
  }
}

// "bin2" and "runtime.json" only resemble legacy names and must not be reported: names match
// whole, not by their beginning. The launcher itself lies under bin, and that doesn't excuse the
// directory.
TEST_F(SkillPackageTest, ItemsInOrderIdentityFirstThenLegacyNames) {
  file("skill/SKILL.md", kOtherVersion);
  file("skill/runtime-package.json", "{}");
  dir("skill/bin/linux");
  dir("skill/bin2");
  file("skill/runtime.json", "");
  // A link counts, dangling or not.
  const bool linked = link("nowhere", "skill/licenses");
  const Outcome out = skillPackageAnswer(launcherAt(path("skill/bin/linux/launcher")),
                                         packageCheckOptions(), pipelineResponse());
  EXPECT_EQ(out.code, 20);
  PackageItems expected = {{"skill_package_metadata", "SKILL.md"}, {"legacy_skill_content", "bin"}};
  if (linked) expected.emplace_back("legacy_skill_content", "licenses");
  expected.emplace_back("legacy_skill_content", "runtime-package.json");
  EXPECT_EQ(packageItemsOf(out.response), expected);
  // Starts at 1 because item 0 is the identity item, which has its own reason.
  for (std::size_t i = 1; i < out.response.missingItems->size(); ++i) {
    EXPECT_EQ((*out.response.missingItems)[i].reason, kLegacyReason);
  }
}

TEST_F(SkillPackageTest, EveryLegacyNameInTableOrder) {
  const std::vector<std::string> names = {"bin",
                                          "assets",
                                          "scripts",
                                          "config",
                                          "internal",
                                          "runtime",
                                          "node_modules",
                                          "licenses",
                                          "runtime-config.json",
                                          "runtime-package.json",
                                          "runtime-manifest.json"};
  // A matching identity, so the expected list holds legacy items only. The names are created as
  // empty files, which count as much as directories do.
  file("skill/SKILL.md", kMatching);
  // Created in reverse so that creation order can't stand in for table order.
  for (auto it = names.rbegin(); it != names.rend(); ++it) file("skill/" + *it, "");
  const Outcome out = skillPackageAnswer(launcherAt(path("skill/launcher")), packageCheckOptions(),
                                         pipelineResponse());
  EXPECT_EQ(out.code, 20);
  PackageItems expected;
  for (const std::string& name : names) expected.emplace_back("legacy_skill_content", name);
  EXPECT_EQ(packageItemsOf(out.response), expected);
  ASSERT_TRUE(out.response.preparation && out.response.preparation->actions);
  EXPECT_EQ(actionTypes(*out.response.preparation->actions), actionTypes(skillRebuildActions()));
}

// Unused on Windows, where its caller is compiled out. A failed query removes the preparation and
// the next invocation but keeps the expected layout and the items found before it. The ASSERT
// returns from this function only, so the caller goes on.
[[maybe_unused]] void expectRuntimeUnreadable(const Outcome& out, const PackageItems& itemsBefore) {
  EXPECT_EQ(out.code, 23);
  EXPECT_EQ(statusName(out.response.status), "runtime_unreadable");
  EXPECT_EQ(out.response.message, "无法检查 Skill 根的旧安装残留");
  ASSERT_TRUE(out.response.error);
  EXPECT_EQ(out.response.error->code, "runtime_unreadable");
  EXPECT_EQ(out.response.error->message, "无法检查 Skill 根的旧安装残留");
  EXPECT_FALSE(out.response.preparation);
  EXPECT_TRUE(out.response.nextInvocation.empty());
  EXPECT_TRUE(out.response.expectedLayout);
  EXPECT_EQ(packageItemsOf(out.response), itemsBefore);
}

// A legacy name whose status query fails for a reason other than its absence
// ends the check. On POSIX, access to a root whose SKILL.md was found can't be
// refused for its direct entries, so the failure used here is a path that
// grows too long with the longer names.
#if defined(_WIN32)
TEST_F(SkillPackageTest, LegacyNameThatCannotBeQueriedEndsWithRuntimeUnreadable) {
  GTEST_SKIP() << "relies on POSIX's PATH_MAX; Windows has no single byte limit that a root "
                  "can sit just below, and Wine can't refuse access to one entry";
}
#else
TEST_F(SkillPackageTest, LegacyNameThatCannotBeQueriedEndsWithRuntimeUnreadable) {
  // Long enough that root + "/node_modules" reaches PATH_MAX while
  // root + "/SKILL.md" and root + "/internal" stay below it.
  const std::size_t rootLength = PATH_MAX - 13;
  // PATH_MAX counts the closing null byte. With 4096, the root has 4083 bytes: "/node_modules"
  // adds 13 and makes 4096, one too many with the null, while "/SKILL.md" and "/internal" add 9
  // and make 4092.
  std::string root = base_.string();
  // Each round adds 201 bytes, a slash and 200 letters, and stops once at most 201 are missing.
  // The last component fills the rest, so none exceeds 200 bytes, below the usual limit of 255 for
  // a name.
  while (rootLength - root.size() > 201) {
    root += "/" + std::string(200, 'd');
    ASSERT_TRUE(::mkdir(root.c_str(), 0700) == 0 || errno == EEXIST);
  }
  root += "/" + std::string(rootLength - root.size() - 1, 'r');
  ASSERT_EQ(root.size(), rootLength);
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  // Asks the system first whether it really refuses the long path; if it doesn't, there is no
  // failure to test.
  struct stat st;
  if (::lstat((root + "/node_modules").c_str(), &st) == 0 || errno != ENAMETOOLONG) {
    GTEST_SKIP() << "this system accepts paths of PATH_MAX bytes";
  }
  // The wrong version yields an item before the failure, which shows that earlier findings are
  // kept.
  std::ofstream(root + "/SKILL.md") << kOtherVersion;
  ASSERT_EQ(::mkdir((root + "/bin").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((root + "/internal").c_str(), 0700), 0);

  const Outcome out =
      skillPackageAnswer(launcherAt(root + "/l"), packageCheckOptions(), pipelineResponse());
  // The names are queried in table order, so bin and internal are already noted when node_modules
  // fails and ends the check.
  expectRuntimeUnreadable(out, PackageItems{{"skill_package_metadata", "SKILL.md"},
                                            {"legacy_skill_content", "bin"},
                                            {"legacy_skill_content", "internal"}});
}
#endif

// On a file system that ignores letter case the legacy names are found
// whatever case they have on disk, and reported in the table's spelling.
TEST_F(SkillPackageTest, LegacyNamesOnACaseInsensitiveFileSystem) {
  file("skill/SKILL.md", kMatching);
  dir("skill/Bin");
  file("skill/Runtime-Package.JSON", "{}");
  // Only "Bin" was created, so finding "bin" proves that letter case is ignored here.
  if (!fs::status(path("skill/bin"), /*followLinks=*/false).ok()) {
    GTEST_SKIP() << "the temporary directory's file system tells letter case apart";
  }
  const Outcome out = skillPackageAnswer(launcherAt(path("skill/launcher")), packageCheckOptions(),
                                         pipelineResponse());
  EXPECT_EQ(out.code, 20);
  EXPECT_EQ(packageItemsOf(out.response),
            (PackageItems{{"legacy_skill_content", "bin"},
                          {"legacy_skill_content", "runtime-package.json"}}));
}

#if defined(_WIN32)
TEST(UnprivilegedSkillPackageTest, NotOnWindows) {
  GTEST_SKIP() << "these cases take access away through POSIX modes and drop root's rights in "
                  "a forked child; Windows has neither, and Wine maps no access rules";
}
#else

// Runs `body` in a child process that has given up root's right to ignore
// file modes, and returns what it printed. The tree's modes are set by the
// caller so that they also refuse an ordinary owner.
std::string runUnprivileged(const std::function<std::string()>& body) {
  int fds[2];
  // These error texts can't equal an expected description, so a failed setup shows up as a
  // mismatch in the calling test.
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string text;
    // Only root has to give up its rights; for an ordinary user the modes already apply.
    if (::geteuid() == 0 && !test::becomeNobody()) {
      text = "could not drop privileges";
    } else {
      text = body();
    }
    const char* p = text.data();
    std::size_t left = text.size();
    // write() may take fewer bytes than offered, so the loop goes on from where it stopped.
    while (left > 0) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent closes its own write end first; otherwise read() would never see the end of the
  // data and the loop would hang.
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  ::close(fds[0]);
  // Waiting comes after reading to the end. The other way round, a child with more output than the
  // pipe holds would block in write() while the parent waited for it.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

// Puts an outcome into one line of text, because only bytes pass from the child to the parent.
// Code 20 with one item reads "20 prepare_required; legacy_skill_content bin".
std::string describe(const Outcome& out) {
  std::string text = std::to_string(out.code) + " " + std::string(statusName(out.response.status));
  for (const auto& [kind, relativePath] : packageItemsOf(out.response)) {
    text += "; " + kind + " " + relativePath;
  }
  return text;
}

class UnprivilegedSkillPackageTest : public SkillPackageTest {
 protected:
  void SetUp() override {
    // Must come first: it creates base_, whose mode is changed next.
    SkillPackageTest::SetUp();
    // The child must reach the tree: every directory above it must be
    // searchable by everyone.
    stdfs::permissions(
        base_, stdfs::perms::owner_all | stdfs::perms::group_exec | stdfs::perms::others_exec);
    for (stdfs::path p = base_.parent_path();; p = p.parent_path()) {
      struct stat st;
      // Without the search bit for others on each directory above, the child would fail for a
      // reason the test didn't set up. Skipping in SetUp keeps the test body from running.
      if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
        GTEST_SKIP() << p << " can't be searched by an unprivileged user";
      }
      if (p == p.parent_path()) break;
    }
  }
};

TEST_F(UnprivilegedSkillPackageTest, UnreadableSkillMdGivesIdentityItemAndCheckGoesOn) {
  const std::string skillMd = file("skill/SKILL.md", kMatching);
  dir("skill/bin");
  ::chmod(skillMd.c_str(), 0);
  // Searchable, not listable: the check needs no listing of the root.
  ::chmod(path("skill").c_str(), 0111);
  const std::string got = runUnprivileged([&] {
    // The failure must carry the open's own message, not the one for irregular files. A direct
    // read of the same path supplies the text to compare; if that is empty, the file could be
    // opened and the modes had no effect.
    const Result<SkillIdentity> identity = readSkillIdentity(skillMd);
    const fs::ReadResult direct = fs::readFileLimited(skillMd, 16);
    const std::string openError = direct.openError.message();
    if (identity.ok() || identity.error.message() != openError || openError.empty()) {
      return "identity error [" + identity.error.message() + "], open error [" + openError + "]";
    }
    return describe(skillPackageAnswer(launcherAt(path("skill/launcher")), packageCheckOptions(),
                                       pipelineResponse()));
  });
  // Being unable to read the identity counts as a mismatch and doesn't end the check, so bin is
  // still found.
  EXPECT_EQ(got, "20 prepare_required; skill_package_metadata SKILL.md; legacy_skill_content bin");
}

// With mode 0 on skill, the child can query nothing below it, neither skill/tools/SKILL.md nor
// skill/SKILL.md. The search passes on upwards and finds no root, so bin goes unreported.
TEST_F(UnprivilegedSkillPackageTest, UnsearchableRootIsNoRoot) {
  for (stdfs::path p = base_.parent_path();; p = p.parent_path()) {
    if (stdfs::exists(p / "SKILL.md")) GTEST_SKIP() << "a SKILL.md lies above " << base_;
    if (p == p.parent_path()) break;
  }
  file("skill/SKILL.md", kMatching);
  dir("skill/bin");
  dir("skill/tools");
  ::chmod(path("skill").c_str(), 0);
  const std::string got = runUnprivileged([&] {
    return describe(skillPackageAnswer(launcherAt(path("skill/tools/launcher")),
                                       packageCheckOptions(), pipelineResponse()));
  });
  EXPECT_EQ(got, "20 prepare_required; skill_package_metadata SKILL.md");
}
#endif

}  // namespace
}  // namespace sl
