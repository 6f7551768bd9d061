/*
 * Checks the reading of a runtime package manifest in three stages. decodeJson fills a whole
 * RuntimePackage under strict rules, decodeProtocolVersions reads just the two version numbers and
 * tolerates keys it doesn't know, and validatePackageFiles judges a decoded package, reporting the
 * first fault in a fixed order. The last stage is tested by damaging a valid package one way at a
 * time, and validateManifestPaths is run on the faulty ones to show which faults belong to the
 * path rules alone.
 */
#include "validation/manifest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sl {
namespace {

TEST(ManifestDecode, FillsEveryFieldAndMatchesKeysByCase) {
  RuntimePackage p;
  // The keys differ in case from the field names on purpose. Unknown keys are refused by this
  // decoder, so a match that minded case would fail here and not just leave fields unset.
  const Error e = decodeJson(R"({
    "SchemaVersion": 1, "LAUNCHERPROTOCOLVERSION": 1, "skillid": "corvane",
    "runtimeVersion": "0.1.9", "platform": "linux-amd64", "entry": "bin/app",
    "requiredFiles": [
      {"PATH": "bin/app", "Bytes": 12, "EXECUTABLE": true},
      null,
      {"path": "assets/a.json", "bytes": null, "executable": null}
    ]
  })",
                             p);
  ASSERT_TRUE(e.ok()) << e.message();
  EXPECT_EQ(p.schemaVersion, 1);
  EXPECT_EQ(p.launcherProtocolVersion, 1);
  EXPECT_EQ(p.skillId, "corvane");
  EXPECT_EQ(p.runtimeVersion, "0.1.9");
  EXPECT_EQ(p.platform, "linux-amd64");
  EXPECT_EQ(p.entry, "bin/app");
  // The null element keeps its place in the list, which is why the third file is found at index 2.
  ASSERT_EQ(p.requiredFiles.size(), 3u);
  EXPECT_EQ(p.requiredFiles[0].path, "bin/app");
  EXPECT_EQ(p.requiredFiles[0].bytes, 12);
  EXPECT_TRUE(p.requiredFiles[0].executable);
  // A null element is an empty file, left for the consistency rules.
  EXPECT_EQ(p.requiredFiles[1].path, "");
  // A null for a number or a flag leaves the field at its initial value.
  EXPECT_EQ(p.requiredFiles[2].bytes, 0);
  EXPECT_FALSE(p.requiredFiles[2].executable);
}

TEST(ManifestDecode, NullsAndRepeatsFollowTheDecodingRules) {
  RuntimePackage p;
  ASSERT_TRUE(decodeJson("null", p).ok());
  EXPECT_EQ(p.schemaVersion, 0);
  EXPECT_TRUE(p.requiredFiles.empty());

  RuntimePackage q;
  // A repeated list replaces the earlier one and isn't appended to it, so only "c" remains. A
  // repeated string set to null keeps the earlier value, so entry stays "x".
  ASSERT_TRUE(decodeJson(R"({"requiredFiles":[{"path":"a"},{"path":"b"}],
                             "requiredFiles":[{"path":"c"}], "entry":"x", "entry":null})",
                         q)
                  .ok());
  ASSERT_EQ(q.requiredFiles.size(), 1u);
  EXPECT_EQ(q.requiredFiles[0].path, "c");
  EXPECT_EQ(q.entry, "x");

  RuntimePackage r;
  // For a list, unlike a string, a later null does clear what was read before.
  ASSERT_TRUE(decodeJson(R"({"requiredFiles":[{"path":"a"}],"requiredFiles":null})", r).ok());
  EXPECT_TRUE(r.requiredFiles.empty());
}

