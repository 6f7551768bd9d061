// Whole answers of checkRuntime on real runtime directories.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check_fixture.h"
#include "platform/fs.h"
#include "support/path_rules.h"

namespace sl {
namespace {

using test::CheckRuntimeTest;
using test::Item;
using test::itemsOf;
using test::kEntry;
using test::kEntryContent;
using test::kExecuteBits;
using test::kMismatch;
using test::ManifestText;
using test::skipRow;

// Texts are written out in full here, so a change of wording in an answer makes the tests fail.
const std::string kMissingFile = "缺少必需文件，请准备完整包";
const std::string kWrongSize = "文件大小与本次包清单不符";
const std::string kNoExecBit = "缺少执行位，请由 Agent 按环境允许方式处理";
const std::string kUnexpected =
    "受管运行资源目录中发现未声明的旧文件，请将正确完整运行包准备到新的干净运行目录，"
    "不清空已安装 Skill";
// One text for both a file and a link in place of the directory.
const std::string kNotADirectory = "runtime-dir 必须是实际目录，不能是文件或链接";

TEST_F(CheckRuntimeTest, ReadyRuntimeGetsItsEntryPath) {
  writeRuntime();
  tree_.file("rt/README.md", "");  // a top-level file outside the managed names
  // bin is a managed directory, where an undeclared file is normally an item, yet this name is
  // passed over.
  tree_.file("rt/bin/.DS_Store", "");
  const Response before = given();
  const Outcome out = check();
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.response.entryPath, tree_.path("rt/bin/corvane_linux_amd64"));
  if (kNativeFlavor == PathFlavor::kWindows) {
    // Spelled out without tree_.path(), to pin down that the forward slash of the configured entry
    // becomes a backslash.
    EXPECT_EQ(out.response.entryPath, tree_.root() + "\\rt\\bin\\corvane_linux_amd64");
  }
  // Nothing else changes.
  Response expected = before;
  // Takes over the one field that may differ. Comparing the encoded forms then covers the other
  // encoded fields without naming them.
  expected.entryPath = out.response.entryPath;
  EXPECT_EQ(encodeResponse(out.response), encodeResponse(expected));
}

// Tells three outcomes apart: a directory that does not exist is something to prepare (20), one of
// the wrong kind is invalid (22), and one that cannot be looked up is unreadable (23).
TEST_F(CheckRuntimeTest, RuntimeDirectoryItself) {
  {
    SCOPED_TRACE("missing");
    const Outcome out = check();
    // The relative path is empty because the item is the runtime directory itself.
    expectPrepare(out, {{"runtime_directory", "", "所给运行时目录不存在"}});
    EXPECT_EQ(out.response.preparation->zipUrl, "https://dl.example/runtime.zip");
    // given() supplied this URL, so the answer has to clear it: a missing runtime calls for the
    // runtime package, not the Skill.
    EXPECT_EQ(out.response.preparation->skillZipUrl, "");
  }
  {
    SCOPED_TRACE("missing parent");
    options_.runtimeDir = tree_.path("no/such/rt");
    expectPrepare(check(), {{"runtime_directory", "", "所给运行时目录不存在"}});
  }
  tree_.file("plain", "x");
  tree_.dir("real");
  tree_.symlink("link", tree_.path("real"));
  {
    SCOPED_TRACE("a regular file");
    options_.runtimeDir = tree_.path("plain");
    expectFailure(check(), 22, "manifest_invalid", kNotADirectory);
  }
  if (!skipRow(tree_, "a link to a directory")) {
    SCOPED_TRACE("a link to a directory");
    options_.runtimeDir = tree_.path("link");
    // The link leads to a real directory and is refused all the same, so the check must not follow
    // it.
    expectFailure(check(), 22, "manifest_invalid", kNotADirectory);
  }
  {
    SCOPED_TRACE("a path through a file");
    options_.runtimeDir = tree_.path("plain/rt");
    if (kNativeFlavor == PathFlavor::kWindows) {
      // Windows answers "path not found", which is does-not-exist there.
      expectPrepare(check(), {{"runtime_directory", "", "所给运行时目录不存在"}});
    } else {
      // POSIX reports "not a directory" for a path that runs through a file. That is not proof of
      // absence, so the answer is a failure instead of a prepare plan.
      expectFailure(check(), 23, "runtime_unreadable", "无法读取所给运行时目录");
    }
  }
}

TEST_F(CheckRuntimeTest, LinksAndSpecialFilesAnywhereStopTheCheck) {
  // The rows cover a link in a managed directory, one in a directory that is not managed, a FIFO
  // in the manifest's own place and a socket.
  const std::vector<std::pair<std::string, std::function<void()>>> table = {
      {"bin/tool", [&] { tree_.symlink("rt/bin/tool", "corvane_linux_amd64"); }},
      {"other/tool", [&] { tree_.symlink("rt/other/tool", "/etc/passwd"); }},
      {"runtime-package.json", [&] { tree_.fifo("rt/runtime-package.json"); }},
      {"assets/s", [&] { tree_.socket("rt/assets/s"); }},
  };
  for (const auto& [rel, plant] : table) {
    SCOPED_TRACE(rel);
    // Each row starts from a tree without a manifest, and remove() at the end of the round keeps
    // one row's link or special file out of the next.
    tree_.file("rt/" + std::string(kEntry), kEntryContent, 0755);
    tree_.file("rt/assets/data.json", "{}");
    plant();
    if (skipRow(tree_, rel)) continue;
    // The manifest is never reached: a missing one would otherwise be
    // reported.
    expectFailure(check(), 22, "manifest_invalid", "运行目录不能包含链接或特殊文件：" + rel);
    tree_.remove("rt");
  }
}

class CheckRuntimeInMemoryTest : public CheckRuntimeTest {
 protected:
  // TEST_F needs a fixture with a default constructor, so the flag is set here and not in the
  // test.
  CheckRuntimeInMemoryTest() : CheckRuntimeTest(/*inMemory=*/true) {}
};

// Paths of over 6,000 bytes, past the system's whole-path limit: a listed
// file at the bottom is found, and one more there is undeclared.
TEST_F(CheckRuntimeInMemoryTest, DeepTreeIsJudgedAsAShallowOne) {
  std::string deep = "bin";
  // Three bytes for "bin" and 2,100 times three for "/dd" make 6,303.
  for (int i = 0; i < 2100; ++i) deep += "/dd";
  ManifestText m;
  // x.so is created below with the two bytes declared here; gone.so never is, so exactly one of
  // the two may be reported.
  m.files.push_back({deep + "/x.so", 2, false});
  m.files.push_back({deep + "/gone.so", 2, false});
  writeRuntime(m);
  tree_.deepChain("rt/bin", 2100, "dd", "x.so", "xy");
  // Has to come before the second chain and the check: without the deep tree, x.so would be
  // missing as well.
  if (!tree_.unavailable().empty()) GTEST_SKIP() << tree_.unavailable();
  // Adds a second file at the bottom of the same chain, this one not listed.
  tree_.deepChain("rt/bin", 2100, "dd", "old.so", "");
  expectPrepare(check(), {{"required_file", deep + "/gone.so", kMissingFile},
                          {"unexpected_file", deep + "/old.so", kUnexpected}});
}

// The code decides how a row is checked: 0 wants no items, 20 a prepare answer, anything else a
// failure with status and message. For 20, an empty items list does not mean "no items" but a
// decoder fault, of which only the start of the text is compared.
struct ManifestCase {
  const char* name;
  // A function, so that the texts of 2 MiB are built when their row runs and not all at once.
  std::function<std::string()> content;
  int code;
  std::string status;
  std::string message;      // for failures
  std::vector<Item> items;  // as answered
};

// Both arguments go into the JSON as they are: 1.0 stays a fraction, and "1" with its quotes
// becomes a string.
std::string withVersions(const std::string& schema, const std::string& protocol) {
  ManifestText m;
  m.schemaVersion = schema;
  m.launcherProtocolVersion = protocol;
  return m.text();
}

// Gives the default manifest's text after one change, so a row shows just what is wrong with it.
std::string changed(const std::function<void(ManifestText&)>& change) {
  ManifestText m;
  change(m);
  return m.text();
}

// Faults of the manifest as a whole are reported against the manifest file, not against the listed
// file or key that caused them.
Item corruptItem(std::string text) {
  return {"runtime_manifest", "runtime-package.json", std::move(text)};
}

// The largest size still accepted, 2,097,152 bytes; the two rows on the limit test this size and
// one byte more.
constexpr std::size_t kLimit = 2 * 1024 * 1024;
// A prefix: the decoder's own text follows it.
const std::string kFormat = "运行时包清单格式无效：";
const std::string kNoProtocol = "运行时包清单缺少有效的协议版本";
const std::string kUnsupported = "运行时要求不受支持的协议，请准备兼容的完整 Skill";
// Also given for a malformed runtime version. There the mismatch item for the version comes first
// and this one second.
const std::string kListInvalid = "运行时版本、入口或必需文件列表无效";
const std::string kFileInvalid = "必需文件路径或大小无效";

TEST_F(CheckRuntimeTest, ManifestStageAnswers) {
  const std::vector<ManifestCase> table = {
      {"case-insensitive keys",
       [] {
         std::string t = ManifestText().text();
         for (const char* k : {"schemaVersion", "skillId", "requiredFiles", "path"}) {
           // The quotes belong to the search, so only a whole key matches and not a part of a
           // longer word.
           std::string key = std::string("\"") + k + "\"";
           std::string upper = key;
           for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
           // The upper-case key is as long as the one it replaces and no longer matches the
           // search, so going on from the same place reaches the next one.
           for (std::size_t at = t.find(key); at != std::string::npos; at = t.find(key, at)) {
             t.replace(at, key.size(), upper);
           }
         }
         return t;
       },
       0,
       "",
       "",
       {}},
      {"exactly at the limit",
       [] {
         std::string t = ManifestText().text();
         // White space after the object is valid JSON, so nothing but the size is put to the test.
         return t + std::string(kLimit - t.size(), ' ');
       },
       0,
       "",
       "",
       {}},
      {"one byte over the limit",
       [] {
         std::string t = ManifestText().text();
         // This text would decode as well; it is refused for its size alone, with a message of its
         // own instead of a format error.
         return t + std::string(kLimit + 1 - t.size(), ' ');
       },
       20,
       "",
       "",
       {corruptItem("运行时包清单过大，请重新准备完整运行包")}},
      {"empty file",
       [] { return std::string(); },
       20,
       "",
       "",
       {corruptItem(kFormat + "unexpected end of JSON input")}},
      {"text after the object",
       [] { return ManifestText().text() + " x"; },
       20,
       "",
       "",
       {corruptItem(kFormat + "JSON 必须只包含一个对象")}},
      {"null", [] { return std::string("null"); }, 20, "", "", {corruptItem(kNoProtocol)}},
      {"empty object", [] { return std::string("{}"); }, 20, "", "", {corruptItem(kNoProtocol)}},
      {"schema version alone",
       [] { return std::string(R"({"schemaVersion":1})"); },
       20,
       "",
       "",
       {corruptItem(kNoProtocol)}},
      {"schema 2 protocol 0",
       [] { return withVersions("2", "0"); },
       20,
       "",
       "",
       {corruptItem(kNoProtocol)}},
      {"negative protocol",
       [] { return withVersions("1", "-1"); },
       20,
       "",
       "",
       {corruptItem(kNoProtocol)}},
      {"protocol 2",
       [] { return withVersions("1", "2"); },
       31,
       "skill_update_required",
       kUnsupported,
       {}},
      {"schema 2 with unknown keys of a newer protocol",
       [] { return R"({"schemaVersion":2,"launcherProtocolVersion":1,"signature":{"alg":[1]}})"; },
       31,
       "skill_update_required",
       kUnsupported,
       {}},
      {"schema version as a string", [] { return withVersions("\"1\"", "1"); }, 20, "", "", {}},
      {"schema version with a fraction", [] { return withVersions("1.0", "1"); }, 20, "", "", {}},
      {"huge version",
       [] { return withVersions("1", "123456789012345678901234567890"); },
       20,
       "",
       "",
       {}},
      {"extra key at the top",
       [] {
         // Goes in right after the opening brace. With supported versions an unknown key is a
         // format error, while the schema 2 row above has one too and gets 31: the versions are
         // judged before unknown keys are refused.
         std::string t = ManifestText().text();
         return t.insert(1, R"("comment":"x",)");
       },
       20,
       "",
       "",
       {}},
      {"extra key in a required file",
       [] {
         std::string t = ManifestText().text();
         // Lands in front of the first "path", so inside the first file's object. Unknown keys are
         // refused there too, not just at the top level.
         return t.insert(t.find("\"path\""), R"("mode":493,)");
       },
       20,
       "",
       "",
       {}},
      {"two MiB of nested brackets", [] { return std::string(kLimit, '['); }, 20, "", "", {}},
      {"nested brackets under an unknown key",
       [] {
         std::string head = R"({"schemaVersion":1,"launcherProtocolVersion":1,"x":)";
         // Fills up to exactly the limit, so the size check lets it pass and the decoder has to
         // cope with the nesting. A decoder that called itself for each bracket could run out of
         // stack here, even under a key it does not know.
         return head + std::string(kLimit - head.size(), '[');
       },
       20,
       "",
       "",
       {}},
      {"skill and platform mismatch",
       [] {
         // Both mismatches have to come back in one answer, the skill before the platform.
         return changed([](ManifestText& m) {
           m.skillId = "other";
           m.platform = "linux-arm64";
         });
       },
       20,
       "",
       "",
       {{"skill_id", "", std::string(kMismatch)}, {"platform", "", std::string(kMismatch)}}},
      {"entry not executable",
       [] { return changed([](ManifestText& m) { m.files[0].executable = false; }); },
       20,
       "",
       "",
       {corruptItem("入口必须在必需文件中列出并声明可执行")}},
      {"entry not listed",
       [] { return changed([](ManifestText& m) { m.files.erase(m.files.begin()); }); },
       20,
       "",
       "",
       {corruptItem("入口必须在必需文件中列出并声明可执行")}},
      {"paths differing in case",
       [] {
         // Refused on every system, also where the file system could hold both names, and as a
         // failure rather than an item.
         return changed([](ManifestText& m) { m.files.push_back({"Assets/Data.json", 2, false}); });
       },
       22,
       "manifest_invalid",
       "必需文件路径重复或大小写冲突",
       {}},
      {"unsafe entry keeps the mismatch item",
       [] { return changed([](ManifestText& m) { m.entry = "../bin/corvane_linux_amd64"; }); },
       22,
       "manifest_invalid",
       "运行时入口包含不安全路径",
       {{"entry", "", std::string(kMismatch)}}},
      {"unsafe path",
       [] { return changed([](ManifestText& m) { m.files[1].path = "assets/../data.json"; }); },
       22,
       "manifest_invalid",
       "必需文件包含不安全路径",
       {}},
      {"manifest listed",
       [] {
         // The manifest may not list itself; the answer is the same as for an empty path or a
         // negative size.
         return changed([](ManifestText& m) {
           m.files.push_back({"runtime-package.json", 1, false});
         });
       },
       20,
       "",
       "",
       {corruptItem(kFileInvalid)}},
      {"empty path",
       [] { return changed([](ManifestText& m) { m.files[1].path = ""; }); },
       20,
       "",
       "",
       {corruptItem(kFileInvalid)}},
      {"negative size",
       [] { return changed([](ManifestText& m) { m.files[1].bytes = -1; }); },
       20,
       "",
       "",
       {corruptItem(kFileInvalid)}},
      {"no required files",
       [] { return changed([](ManifestText& m) { m.files.clear(); }); },
       20,
       "",
       "",
       {corruptItem(kListInvalid)}},
      {"required files null",
       [] {
         std::string t = ManifestText().text();
         // Cuts the text before its last key and closes it again with null, which has to be
         // treated like an empty list.
         return t.substr(0, t.find("\"requiredFiles\"")) + "\"requiredFiles\":null}";
       },
       20,
       "",
       "",
       {corruptItem(kListInvalid)}},
      {"invalid runtime version",
       [] { return changed([](ManifestText& m) { m.runtimeVersion = "0.1"; }); },
       20,
       "",
       "",
       {{"runtime_version", "", std::string(kMismatch)}, corruptItem(kListInvalid)}},
  };
  for (const ManifestCase& c : table) {
    SCOPED_TRACE(c.name);
    tree_.remove("rt");
    // Writes a complete runtime first and then replaces the manifest, so any item must come from
    // the manifest and not from the files.
    writeRuntime();
    tree_.file("rt/runtime-package.json", c.content());
    const Outcome out = check();
    if (c.code == 0) {
      EXPECT_EQ(out.code, 0) << out.response.message;
      EXPECT_TRUE(itemsOf(out.response).empty());
    } else if (c.code == 20) {
      EXPECT_EQ(out.code, 20);
      EXPECT_EQ(statusName(out.response.status), "prepare_required");
      const std::vector<Item> items = itemsOf(out.response);
      // The decoder's wording is left open, but there has to be exactly one item, of the
      // manifest's kind.
      if (c.items.empty()) {
        // A decoder fault: only the prefix is fixed.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(std::get<0>(items[0]), "runtime_manifest");
        EXPECT_TRUE(std::get<2>(items[0]).starts_with(kFormat)) << std::get<2>(items[0]);
      } else {
        // Mismatch items stay in front; the files are all in order here.
        EXPECT_EQ(items, c.items);
      }
    } else {
      expectFailure(out, c.code, c.status, c.message);
      // Failures are checked for items too: an unsafe entry still carries the mismatch item found
      // before it.
      EXPECT_EQ(itemsOf(out.response), c.items);
    }
  }
}

TEST_F(CheckRuntimeTest, MissingOrIrregularManifest) {
  // assets/data.json is absent as well but is not reported, since without a manifest nothing says
  // that it is required.
  tree_.file("rt/" + std::string(kEntry), kEntryContent, 0755);
  expectPrepare(check(), {{"required_file", "runtime-package.json", "缺少运行时包清单"}});
  tree_.dir("rt/runtime-package.json");
  // A missing manifest can be prepared, but a directory in its place is a failure.
  expectFailure(check(), 22, "manifest_invalid", "运行时必需文件必须是普通文件");
}

TEST_F(CheckRuntimeTest, RequiredFilesInListOrder) {
  ManifestText m;
  m.files.push_back({"assets/missing.bin", 1, false});
  // The parent directories are missing too; the answer is the same as for a missing file.
  m.files.push_back({"lib/deep/missing.so", 1, false});
  m.files.push_back({"bin/notexec", 3, true});
  m.files.push_back({"bin/exec744", 3, true});
  // Declared with 5 bytes but written with 3 and no execute bit, so this one file gives two items,
  // the size first.
  m.files.push_back({"bin/both", 5, true});
  writeRuntime(m);
  tree_.file("rt/assets/data.json", "{}!!");  // wrong size
  tree_.file("rt/bin/notexec", "abc", 0644);
  // Execute permission for the owner alone is enough: this file yields no item.
  tree_.file("rt/bin/exec744", "abc", 0744);
  tree_.file("rt/bin/both", "abc", 0600);
  const Outcome out = check();
  std::vector<Item> expected = {
      {"file_size", "assets/data.json", kWrongSize},
      {"required_file", "assets/missing.bin", kMissingFile},
      {"required_file", "lib/deep/missing.so", kMissingFile},
      {"executable_permission", "bin/notexec", kNoExecBit},
      {"file_size", "bin/both", kWrongSize},
      {"executable_permission", "bin/both", kNoExecBit},
  };
  // A Windows build never asks for execute bits.
  const auto permission = [](const Item& i) { return std::get<0>(i) == "executable_permission"; };
  if (!kExecuteBits) std::erase_if(expected, permission);
  expectPrepare(out, expected);
  // Files are missing or of the wrong size here, so the package URL has to stay in the plan.
  EXPECT_EQ(out.response.preparation->zipUrl, "https://dl.example/runtime.zip");
}

// When execute bits are all that is missing, downloading the package again would not help, so the
// plan comes without its URL.
TEST_F(CheckRuntimeTest, OnlyPermissionItemsGetTheRepairPlan) {
  if (!kExecuteBits) GTEST_SKIP() << "Windows files have no execute bits to miss";
  writeRuntime();
  tree_.setMode("rt/bin/corvane_linux_amd64", 0644);
  const Outcome out = check();
  expectPrepare(out, {{"executable_permission", std::string(kEntry), kNoExecBit}});
  EXPECT_EQ(out.response.preparation->zipUrl, "");
}

// What counts is the platform the launcher is built for, not the system the test runs on: on Linux
// too, a Windows launcher accepts an entry with mode 0644.
TEST_F(CheckRuntimeTest, WindowsBuildsSkipExecuteBits) {
  launcher_.platform = "windows-amd64";
  launcher_.config.platforms["windows-amd64"].entry = std::string(kEntry);
  ManifestText m;
  // Has to change along with the launcher's platform, or the answer would be a platform mismatch.
  m.platform = "windows-amd64";
  writeRuntime(m);
  tree_.setMode("rt/bin/corvane_linux_amd64", 0644);
  // Hands over the entry itself, because check() looks it up under kPlatform.
  const Outcome out = runtimeAnswer(launcher_, options_, given(), kEntry);
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.response.entryPath, tree_.path("rt/bin/corvane_linux_amd64"));
}

