#include "support/name_twins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sl {
namespace {

// Each case adds its paths in order; `twins` are the pairs told, as
// "PATH ~ EARLIER".
TEST(TwinFinder, TellsEachPairOnceWhereItArises) {
  const struct {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> twins;
  } cases[] = {
      {"case", {"README.md", "readme.md"}, {"readme.md ~ README.md"}},
      {"normalization", {"caf\u00e9.md", "cafe\u0301.md"}, {"cafe\u0301.md ~ caf\u00e9.md"}},
      {"both", {"docs/CAF\u00c9", "docs/cafe\u0301"}, {"docs/cafe\u0301 ~ docs/CAF\u00c9"}},
      {"no twins", {"a", "b/a", "B.md", "b/c/x", "bin/app"}, {}},
      {"a file and a directory", {"b/a", "b/A/x"}, {"b/A ~ b/a"}},
      {"the same path again", {"a/b", "a/b", "a"}, {}},
      // Twin directories are one pair, however much lies below them.
      {"directories",
       {"Docs/a.md", "Docs/b.md", "docs/a.md", "docs/b.md", "docs/c.md"},
       {"docs ~ Docs"}},
      // Directories added as entries of a walk, before what they hold.
      {"walk", {"Assets", "Assets/x", "assets", "assets/x"}, {"assets ~ Assets"}},
      {"deeper",
       {"a/b/Photo.JPG", "a/b/photo.jpg", "a/c/photo.jpg"},
       {"a/b/photo.jpg ~ a/b/Photo.JPG"}},
      {"only one per path", {"x/Y/z", "X/y/Z"}, {"X ~ x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwinFinder finder;
    std::vector<std::string> told;
    for (const std::string& p : c.paths) {
      if (std::optional<Twin> t = finder.add(p)) told.push_back(t->path + " ~ " + t->earlier);
    }
    EXPECT_EQ(told, c.twins);
  }
}

// A chain of 3,000 directories walked top-down costs one key per entry.
TEST(TwinFinder, DeepWalk) {
  TwinFinder finder;
  std::string path = "d";
  for (int i = 0; i < 3000; ++i) {
    ASSERT_FALSE(finder.add(path));
    path += "/d";
  }
  const std::string twin = path.substr(0, path.size() - 1) + "D";
  ASSERT_FALSE(finder.add(path));
  std::optional<Twin> told = finder.add(twin);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->earlier, path);
}

}  // namespace
}  // namespace sl