TEST(ManifestDecode, RefusesWhatTheStrictRulesRefuse) {
  // Whole numbers written as 1.0 or 1e0 are refused along with real fractions, because the integer
  // fields take plain integer notation only. 9223372036854775808 is one more than a signed 64-bit
  // field can hold.
  const std::vector<std::string> table = {
      "",
      "  \n",
      "[]",
      "1",
      R"("x")",
      R"({"schemaVersion":1,"extra":true})",
      R"({"requiredFiles":[{"path":"a","mode":"0755"}]})",
      R"({"requiredFiles":[[]]})",
      R"({"requiredFiles":{}})",
      R"({"schemaVersion":"1"})",
      R"({"schemaVersion":1.0})",
      R"({"schemaVersion":1e0})",
      R"({"schemaVersion":9223372036854775808})",
      R"({"requiredFiles":[{"bytes":-1.5}]})",
      R"({"requiredFiles":[{"executable":"true"}]})",
      R"({"skillId":7})",
      R"({} {})",
      R"({}x)",
      R"({"schemaVersion":1)",
  };
  for (const std::string& text : table) {
    RuntimePackage p;
    EXPECT_FALSE(decodeJson(text, p).ok()) << text;
  }
}

TEST(ManifestDecode, TrailingTextHasTheSingleValueText) {
  RuntimePackage p;
  EXPECT_EQ(decodeJson("{} {}", p).message(), "JSON 必须只包含一个对象");
  // White space after the object isn't a second value and is accepted.
  EXPECT_TRUE(decodeJson("{}\n \t\r\n", p).ok());
}

// What one text should decode to. The numbers default to 0, which is also what a missing or null
// key leaves behind, and rows that must fail don't set them.
struct VersionsCase {
  std::string text;
  bool ok;
  std::int64_t schema = 0;
  std::int64_t protocol = 0;
};

TEST(ProtocolVersionsDecode, SkipsUnknownKeysButNotMalformedText) {
  // The unknown "future" and "requiredFiles" values are skipped whatever their shape, but they
  // must still be well-formed: an unclosed list or "tru" under "x" fails the text even though
  // nobody reads that key. As in the full decoder, the last of two repeated numbers wins.
  const std::vector<VersionsCase> table = {
      {R"({"schemaVersion":1,"launcherProtocolVersion":1})", true, 1, 1},
      {R"({"schemaVersion":1,"launcherProtocolVersion":2,
           "future":{"deep":[{"a":[1,{"b":null}],"c":"\u00e9"}]},"requiredFiles":[{"x":1}]})",
       true, 1, 2},
      {R"({"SCHEMAVERSION":2})", true, 2, 0},
      {R"({"schemaVersion":1,"schemaVersion":3})", true, 3, 0},
      {R"({"schemaVersion":null,"launcherProtocolVersion":-9223372036854775808})", true, 0,
       INT64_MIN},
      {"null", true, 0, 0},
      {"{}", true, 0, 0},
      {" {} \n", true, 0, 0},
      {"", false},
      {"[]", false},
      {"1", false},
      {R"("x")", false},
      {R"({"schemaVersion":"1"})", false},
      {R"({"schemaVersion":1.5})", false},
      {R"({"schemaVersion":1e3})", false},
      {R"({"schemaVersion":99999999999999999999})", false},
      {R"({"launcherProtocolVersion":true})", false},
      {R"({"schemaVersion":1,"x":[})", false},
      {R"({"schemaVersion":1,"x":tru})", false},
      {R"({} {})", false},
      {R"({},)", false},
  };
  for (const VersionsCase& c : table) {
    ProtocolVersions v;
    const Error e = decodeProtocolVersions(c.text, v);
    EXPECT_EQ(e.ok(), c.ok) << c.text << " -> " << e.message();
    // The numbers are compared only when success was both expected and reached; a wrong outcome
    // has already been reported above.
    if (c.ok && e.ok()) {
      EXPECT_EQ(v.schemaVersion, c.schema) << c.text;
      EXPECT_EQ(v.launcherProtocolVersion, c.protocol) << c.text;
    }
  }
}

TEST(ProtocolVersionsDecode, DeepNestingIsAnErrorNotACrash) {
  // The third text adds 23 characters in front and one behind, so with the 32 taken off here it
  // still stays below 2 MiB.
  const std::size_t n = 2 * 1024 * 1024 - 32;
  // The first two texts never close their brackets, but the third is balanced JSON, 1048560 levels
  // deep, so decodeProtocolVersions has to refuse it for its depth alone. A decoder that recursed
  // without a limit could run out of stack on it.
  const std::vector<std::string> table = {
      std::string(n, '['),
      R"({"schemaVersion":1,"x":)" + std::string(n, '['),
      R"({"schemaVersion":1,"x":)" + std::string(n / 2, '[') + std::string(n / 2, ']') + "}",
  };
  for (const std::string& text : table) {
    ProtocolVersions v;
    EXPECT_FALSE(decodeProtocolVersions(text, v).ok());
    RuntimePackage p;
    EXPECT_FALSE(decodeJson(text, p).ok());
  }
}