TEST_F(CheckRuntimeTest, ResolutionFailureKeepsEarlierItems) {
  ManifestText m;
  // Put in front so that its item already exists when the directory further down the list ends the
  // check.
  m.files.insert(m.files.begin(), {"assets/gone.bin", 1, false});
  m.files.push_back({"assets/dir.bin", 1, false});
  // Not reached in the first round, which stops at dir.bin.
  m.files.push_back({"data.json/x", 1, false});
  writeRuntime(m);
  tree_.dir("rt/assets/dir.bin");
  Outcome out = check();
  expectFailure(out, 22, "manifest_invalid", "运行时必需文件必须是普通文件");
  EXPECT_EQ(itemsOf(out.response),
            (std::vector<Item>{{"required_file", "assets/gone.bin", kMissingFile}}));

  tree_.remove("rt/assets/dir.bin");
  // One byte, as the manifest declares, so the second round gets past this file to data.json/x.
  tree_.file("rt/assets/dir.bin", "x");
  tree_.file("rt/data.json", "x");
  out = check();
  // Inside the runtime a parent that is a file makes the runtime invalid (22), whereas on the way
  // to the runtime directory it counted as unreadable on POSIX.
  expectFailure(out, 22, "manifest_invalid", "运行时父路径不是目录");
}

