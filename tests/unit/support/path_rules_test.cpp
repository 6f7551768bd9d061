/*
 * Checks path handling that works on text alone, with the flavour passed as an argument, so
 * Windows rules can be tested on any platform. Volume detection underlies the Windows cases: the
 * volume is set apart, and only the rest is cleaned, split or joined. Joining and taking the
 * directory both give cleaned results, and a walk upwards relies on this to stop by comparing
 * strings. Most tests are tables of inputs and exact outputs.
 */
#include "support/path_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sl {
namespace {

constexpr PathFlavor kPosix = PathFlavor::kPosix;
constexpr PathFlavor kWindows = PathFlavor::kWindows;

struct OneArg {
  std::string in;
  std::string want;
};

struct TwoArgs {
  std::string a;
  std::string b;
  std::string want;
};

TEST(PathSeparator, DependsOnFlavour) {
  EXPECT_EQ(pathSeparator(kPosix), '/');
  EXPECT_EQ(pathSeparator(kWindows), '\\');
  EXPECT_TRUE(isPathSeparator(kPosix, '/'));
  EXPECT_FALSE(isPathSeparator(kPosix, '\\'));
  EXPECT_TRUE(isPathSeparator(kWindows, '/'));
  EXPECT_TRUE(isPathSeparator(kWindows, '\\'));
  // A colon ends a drive name but does not separate elements, which is why "c:abc" can be a
  // relative path.
  EXPECT_FALSE(isPathSeparator(kWindows, ':'));
}

TEST(CleanPath, Posix) {
  // A ".." removes the element before it; with nothing left to remove it is kept in a relative
  // path and dropped at a root. In "abc/def/../../../ghi/jkl/../../../mno" the first two cancel
  // def and abc and the third stays. The next two cancel jkl and ghi, the last stays too, and the
  // result is "../../mno".
  const std::vector<OneArg> cases = {
      {"", "."},
      {".", "."},
      {"..", ".."},
      {"../..", "../.."},
      {"../../abc", "../../abc"},
      {"/", "/"},
      {"//", "/"},
      {"abc", "abc"},
      {"a/b/c", "a/b/c"},
      {"abc/", "abc"},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"./abc", "abc"},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/..", "abc"},
      {"abc/def/../..", "."},
      {"abc/def/../../..", ".."},
      {"/abc/def/../..", "/"},
      {"/abc/def/../../..", "/"},
      {"/..", "/"},
      {"/../abc", "/abc"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"abc/../../././../def", "../../def"},
      {"../abc/..", ".."},
      {"..abc/...", "..abc/..."},
      // A backslash is an ordinary character here, and so is a colon.
      {"a\\b/../c", "c"},
      {"C:/x/..", "C:"},
      {"C:\\w\\.\\x", "C:\\w\\.\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanPath(kPosix, c.in), c.want) << "input: " << c.in;
  }
}

// The volume is never removed by "..", and whether a separator follows it decides if the rest is
// rooted. In "c:abc\..\..\.\.\..\def" the rest is relative: the first ".." cancels abc, the other
// two stay, and the result is "c:..\..\def". Under "\\host\share\" the surplus ones are dropped.
TEST(CleanPath, Windows) {
  const std::vector<OneArg> cases = {
      {"", "."},
      {"..", ".."},
      {"..\\..\\x", "..\\..\\x"},
      {"a/b", "a\\b"},
      {"\\", "\\"},
      {"/", "\\"},
      {"\\..", "\\"},
      {"\\a\\..\\..\\b", "\\b"},
      {"C:/w/./x/../y/", "C:\\w\\y"},
      {"C:\\w\\sub\\..", "C:\\w"},
      {"c:", "c:."},
      {"c:\\", "c:\\"},
      {"c:/", "c:\\"},
      {"c:\\..", "c:\\"},
      {"c:\\abc\\def\\..\\..", "c:\\"},
      {"c:\\..\\abc", "c:\\abc"},
      {"c:\\b:\\..\\..\\..\\d", "c:\\d"},
      // Drive-relative paths keep their drive and stay relative.
      {"c:abc", "c:abc"},
      {"c:abc\\..", "c:."},
      {"c:..\\abc", "c:..\\abc"},
      {"c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
      // UNC: the host and share form the root.
      {"\\\\host\\share", "\\\\host\\share"},
      {"//host/share", "\\\\host\\share"},
      {"\\\\host\\share\\", "\\\\host\\share\\"},
      {"\\\\host\\share\\foo\\..\\bar", "\\\\host\\share\\bar"},
      {"//host/share/foo/../baz", "\\\\host\\share\\baz"},
      {"\\\\host\\share\\foo\\..\\..\\..\\..\\bar", "\\\\host\\share\\bar"},
      {"//abc", "\\\\abc"},
      {"///abc", "\\\\\\abc"},
      {"//abc//", "\\\\abc\\\\"},
      // A ".." where the share should be is no volume name at all.
      {"\\\\i\\..\\c$", "\\c$"},
      // Device paths: the element after the prefix belongs to the volume.
      {"\\\\?\\C:\\", "\\\\?\\C:\\"},
      {"\\\\?\\C:\\a\\..", "\\\\?\\C:\\"},
      {"\\\\.\\C:\\a\\..\\..\\..\\..\\bar", "\\\\.\\C:\\bar"},
      {"\\\\.\\C:\\\\\\\\a", "\\\\.\\C:\\a"},
      {"//?/c:/a/../b", "\\\\?\\c:\\b"},
      {"\\\\.\\UNC\\host\\share\\x\\..\\..", "\\\\.\\UNC\\host\\share\\"},
      // Cleaning never turns a relative path into one with a volume.
      {"a/../c:", ".\\c:"},
      {"a\\..\\c:", ".\\c:"},
      {"a/../c:/a", ".\\c:\\a"},
      {"a/../../c:", "..\\c:"},
      {".\\c:", ".\\c:"},
      {".\\c:foo", ".\\c:foo"},
      {"foo:bar", "foo:bar"},
      {"/a/../?\?/a", "\\.\\??\\a"},
      // A drive letter is a letter; any other byte before a colon is part
      // of a relative name, and its slash is converted like any other.
      {"/:", "\\:"},
      {"/./:x", "\\:x"},
      {"1:\\x", "1:\\x"},
      {"a\\..\\1:", "1:"},
      // A device volume alone is complete, as a UNC one is.
      {"\\??\\C:", "\\??\\C:"},
      {"\\??", "\\??"},
      {"\\\\?\\C:", "\\\\?\\C:"},
      // Dropping elements never brings a device prefix to the front, even
      // when the output so far is a copy of the input.
      {"\\??x\\..\\??", "\\.\\??"},
      {"\\??x\\..\\??\\C:\\a", "\\.\\??\\C:\\a"},
      {"a\\..\\c:x", ".\\c:x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanPath(kWindows, c.in), c.want) << "input: " << c.in;
  }
}

// Callers can compare cleaned paths as strings only if cleaning again changes nothing. The
// guarding "." is the delicate part: a second pass that dropped it from ".\c:" would turn a
// relative name into a drive.
TEST(CleanPath, IsIdempotent) {
  const std::vector<std::string> inputs = {"",
                                           "..",
                                           "C:/w/./x/../y/",
                                           "c:abc\\..",
                                           "//host/share/a/../b",
                                           "a/../c:",
                                           "/a/../?\?/a",
                                           "\\\\?\\C:\\a\\..",
                                           "x/./y//z/",
                                           "\\\\i\\..\\c$",
                                           "\\??\\C:",
                                           "/:",
                                           "/./:x",
                                           "\\??x\\..\\??",
                                           "C:\\\\a",
                                           "c:\\\\\\a\\b"};
  // The inputs run under both flavours; for POSIX the backslashes in them are ordinary characters.
  for (const auto flavor : {kPosix, kWindows}) {
    for (const auto& in : inputs) {
      const std::string once = cleanPath(flavor, in);
      EXPECT_EQ(cleanPath(flavor, once), once) << "input: " << in;
    }
  }
}

TEST(VolumeNameLength, Windows) {
  // The length counts characters from the start and leaves out the separator after the volume.
  // "\\host\share" is 2 + 4 + 1 + 5 = 12, and "\\.\UNC\host\share" is 18 because the host and
  // share after UNC belong to it. A device prefix takes one more element, so "\\.\pipe\name" stops
  // at 8.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"x", 0},
      {"\\x", 0},
      {"c:", 2},
      {"c:\\x", 2},
      {"c:x", 2},
      {"\\\\host\\share", 12},
      {"\\\\host\\share\\x", 12},
      {"//host/share/x", 12},
      {"\\\\host", 6},
      {"\\\\", 2},
      {"\\\\?\\c:\\x", 6},
      {"\\\\.\\pipe\\name", 8},
      {"\\??\\c:\\x", 6},
      {"\\\\?", 3},
      {"\\\\?x\\y", 6},  // no device prefix: host "?x", share "y"
      {"\\\\.\\UNC\\host\\share\\x", 18},
      {"\\\\.\\unc\\host\\share", 18},
      {"\\\\host\\..\\x", 0},
      // Only a letter makes a drive.
      {"1:", 0},
      {"/:", 0},
      {"\\:x", 0},
      {"Z:", 2},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(volumeNameLength(kWindows, in), want) << "input: " << in;
    // POSIX has no volumes, so the same inputs give 0.
    EXPECT_EQ(volumeNameLength(kPosix, in), 0u) << "input: " << in;
  }
}

TEST(JoinPath, Posix) {
  // Two empty elements give an empty string, not the "." that cleaning an empty path gives.
  // Otherwise the joined text is cleaned as a whole, so ".." in the second element can climb out
  // of the first: "/w" with "../.." gives "/".
  const std::vector<TwoArgs> cases = {
      {"", "", ""},         {"a", "", "a"},
      {"", "a", "a"},       {"a", "b", "a/b"},
      {"a/", "b", "a/b"},   {"a/", "/b", "a/b"},
      {"/", "", "/"},       {"/", "a", "/a"},
      {"", "/a", "/a"},     {"/w/x/..", ".skill-runtime", "/w/.skill-runtime"},
      {"/w", "../..", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joinPath(kPosix, c.a, c.b), c.want) << "inputs: " << c.a << " | " << c.b;
  }
}

TEST(JoinPath, Windows) {
  // A drive counts as bare only when it is the whole first element, so "C:" with "a" gives "C:a"
  // but "dir\a:" with "b" gives "dir\a:\b". Cleaning runs across the seam: in "a:\b\c" with
  // "x\..\y:\..\..\z", x and y: cancel, the last ".." removes c, and "a:\b\z" is left.
  const std::vector<TwoArgs> cases = {
      {"", "", ""},
      {"directory", "file", "directory\\file"},
      {"C:\\w\\x\\..\\y", ".skill-runtime", "C:\\w\\y\\.skill-runtime"},
      {"C:\\Windows\\", "System32", "C:\\Windows\\System32"},
      {"C:\\Windows\\", "", "C:\\Windows"},
      {"C:\\", "Windows", "C:\\Windows"},
      {"C:/rt", "bin/app.exe", "C:\\rt\\bin\\app.exe"},
      // After a bare drive the element stays drive-relative.
      {"C:", "a", "C:a"},
      {"C:", "", "C:."},
      {"C:", "\\a", "C:\\a"},
      {"C:.", "a", "C:a"},
      {"C:a", "b", "C:a\\b"},
      {"\\\\host\\share", "foo", "\\\\host\\share\\foo"},
      {"//host/share", "foo/bar", "\\\\host\\share\\foo\\bar"},
      {"\\", "", "\\"},
      {"\\", "a", "\\a"},
      // Joining never creates a UNC or device prefix out of plain elements.
      {"\\", "\\\\a\\b", "\\a\\b"},
      {"\\", "??\\a", "\\.\\??\\a"},
      {"\\\\", "a", "\\\\a"},
      {"a:\\b\\c", "x\\..\\y:\\..\\..\\z", "a:\\b\\z"},
      // Only a bare drive joins without a separator.
      {"\\??\\C:", "x", "\\??\\C:\\x"},
      {"\\\\?\\C:", "x", "\\\\?\\C:\\x"},
      {"dir\\a:", "b", "dir\\a:\\b"},
      {"a:", "b", "a:b"},
      {"1:", "b", "1:\\b"},
      // An empty element adds nothing, not even a separator.
      {"\\\\host", "", "\\\\host"},
      {"", "\\\\host", "\\\\host"},
      {"C:\\x\\a:", "b", "C:\\x\\a:\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joinPath(kWindows, c.a, c.b), c.want) << "inputs: " << c.a << " | " << c.b;
  }
}

// A leading slash alone decides; a drive or a backslash at the front is part of a relative name.
TEST(IsAbsolutePath, Posix) {
  EXPECT_TRUE(isAbsolutePath(kPosix, "/"));
  EXPECT_TRUE(isAbsolutePath(kPosix, "/work"));
  EXPECT_TRUE(isAbsolutePath(kPosix, "//x"));
  EXPECT_FALSE(isAbsolutePath(kPosix, ""));
  EXPECT_FALSE(isAbsolutePath(kPosix, "work"));
  EXPECT_FALSE(isAbsolutePath(kPosix, "./work"));
  EXPECT_FALSE(isAbsolutePath(kPosix, "C:\\work"));
  EXPECT_FALSE(isAbsolutePath(kPosix, "\\work"));
}

TEST(IsAbsolutePath, Windows) {
  const std::vector<std::string> absolute = {
      "C:\\",     "C:\\work",     "c:/work",        "\\\\host\\share", "//host/share/x",
      "\\\\host", "\\\\?\\C:\\x", "\\\\.\\pipe\\x", "\\??\\C:\\x",     "\\\\"};
  // A path is relative here if it still depends on a current drive or directory. "\work" lacks a
  // drive, and "C:work" starts from the current directory of drive C. "\\host\..\x" has no volume,
  // as the length test above shows, so it is only rooted.
  const std::vector<std::string> relative = {
      "", "work", "\\work", "/work", "C:", "C:work", "C:.", ".\\C:\\x", "\\\\host\\..\\x"};
  for (const auto& p : absolute) EXPECT_TRUE(isAbsolutePath(kWindows, p)) << p;
  for (const auto& p : relative) EXPECT_FALSE(isAbsolutePath(kWindows, p)) << p;
}

TEST(DirPath, Posix) {
  // The text after the last separator is cut off and what is left is cleaned. So "a/b/" gives
  // "a/b", since nothing follows its last slash, and "a/../b/c" is cut to "a/../b" and cleaned to
  // "b".
  const std::vector<OneArg> cases = {
      {"", "."},         {".", "."},
      {"a", "."},        {"/", "/"},
      {"//", "/"},       {"/a", "/"},
      {"/a/b", "/a"},    {"a/b/", "a/b"},
      {"a//b", "a"},     {"/opt/skill/bin/launcher", "/opt/skill/bin"},
      {"a/../b/c", "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dirPath(kPosix, c.in), c.want) << "input: " << c.in;
  }
}

TEST(DirPath, Windows) {
  // The cut never goes into the volume, so a root gives itself. "\\host\share\a" keeps the
  // separator that makes it a root, giving "\\host\share\", while a bare "\\host\share" comes back
  // unchanged. A drive with nothing after it gives "c:.", the current directory on that drive.
  const std::vector<OneArg> cases = {
      {"", "."},
      {"a", "."},
      {"\\", "\\"},
      {"c:", "c:."},
      {"c:.", "c:."},
      {"c:\\", "c:\\"},
      {"C:/", "C:\\"},
      {"c:\\a", "c:\\"},
      {"c:\\a\\b", "c:\\a"},
      {"c:a\\b", "c:a"},
      {"c:a\\b\\c", "c:a\\b"},
      {"C:/skill/bin/launcher.exe", "C:\\skill\\bin"},
      {"\\\\host\\share", "\\\\host\\share"},
      {"\\\\host\\share\\", "\\\\host\\share\\"},
      {"\\\\host\\share\\a", "\\\\host\\share\\"},
      {"\\\\host\\share\\a\\b", "\\\\host\\share\\a"},
      {"//host/share/a", "\\\\host\\share\\"},
      {"\\\\\\\\", "\\\\\\\\"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\"},
      // The part after a drive is cleaned as the rest of a path: its "\\"
      // is no UNC volume.
      {"C:\\\\a", "C:\\"},
      {"c:\\\\\\a\\b", "c:\\a"},
      {"\\\\", "\\\\"},
      {"\\??\\C:", "\\??\\C:"},
      {"\\??x\\..\\??\\y", "\\.\\??"},
      {"/:/x", "\\:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dirPath(kWindows, c.in), c.want) << "input: " << c.in;
  }
}

// Walking up from any path must reach a fixed point, which is how the search
// for the package root knows it has hit the top of a volume.
TEST(DirPath, WalkingUpEndsAtARoot) {
  const std::vector<std::pair<PathFlavor, std::string>> starts = {
      {kPosix, "/a/b/c/launcher"},       {kPosix, "rel/a/b"},
      {kWindows, "C:\\a\\b\\l.exe"},     {kWindows, "\\\\host\\share\\a\\b\\l.exe"},
      {kWindows, "\\\\?\\C:\\a\\l"},     {kWindows, "c:rel\\a"},
      {kWindows, "\\\\.\\UNC\\h\\s\\a"}, {kWindows, "c:\\\\\\a\\b"},
      {kWindows, "\\??\\C:\\a\\b"},
  };
  for (const auto& [flavor, start] : starts) {
    // One step is taken before the loop because a start may not be clean itself, as "c:\\\a\b" is
    // not.
    std::string dir = dirPath(flavor, start);
    int steps = 0;
    EXPECT_EQ(cleanPath(flavor, dir), dir) << "from " << start;
    // "/a/b/c/launcher" goes through "/a/b/c", "/a/b" and "/a" to "/", whose directory is "/"
    // again, and the loop ends. A relative start ends at "." and a drive-relative one at "c:.".
    for (std::string up = dirPath(flavor, dir); up != dir; up = dirPath(flavor, dir)) {
      dir = up;
      EXPECT_EQ(cleanPath(flavor, dir), dir) << "from " << start;
      // The limit turns a walk that never settles into a failure instead of a hang. It is far
      // above the few steps these starts need.
      ASSERT_LT(++steps, 20) << "no fixed point from " << start;
    }
  }
}

// Only the separators change and nothing is cleaned: the trailing one stays, and an empty string
// stays empty instead of becoming ".".
TEST(FromSlash, ConvertsOnlyOnWindows) {
  EXPECT_EQ(fromSlash(kPosix, "a/b\\c"), "a/b\\c");
  EXPECT_EQ(fromSlash(kWindows, "a/b\\c/"), "a\\b\\c\\");
  EXPECT_EQ(fromSlash(kWindows, ""), "");
}

}  // namespace
}  // namespace sl