// The starting point for the consistency cases, which must pass every rule by itself. The cases
// refer to the files by index: 0 is the executable that entry names, 1 is a plain file of zero
// bytes. Changing their order or content changes what those cases test.
RuntimePackage validPackage() {
  RuntimePackage p;
  p.schemaVersion = 1;
  p.launcherProtocolVersion = 1;
  p.skillId = "corvane";
  p.runtimeVersion = "0.1.9";
  p.platform = "linux-amd64";
  p.entry = "bin/app";
  p.requiredFiles = {{"bin/app", 10, true}, {"assets/a.json", 0, false}};
  return p;
}

// Which group of rules should object. kUnsafe faults carry ErrorKind::kUnsafeManifestPath and are
// found by validateManifestPaths too; kPlain faults lack that kind and pass the path check, so
// only validatePackageFiles reports them.
enum class Fault { kNone, kUnsafe, kPlain };

// One change to a valid package and the result it should have. The text is compared exactly for
// both kinds of fault and not looked at for kNone.
struct ConsistencyCase {
  const char* name;
  std::function<void(RuntimePackage&)> change;
  Fault fault;
  std::string text;
};

TEST(PackageFiles, ConsistencyRulesInOrder) {
  const std::vector<ConsistencyCase> table = {
      {"valid", [](RuntimePackage&) {}, Fault::kNone, ""},
      {"zero bytes", [](RuntimePackage& p) { p.requiredFiles[0].bytes = 0; }, Fault::kNone, ""},
      {"unsafe entry", [](RuntimePackage& p) { p.entry = "../bin/app"; }, Fault::kUnsafe,
       "运行时入口包含不安全路径"},
      {"entry with backslash", [](RuntimePackage& p) { p.entry = "bin\\app"; }, Fault::kUnsafe,
       "运行时入口包含不安全路径"},
      {"unsafe path", [](RuntimePackage& p) { p.requiredFiles[1].path = "assets/../x"; },
       Fault::kUnsafe, "必需文件包含不安全路径"},
      {"device path", [](RuntimePackage& p) { p.requiredFiles[1].path = "assets/CON.txt"; },
       Fault::kUnsafe, "必需文件包含不安全路径"},
      {"same path twice",
       [](RuntimePackage& p) {
         // Clashes with file 0, which has the same path, size and flag: even an identical entry
         // may not be listed twice.
         p.requiredFiles.push_back({"bin/app", 10, true});
       },
       Fault::kUnsafe, "必需文件路径重复或大小写冲突"},
      {"paths differing in case",
       [](RuntimePackage& p) {
         p.requiredFiles.push_back({"BIN/App", 1, false});
       },
       Fault::kUnsafe, "必需文件路径重复或大小写冲突"},
      // Upper-case letters at the ends of the range, far into long paths.
      {"case clash late in a long path",
       [](RuntimePackage& p) {
         p.requiredFiles.push_back({"assets/a-long-name-of-many-bytes-z.dat", 1, false});
         p.requiredFiles.push_back({"assets/a-long-name-of-many-bytes-Z.dat", 1, false});
       },
       Fault::kUnsafe, "必需文件路径重复或大小写冲突"},
      {"case clash at A late in a long path",
       [](RuntimePackage& p) {
         p.requiredFiles.push_back({"assets/a-long-name-of-many-bytes-A.dat", 1, false});
         p.requiredFiles.push_back({"assets/a-long-name-of-many-bytes-a.dat", 1, false});
       },
       Fault::kUnsafe, "必需文件路径重复或大小写冲突"},
      {"non-ASCII case clash",
       [](RuntimePackage& p) {
         // Letter case has to be folded beyond ASCII as well, or these two names would pass as
         // different files.
         p.requiredFiles.push_back({"assets/Ä.txt", 1, false});
         p.requiredFiles.push_back({"assets/ä.txt", 1, false});
       },
       Fault::kUnsafe, "必需文件路径重复或大小写冲突"},
      // The unsafe path comes after the clash in list order, so the clash wins.
      {"first fault wins",
       [](RuntimePackage& p) {
         p.requiredFiles.push_back({"Bin/app", 1, false});
         p.requiredFiles.push_back({"/abs", 1, false});
       },
       Fault::kUnsafe, "必需文件路径重复或大小写冲突"},
      {"two empty paths pass the path rules",
       [](RuntimePackage& p) {
         // Empty paths are neither unsafe nor duplicates to the path rules, so the fault surfaces
         // later, in the check of each file's path and size.
         p.requiredFiles.push_back({"", 1, false});
         p.requiredFiles.push_back({"", 1, false});
       },
       Fault::kPlain, "必需文件路径或大小无效"},
      {"unsafe path beats bad version",
       [](RuntimePackage& p) {
         // Both faults are present, and the path one is reported because paths are checked before
         // the version.
         p.runtimeVersion = "x";
         p.requiredFiles[1].path = "a//b";
       },
       Fault::kUnsafe, "必需文件包含不安全路径"},
      {"bad version", [](RuntimePackage& p) { p.runtimeVersion = "1.0"; }, Fault::kPlain,
       "运行时版本、入口或必需文件列表无效"},
      {"empty entry", [](RuntimePackage& p) { p.entry.clear(); }, Fault::kPlain,
       "运行时版本、入口或必需文件列表无效"},
      {"no files", [](RuntimePackage& p) { p.requiredFiles.clear(); }, Fault::kPlain,
       "运行时版本、入口或必需文件列表无效"},
      {"negative bytes", [](RuntimePackage& p) { p.requiredFiles[1].bytes = -1; }, Fault::kPlain,
       "必需文件路径或大小无效"},
      {"manifest listed",
       [](RuntimePackage& p) {
         // The manifest may not list itself.
         p.requiredFiles.push_back({"runtime-package.json", 5, false});
       },
       Fault::kPlain, "必需文件路径或大小无效"},
      {"manifest in other case is just a file",
       [](RuntimePackage& p) {
         // The comparison with the manifest's name is exact, and no other listed path differs from
         // this one just in case, so nothing objects.
         p.requiredFiles.push_back({"Runtime-Package.json", 5, false});
       },
       Fault::kNone, ""},
      {"entry not executable", [](RuntimePackage& p) { p.requiredFiles[0].executable = false; },
       Fault::kPlain, "入口必须在必需文件中列出并声明可执行"},
      {"entry not listed", [](RuntimePackage& p) { p.entry = "bin/other"; }, Fault::kPlain,
       "入口必须在必需文件中列出并声明可执行"},
      {"entry listed in other case", [](RuntimePackage& p) { p.entry = "BIN/app"; }, Fault::kPlain,
       "入口必须在必需文件中列出并声明可执行"},
  };
  for (const ConsistencyCase& c : table) {
    // Adds the row's name to each failure below, since the messages alone don't tell which case
    // was running.
    SCOPED_TRACE(c.name);
    // Each row gets a fresh package, so one row's damage can't reach the next.
    RuntimePackage p = validPackage();
    c.change(p);
    const Error e = validatePackageFiles(p);
    switch (c.fault) {
      case Fault::kNone:
        EXPECT_TRUE(e.ok()) << e.message();
        break;
      case Fault::kUnsafe:
        EXPECT_EQ(e.message(), c.text);
        EXPECT_TRUE(e.is(ErrorKind::kUnsafeManifestPath));
        // The path check on its own must stop at the same fault with the same text, so callers see
        // one message whichever function they use.
        EXPECT_EQ(validateManifestPaths(p).message(), c.text);
        break;
      case Fault::kPlain:
        EXPECT_EQ(e.message(), c.text);
        EXPECT_FALSE(e.is(ErrorKind::kUnsafeManifestPath));
        // Shows that the fault lies outside the path rules: the same package passes them.
        EXPECT_TRUE(validateManifestPaths(p).ok());
        break;
    }
  }
}

}  // namespace
}  // namespace sl