// Of three undeclared files one is reported, bin/old.dll, which comes first by name: in "old.dll"
// the dot sorts before the "e" of "older.dll".
TEST_F(CheckRuntimeTest, OneUnexpectedFileAfterTheListedFiles) {
  writeRuntime();
  tree_.file("rt/bin/old.dll", "");
  tree_.file("rt/bin/older.dll", "");
  tree_.file("rt/tmp/x.exe", "");
  tree_.setMode("rt/bin/corvane_linux_amd64", 0600);
  std::vector<Item> expected = {{"unexpected_file", "bin/old.dll", kUnexpected}};
  if (kExecuteBits) {
    // Goes to the front: items for listed files precede the one for an undeclared file.
    expected.insert(expected.begin(), {"executable_permission", std::string(kEntry), kNoExecBit});
  }
  expectPrepare(check(), expected);
}

// On a file system that ignores letter case a listed path finds the file
// whatever its case on disk, but the name on disk is not declared, so in a
// managed directory it is an undeclared file.
TEST_F(CheckRuntimeTest, ListedPathInAnotherCaseOnACaseInsensitiveFileSystem) {
  ManifestText m;
  // The manifest says Data.json while writeRuntime() creates data.json.
  m.files[1].path = "assets/Data.json";
  writeRuntime(m);
  // Asks for a third spelling; if the file is found under it, the file system ignores case.
  if (!fs::status(tree_.path("rt/assets/DATA.JSON"), /*followLinks=*/false).ok()) {
    GTEST_SKIP() << "the temporary directory's file system tells letter case apart";
  }
  // There is no required_file item beside it: the listed path did find the file.
  expectPrepare(check(), {{"unexpected_file", "assets/data.json", kUnexpected}});
}

TEST_F(CheckRuntimeTest, ReinstallFlagIsPassedToThePlans) {
  options_.reinstall = true;
  const Outcome out = check();
  EXPECT_EQ(out.code, 20);
  // No runtime was written, so the missing directory is the first item and the requested reinstall
  // the second. Fatal, because the next line reads index 1.
  ASSERT_EQ(itemsOf(out.response).size(), 2u);
  EXPECT_EQ(std::get<0>(itemsOf(out.response)[1]), "skill_reinstall_requested");
}

}  // namespace
}  // namespace sl
