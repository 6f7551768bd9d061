/*
 * Pins down which paths a glob pattern matches, with a table of pattern and path pairs run through
 * globMatch.
 */
#include "kit/glob.h"

#include <gtest/gtest.h>

namespace sl::kit {
namespace {

TEST(KitGlob, Table) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  };
  const Case cases[] = {
      {"bin/*.exe", "bin/app.exe", true},
      {"bin/*.exe", "bin/sub/app.exe", false},  // * stays within one name
      {"bin/*.exe", "bin/app.exe.bak", false},  // the whole path must match
      {"*.dll", "x.dll", true},
      {"*.dll", "bin/x.dll", false},
      {"**/*.dll", "x.dll", true},  // "**/" also matches nothing
      {"**/*.dll", "bin/a/b/x.dll", true},
      {"bin/**", "bin/a/b", true},
      {"bin/**/x", "bin/x", true},
      {"bin/**/x", "bin/a/b/x", true},
      {"bin/**/x", "binx", false},
      {"bin/?.sh", "bin/a.sh", true},
      {"bin/?.sh", "bin/ab.sh", false},
      {"a?b", "a/b", false},  // ? is never "/"
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"lib/libfoo.so.1", "lib/libfoo.so.1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(globMatch(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
  }
}

}  // namespace
}  // namespace sl::kit
