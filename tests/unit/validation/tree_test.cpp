// The walks and the link-free path resolution on real directory trees.
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/path_rules.h"
#include "temp_tree.h"
#include "validation/runtime_path.h"
#include "validation/undeclared.h"
#include "validation/walk.h"

namespace sl {
namespace {

using sl::test::skipRow;
using sl::test::TempTree;

#if defined(_WIN32)
constexpr bool kExecuteBits = false;
#else
// Decides what the row "hidden with an execute bit" expects further down: bin/.helper is reported
// where files carry execute bits, and nothing is reported where they do not.
constexpr bool kExecuteBits = true;
#endif

// Returns the relative paths in the order the visitor received them, so a test can compare one
// list and catch wrong order, missing entries and repeated entries together. A failed check inside
// the visitor is recorded but does not stop the walk.
std::vector<std::string> walkOrder(const TempTree& t) {
  std::vector<std::string> seen;
  const Error e = walkTree(t.root(), [&](const WalkEntry& entry) -> Error {
    seen.emplace_back(entry.relativePath);
    // The root is reported as "." while its native path stays the bare root, with no "/."
    // appended. Other entries must pair the root with their relative path.
    EXPECT_EQ(entry.nativePath, entry.relativePath == "." ? t.root() : t.path(entry.relativePath));
    return {};
  });
  EXPECT_TRUE(e.ok()) << e.message();
  return seen;
}

TEST(Walk, DepthFirstInByteOrder) {
  TempTree t;
  t.file("bin.txt", "");
  t.file("bin/zz.exe", "");
  t.file("bin/sub.dll", "");
  t.file("bin/sub/z.dll", "");
  t.file("assets/a.js", "");
  t.file("bin/a.exe", "");
  t.file("Zeta", "");
  t.file("bin/\xc3\xa9", "");  // é sorts after every ASCII name by its bytes
  t.dir("bin/empty");
  // Siblings are compared by name before descending, not by whole path. "sub" is a prefix of
  // "sub.dll", so bin/sub and its contents come first, although '.' (0x2E) sorts before '/' (0x2F)
  // and would put bin/sub.dll ahead of bin/sub/z.dll. For the same reason bin.txt follows
  // everything under bin.
  EXPECT_EQ(walkOrder(t),
            (std::vector<std::string>{".", "Zeta", "assets", "assets/a.js", "bin", "bin/a.exe",
                                      "bin/empty", "bin/sub", "bin/sub/z.dll", "bin/sub.dll",
                                      "bin/zz.exe", "bin/\xc3\xa9", "bin.txt"}));
}

// Names that agree in their first eight bytes, names that are prefixes of
// others, names of eight bytes and more whose order is decided by an early
// byte against a later one, and bytes from 0x80 up (which sort after every
// ASCII byte). No two names differ only in case, for file systems that
// ignore it.
TEST(Walk, ByteOrderBeyondTheFirstEightBytes) {
  TempTree t;
  // The list is shuffled so that creation order cannot pass for sorted order. "aaaaaaaz" against
  // "baaaaaaa" catches a comparison that loads eight bytes as a little-endian number: the final
  // 'z' would then outweigh the leading 'b'.
  const std::vector<std::string> names = {
      "abcdefgh2", "abcdefgh10", "abcdefgh",        "abcdefg", "abcdefgh\xc3\xa9",
      "abcdefgi",  "a",          "\xc3\xa9",        "Z",       "abcdefgh1",
      "aaaaaaaz",  "baaaaaaa",   "\xc3\xa9-bcdefg", "zzzzzzzz"};
  for (const std::string& name : names) t.file("d/" + name, "");
  std::vector<std::string> want = {".", "d"};
  // "abcdefgh10" precedes "abcdefgh2" because '1' is below '2' and digits are not read as numbers.
  // "abcdefgi" follows even "abcdefgh\xc3\xa9", since the eighth byte settles the order before the
  // ninth is looked at.
  for (const char* name :
       {"Z", "a", "aaaaaaaz", "abcdefg", "abcdefgh", "abcdefgh1", "abcdefgh10", "abcdefgh2",
        "abcdefgh\xc3\xa9", "abcdefgi", "baaaaaaa", "zzzzzzzz", "\xc3\xa9", "\xc3\xa9-bcdefg"}) {
    want.push_back(std::string("d/") + name);
  }
  EXPECT_EQ(walkOrder(t), want);
}

TEST(Walk, NeverEntersALinkToADirectory) {
  TempTree t;
  t.file("real/x", "");
  t.symlink("link", t.path("real"));
  if (!t.unavailable().empty()) GTEST_SKIP() << t.unavailable();
  std::vector<std::pair<std::string, fs::FileType>> seen;
  ASSERT_TRUE(walkTree(t.root(), [&](const WalkEntry& e) -> Error {
                seen.emplace_back(std::string(e.relativePath), e.type);
                return {};
              }).ok());
  // The four entries are ".", "link", "real" and "real/x". Following the link would add "link/x"
  // as a fifth and move "real/x" from index 3.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1], std::make_pair(std::string("link"), fs::FileType::kSymlink));
  EXPECT_EQ(seen[3].first, "real/x");
}

TEST(Walk, StopsAtTheVisitorsError) {
  TempTree t;
  t.file("a", "");
  t.file("b", "");
  int calls = 0;
  const Error e = walkTree(t.root(), [&](const WalkEntry& entry) -> Error {
    ++calls;
    return entry.relativePath == "a" ? Error::make("stop") : Error();
  });
  EXPECT_EQ(e.message(), "stop");
  // The visitor runs for "." and then for "a", whose error ends the walk, so "b" is not visited.
  // The error comes back with its message unchanged.
  EXPECT_EQ(calls, 2);
}

TEST(Walk, SkippedDirectoriesAreNotEntered) {
  TempTree t;
  t.file("a/x", "");
  t.file("b/y", "");
  std::vector<std::string> seen;
  ASSERT_TRUE(walkTree(t.root(), [&](const WalkEntry& e) -> Error {
                seen.emplace_back(e.relativePath);
                // The visitor gets a const entry but can still set skipContents, which is its way
                // to answer the walk. The directory has already been reported by then, so "a"
                // stays in the list and only "a/x" is missing.
                if (e.relativePath == "a") e.skipContents = true;
                return {};
              }).ok());
  EXPECT_EQ(seen, (std::vector<std::string>{".", "a", "b", "b/y"}));
}

TEST(Walk, MissingRootIsNotFound) {
  TempTree t;
  const Error e = walkTree(t.path("absent"), [](const WalkEntry&) { return Error(); });
  EXPECT_TRUE(e.is(ErrorKind::kNotFound));
}

// One row of the resolution table: build fills an empty tree, then relative is resolved against
// its root and the outcome is compared with error.
struct ResolveCase {
  const char* name;
  std::function<void(const TempTree&)> build;
  std::string relative;
  std::string error;  // empty: resolves; "notfound:<rel>": missing at <rel>
};

TEST(OrdinaryRuntimePath, SegmentBySegmentWithoutLinks) {
  // The dangling link must give the link error and not "not found", which requires looking at the
  // segment itself without following it. The last two rows build nothing, yet expect an error
  // about the path's text, so the text has to be refused before the absence of bin is noticed.
  const std::vector<ResolveCase> table = {
      {"regular file", [](const TempTree& t) { t.file("bin/app", "x"); }, "bin/app", ""},
      {"top-level file", [](const TempTree& t) { t.file("a b", "x"); }, "a b", ""},
      {"link to a directory on the way",
       [](const TempTree& t) {
         t.file("real/app", "x");
         // The file can be reached through this link, and its target lies inside the same root. It
         // is refused all the same, because a link at any segment disqualifies the path.
         t.symlink("bin", t.path("real"));
       },
       "bin/app", "运行时必需文件路径不能包含链接"},
      {"parent is a file", [](const TempTree& t) { t.file("bin", "x"); }, "bin/app",
       "运行时父路径不是目录"},
      {"last is a directory", [](const TempTree& t) { t.dir("bin/app"); }, "bin/app",
       "运行时必需文件必须是普通文件"},
      {"last is a link to a file",
       [](const TempTree& t) {
         t.file("bin/real", "x");
         t.symlink("bin/app", t.path("bin/real"));
       },
       "bin/app", "运行时必需文件路径不能包含链接"},
      {"last is a dangling link", [](const TempTree& t) { t.symlink("bin/app", "/nowhere"); },
       "bin/app", "运行时必需文件路径不能包含链接"},
      {"last is a named pipe", [](const TempTree& t) { t.fifo("bin/app"); }, "bin/app",
       "运行时必需文件必须是普通文件"},
      {"last is a socket", [](const TempTree& t) { t.socket("bin/app"); }, "bin/app",
       "运行时必需文件必须是普通文件"},
      {"pipe as parent", [](const TempTree& t) { t.fifo("bin"); }, "bin/app",
       "运行时父路径不是目录"},
      {"missing parent", [](const TempTree&) {}, "bin/app", "notfound:bin"},
      {"missing file", [](const TempTree& t) { t.dir("bin"); }, "bin/app", "notfound:bin/app"},
      {"unsafe path", [](const TempTree&) {}, "bin/../app", "必须是普通文件的安全相对路径"},
      {"device name", [](const TempTree&) {}, "bin/nul", "路径包含设备名称"},
  };
  for (const ResolveCase& c : table) {
    SCOPED_TRACE(c.name);
    TempTree t;
    c.build(t);
    // Gives up this row only, so a platform that cannot create one kind of entry still runs the
    // rest of the table.
    if (skipRow(t, c.name)) continue;
    const Result<std::string> r = ordinaryRuntimePath(t.root(), c.relative);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error.message();
      EXPECT_EQ(r.value, t.path(c.relative));
    } else if (c.error.starts_with("notfound:")) {
      EXPECT_TRUE(r.error.is(ErrorKind::kNotFound)) << r.error.message();
      // The failure names the first missing segment, not the whole path.
      const std::string missing = t.path(c.error.substr(9));
      // The expected path is what follows the nine characters of "notfound:", placed under the
      // tree's root.
      EXPECT_NE(r.error.message().find(missing), std::string::npos) << r.error.message();
      // Finding the segment is not enough, because the full path contains it too. With bin
      // missing, a message naming bin/app would hold "bin" followed by a separator, and this check
      // rejects that.
      EXPECT_EQ(r.error.message().find(missing + pathSeparator(kNativeFlavor)), std::string::npos)
          << r.error.message();
      EXPECT_TRUE(r.value.empty());
    } else {
      EXPECT_EQ(r.error.message(), c.error);
      // A refusal must stay distinguishable from absence, so a caller that tolerates missing files
      // does not also tolerate links or wrong file types.
      EXPECT_FALSE(r.error.is(ErrorKind::kNotFound));
      EXPECT_TRUE(r.value.empty());
    }
  }
}

TEST(OrdinaryRuntimePath, RootWithTrailingSlashJoinsCleanly) {
  TempTree t;
  t.file("bin/app", "x");
  // Expects the same string as for the root without its slash, so the join must not leave a
  // doubled separator.
  EXPECT_EQ(ordinaryRuntimePath(t.root() + "/", "bin/app").value, t.path("bin/app"));
}

// Uses joinPath as the reference: for doubled slashes, dot segments, an empty root or a relative
// root, RuntimeRoot has to give the identical string, whatever that string is.
TEST(RuntimeRoot, JoinsAsJoinPathDoes) {
  for (const char* root : {
         "/", "/a", "/a/", "//a//b/", "/a/../b", "/a/./b", "", ".", "a", "a/..", "../a", "/..",
#if defined(_WIN32)
             "C:\\", "C:\\a", "C:\\a\\", "C:/a/b/", "C:", "C:a", "\\\\host\\share",
             "\\\\host\\share\\x\\", "\\a\\..\\b",
#endif
       }) {
    // One joiner serves all the segments of a root, so a join that left its segment behind in the
    // object would spoil the next result.
    const RuntimeRoot joiner{std::string(root)};
    for (const char* segment : {"x", "seg name", ".hidden", "a b.c", "\xc3\xa9"}) {
      EXPECT_EQ(joiner.join(segment), joinPath(kNativeFlavor, root, segment))
          << "root " << root << " segment " << segment;
    }
  }
}

// One row for the entry type check. The path in unsafe is expected both at the end of the error
// message and alone as the error's detail.
struct EntryTypeCase {
  const char* name;
  std::function<void(const TempTree&)> build;
  std::string unsafe;  // relative path refused; empty: accepted
};

std::vector<EntryTypeCase> entryTypeCases() {
  return {
      {"only files and directories",
       [](const TempTree& t) {
         t.file("bin/app", "x", 0755);
         t.file("assets/a/b/c.json", "{}");
         t.dir("empty/dir");
       },
       ""},
      {"link deep in an unmanaged directory",
       [](const TempTree& t) {
         t.file("bin/app", "x");
         // Seen from misc/a, this target leads back to the regular file bin/app inside the tree.
         // The entry is still refused, as the check judges the link and not what it points to.
         t.symlink("misc/a/tool", "../../bin/app");
       },
       "misc/a/tool"},
      {"link to a directory", [](const TempTree& t) { t.symlink("bin", "/tmp"); }, "bin"},
      {"named pipe", [](const TempTree& t) { t.fifo("bin/pipe"); }, "bin/pipe"},
      {"socket", [](const TempTree& t) { t.socket("run/s.sock"); }, "run/s.sock"},
      {"first in walk order",
       [](const TempTree& t) {
         // Both entries are forbidden, and only the first one met is reported. The walk finishes
         // bin before it reaches bin.txt, so the link wins over the pipe.
         t.fifo("bin.txt");
         t.symlink("bin/sub/z", "x");
       },
       "bin/sub/z"},
  };
}

TEST(ValidateRuntimeEntryTypes, RefusesLinksAndSpecialFiles) {
  for (const EntryTypeCase& c : entryTypeCases()) {
    SCOPED_TRACE(c.name);
    TempTree t;
    c.build(t);
    if (skipRow(t, c.name)) continue;
    // A walk that opened the named pipe would wait in open() for a writer
    // forever: the test's time limit ends it as a failure.
    const Error e = validateRuntimeEntryTypes(t.root());
    if (c.unsafe.empty()) {
      EXPECT_TRUE(e.ok()) << e.message();
    } else {
      EXPECT_TRUE(e.is(ErrorKind::kUnsafeRuntimeEntry)) << e.message();
      EXPECT_EQ(e.message(), "运行目录不能包含链接或特殊文件：" + c.unsafe);
      // The detail is the bare relative path, which lets a caller use it without cutting it out of
      // the message.
      EXPECT_EQ(e.detail(), c.unsafe);
    }
  }
}

TEST(ValidateRuntimeEntryTypes, RefusesADeviceNode) {
#if defined(_WIN32)
  GTEST_SKIP() << sl::test::kNoSpecialFiles;
#else
  TempTree t;
  // Making a character device usually needs privileges, so a refusal skips the test and does not
  // fail it.
  if (::mknod(t.path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "creating a device node is not permitted here";
  }
  EXPECT_EQ(validateRuntimeEntryTypes(t.root()).detail(), "null");
#endif
}

#if !defined(_WIN32)
// The lowest descriptor number free now: a walk that leaks a descriptor
// leaves it higher.
int lowestFreeDescriptor() {
  // dup returns the lowest unused number, and closing it at once leaves the table as it was, so
  // taking the measurement does not alter the next one. Descriptor 0 must be open for this.
  const int fd = ::dup(0);
  ::close(fd);
  return fd;
}

// Lowers the process's descriptor limit for the life of the object.
class DescriptorLimit {
 public:
  // Only the soft limit is lowered. The copy keeps the hard limit, so the destructor can raise the
  // soft limit back without privileges.
  explicit DescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  // Restoring in the destructor also covers a failed ASSERT, which returns from the test early and
  // would otherwise leave later tests with the low limit.
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  struct rlimit saved_ {};
};
#endif

// 3,000 levels: paths of over 6,000 bytes, past the system's whole-path
// limit, walked and resolved as a shallow tree is, with a handful of
// descriptors. The entries after the chain (bin/e.dll, then top.txt) are
// reached only by coming back up through directories closed on the way down.
TEST(Walk, DeepTreesAreWalkedWholeWithFewDescriptors) {
  constexpr int kDepth = 3000;
  std::string deep = "bin";
  // Builds the relative path of the lowest directory: 3 bytes for "bin" and 2 for each "/d", 6,003
  // in all.
  for (int i = 0; i < kDepth; ++i) deep += "/d";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link at the bottom" : "a file at the bottom");
    TempTree t(/*inMemory=*/true);
    t.deepChain("bin", kDepth, "d", "x.dll", link ? "/etc/passwd" : "xy", link);
    if (!t.unavailable().empty()) GTEST_SKIP() << t.unavailable();
    t.file("bin/e.dll", "");
    t.file("top.txt", "");
#if !defined(_WIN32)
    const int freeBefore = lowestFreeDescriptor();
    // A walk that kept one descriptor open per level would run out long before level 3,000. Being
    // declared after the tree, this object is destroyed first, so the tree is removed under the
    // original limit.
    const DescriptorLimit limit(64);
#endif
    std::size_t entries = 0;
    std::string last;
    ASSERT_TRUE(walkTree(t.root(), [&](const WalkEntry& e) -> Error {
                  ++entries;
                  last = e.relativePath;
                  return {};
                }).ok());
    // The five besides the chain are ".", "bin", the entry at the bottom, bin/e.dll and top.txt,
    // which makes 3,005.
    EXPECT_EQ(entries, kDepth + 5u);
    EXPECT_EQ(last, "top.txt");

    const Error types = validateRuntimeEntryTypes(t.root());
    // The package lists nothing, but bin is managed by default. The file at the bottom is
    // therefore undeclared, and it is met before bin/e.dll.
    RuntimePackage p;
    const Result<std::string> undeclared = unexpectedRuntimePath(t.root(), p);
    const Result<std::string> resolved = ordinaryRuntimePath(t.root(), deep + "/x.dll");
    if (link) {
      EXPECT_EQ(types.message(), "运行目录不能包含链接或特殊文件：" + deep + "/x.dll");
      // The undeclared-file search meets the same link and must report it with the same message as
      // the type check.
      EXPECT_EQ(undeclared.error.message(), types.message());
      EXPECT_EQ(resolved.error.message(), "运行时必需文件路径不能包含链接");
    } else {
      EXPECT_TRUE(types.ok()) << types.message();
      EXPECT_EQ(undeclared.value, deep + "/x.dll");
      EXPECT_TRUE(resolved.ok()) << resolved.error.message();
      EXPECT_EQ(resolved.value, t.path(deep + "/x.dll"));
    }
    // Looks up a missing name in the lowest directory, so absence must be told apart from a
    // failure caused by the path's length.
    const Result<std::string> missing = ordinaryRuntimePath(t.root(), deep + "/gone.dll");
    EXPECT_TRUE(missing.error.is(ErrorKind::kNotFound)) << missing.error.message();
#if !defined(_WIN32)
    // Compared after the walks and both resolutions, including those that ended in an error, so a
    // descriptor leaked on a failure path shows up too.
    EXPECT_EQ(lowestFreeDescriptor(), freeBefore);
#endif
  }
}

// One row of the undeclared-file table. When unsafe is set, an error is expected and found is not
// consulted. When both are empty, the tree must pass without a finding.
struct UndeclaredCase {
  const char* name;
  std::function<void(const TempTree&)> build;
  std::vector<RequiredFile> listed;
  std::string found;
  std::string unsafe;
};

TEST(UnexpectedRuntimePath, FirstOffendingFileInWalkOrder) {
  // The common tree, in which each file is either in the list below or the package file itself. A
  // row that adds nothing to it has no finding.
  const auto base = [](const TempTree& t) {
    t.file("runtime-package.json", "{}");
    t.file("bin/app", "x", 0755);
    t.file("assets/a.json", "{}");
  };
  const std::vector<RequiredFile> listed = {{"bin/app", 1, true}, {"assets/a.json", 2, false}};
  const std::vector<UndeclaredCase> table = {
      {"clean", base, listed, "", ""},
      {"old dll",
       [&](const TempTree& t) {
         base(t);
         t.file("bin/old.dll", "");
       },
       listed, "bin/old.dll", ""},
      {"harmless metadata",
       [&](const TempTree& t) {
         base(t);
         t.file("bin/.DS_Store", "");
         t.file("bin/notes.log", "");
         // The upper-case extension has to be treated like .log. The empty directories below show
         // that directories alone are not findings.
         t.file("assets/debug.LOG", "");
         t.dir("bin/empty/deeper");
       },
       listed, "", ""},
      {"hidden but runtime-like",
       [&](const TempTree& t) {
         base(t);
         // A leading dot does not excuse a file whose extension is runtime-like, here .json.
         t.file("bin/.env.json", "");
       },
       listed, "bin/.env.json", ""},
      {"hidden with an execute bit",
       [&](const TempTree& t) {
         base(t);
         t.file("bin/.helper", "", 0700);
       },
       // Windows has no execute bit to make it count.
       listed, kExecuteBits ? "bin/.helper" : "", ""},
      {"outside managed directories",
       [&](const TempTree& t) {
         base(t);
         t.file("README.md", "");
         // Neither the .exe extension nor the execute bit matters here, because tmp is not a
         // managed directory.
         t.file("tmp/x.exe", "", 0755);
         t.file("binx/y.dll", "");
       },
       listed, "", ""},
      // Top-level names that begin like a managed one, walked right before
      // or after it.
      {"managed or not by the whole first segment",
       [&](const TempTree& t) {
         base(t);
         // "as" is a prefix of "assets", while "bin.d" and "binx" extend "bin". Comparing only the
         // beginning of a name would wrongly report one of these files.
         t.file("as/x.dll", "");
         t.file("bin.d/x.dll", "");
         t.file("binx/y.dll", "");
       },
       listed, "", ""},
      {"a managed directory after one that begins like it",
       [&](const TempTree& t) {
         base(t);
         t.file("as/x.dll", "");
         // The verdict reached for "as" must not carry over to "assets", the directory visited
         // next.
         t.file("assets/z.dll", "");
       },
       listed, "assets/z.dll", ""},
      {"a listed nested path manages its top directory",
       [&](const TempTree& t) {
         base(t);
         t.file("app/tool.exe", "");
         // Listing app/tool.exe makes the whole of app managed, so its unlisted neighbour counts.
         // assets/a.json is unlisted in this row as well, but "app" sorts before "assets".
         t.file("app/extra.txt", "");
       },
       {{"bin/app", 1, true}, {"app/tool.exe", 0, false}},
       "app/extra.txt",
       ""},
      {"a top-level file with a managed name",
       [&](const TempTree& t) {
         t.file("runtime-package.json", "{}");
         // Here bin is a regular file. Its name alone makes it managed, so it is reported without
         // any directory being entered.
         t.file("bin", "");
       },
       {{"top", 1, true}},
       "bin",
       ""},
      {"subdirectory contents come right after it",
       [&](const TempTree& t) {
         base(t);
         t.file("bin/sub.dll", "");
         t.file("bin/sub/z.dll", "");
         t.file("bin/b.dll", "");
         t.file("bin/a.dll", "");
       },
       listed, "bin/a.dll", ""},
      {"sub before sub.dll",
       [&](const TempTree& t) {
         base(t);
         t.file("bin/sub.dll", "");
         t.file("bin/sub/z.dll", "");
       },
       listed, "bin/sub/z.dll", ""},
      {"a listed log makes logs count",
       [&](const TempTree& t) {
         base(t);
         t.file("bin/run.log", "");
         // Unlisted .log files are normally ignored, as the harmless metadata row shows. Listing
         // bin/run.log turns .log into a runtime extension, and old.log is then a finding.
         t.file("bin/old.log", "");
       },
       {{"bin/app", 1, true}, {"assets/a.json", 2, false}, {"bin/run.log", 0, false}},
       "bin/old.log",
       ""},
      {"declared paths compare byte for byte",
       base,
       {{"bin/APP", 1, true}, {"assets/a.json", 2, false}},
       "bin/app",
       ""},
      {"a link after an offending file",
       [&](const TempTree& t) {
         base(t);
         t.file("bin/old.dll", "");
         // bin/old.dll comes first and is undeclared, yet the link must win. The search therefore
         // cannot return at its first finding: it has to walk on to the end, even through
         // unmanaged directories.
         t.symlink("zz/link", "/");
       },
       listed, "", "zz/link"},
      {"a pipe in an unmanaged directory",
       [&](const TempTree& t) {
         base(t);
         t.fifo("tmp/pipe");
       },
       listed, "", "tmp/pipe"},
  };
  for (const UndeclaredCase& c : table) {
    SCOPED_TRACE(c.name);
    TempTree t;
    c.build(t);
    if (skipRow(t, c.name)) continue;
    RuntimePackage p;
    p.requiredFiles = c.listed;
    const Result<std::string> r = unexpectedRuntimePath(t.root(), p);
    if (c.unsafe.empty()) {
      EXPECT_TRUE(r.ok()) << r.error.message();
      EXPECT_EQ(r.value, c.found);
    } else {
      EXPECT_TRUE(r.error.is(ErrorKind::kUnsafeRuntimeEntry)) << r.error.message();
      EXPECT_EQ(r.error.detail(), c.unsafe);
      // An error comes with an empty value, so a finding made earlier in the walk is not handed
      // out beside it.
      EXPECT_EQ(r.value, "");
    }
  }
}

}  // namespace
}  // namespace sl
