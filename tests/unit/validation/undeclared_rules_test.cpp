/*
 * Checks, on plain strings and mode numbers without a directory tree, the rules that decide
 * whether an undeclared file matters. The files a package lists are turned into declared paths,
 * managed top-level names and runtime extensions. A file's mode bits and extension are then
 * weighed against such an extension set to tell harmless metadata from a finding. Extensions are
 * held in lower case, so .LOG and .log count as one.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "validation/undeclared.h"

namespace sl {
namespace {

// The dot may be the first character, so ".gitkeep" is all extension, and a trailing dot yields
// ".". A dot in a directory name, as in bin.d/app, does not count. Letter case is kept.
TEST(PathExtension, LastDotOfTheLastSegment) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"bin/app.exe", ".exe"},    {"bin/a.tar.gz", ".gz"}, {"bin/.gitkeep", ".gitkeep"},
      {"bin/.env.json", ".json"}, {"bin/name.", "."},      {"bin/app", ""},
      {"bin.d/app", ""},          {"README.MD", ".MD"},    {"a/b/c.Dll", ".Dll"},
  };
  for (const auto& [path, ext] : table) EXPECT_EQ(pathExtension(path), ext) << path;
}

TEST(AuditSets, TablesAndListedPaths) {
  RuntimePackage p;
  p.requiredFiles = {{"app/tool.exe", 1, true},
                     {"top.LOG", 1, false},
                     {"data/deep/x.Bin", 1, false},
                     {"noext", 1, false},
                     {"bin/Ä.ÄÖ", 1, false}};
  const AuditSets sets = buildAuditSets(p);
  using Views = std::set<std::string_view>;
  const auto sorted = [](const ArenaViewSet& set) { return Views(set.begin(), set.end()); };
  EXPECT_EQ(sorted(sets.declaredPaths), (Views{"runtime-package.json", "app/tool.exe", "top.LOG",
                                               "data/deep/x.Bin", "noext", "bin/Ä.ÄÖ"}));
  // Only listed paths with a directory add a name: "app" and "data" join, top.LOG and noext do
  // not.
  EXPECT_EQ(sorted(sets.managedNames), (Views{"bin", "assets", "config", "scripts", "internal",
                                              "node_modules", "licenses", "app", "data"}));
  // The three additions are .log, .bin and .äö, so lower-casing must reach beyond ASCII.
  EXPECT_EQ(sets.runtimeExtensions.size(), 23u + 3u);  // .exe is already there
  for (const char* ext : {".log", ".bin", ".äö", ".css", ".exe"}) {
    EXPECT_TRUE(sets.runtimeExtensions.contains(std::string(ext))) << ext;
  }
  EXPECT_FALSE(sets.runtimeExtensions.contains(std::string(".LOG")));
}

struct MetadataCase {
  std::string path;
  std::uint32_t permissions;
  bool harmless;
};

TEST(UnrelatedRuntimeMetadata, ExecuteBitThenExtensionThenName) {
  StringSet extensions;
  for (std::string_view ext : kRuntimeLikeExtensions) extensions.emplace(ext);
  const std::vector<MetadataCase> table = {
      {"bin/.DS_Store", 0644, true},    {"bin/notes.log", 0644, true},
      {"assets/debug.LOG", 0600, true}, {"bin/.gitkeep", 0644, true},
      {"bin/.env.json", 0644, false},  // runtime-like although hidden
      {"bin/.hidden", 0744, false},    // any execute bit counts
      {"bin/.hidden", 0654, false},     {"bin/.hidden", 0645, false},
      {"bin/notes.log", 0755, false},   {"bin/old.dll", 0644, false},
      {"bin/OLD.DLL", 0644, false},     {"bin/readme.txt", 0644, false},
      {"bin/noext", 0644, false},       {"bin/name.", 0644, false},
      {"bin/x.log/inner", 0644, false},
  };
  for (const MetadataCase& c : table) {
    EXPECT_EQ(unrelatedRuntimeMetadata(c.path, c.permissions, extensions), c.harmless)
        << c.path << " " << std::oct << c.permissions;
  }
  // A listed log file makes undeclared log files count.
  extensions.emplace(".log");
  EXPECT_FALSE(unrelatedRuntimeMetadata("bin/notes.log", 0644, extensions));
  EXPECT_FALSE(unrelatedRuntimeMetadata("bin/.x.LOG", 0644, extensions));
}

}  // namespace
}  // namespace sl
