// The kit's directory calls: try's workspace is removed with everything a
// business program left in it, and nothing a link in it points at.
#include "platform/write/directories.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/write/capture.h"

namespace sl::fs {
namespace {

namespace stdfs = std::filesystem;

void touch(const std::string& path) {
  std::ofstream(path) << "x";
}

TEST(PlatformDirectories, RemoveTreeRemovesLinksNotTheirTargets) {
  Result<std::string> outside = makeTemporaryDirectory("sl-dirs-outside-");
  ASSERT_TRUE(outside.ok()) << outside.error.message();
  touch(outside.value + "/keep");
  Result<std::string> work = makeTemporaryDirectory("sl-dirs-work-");
  ASSERT_TRUE(work.ok()) << work.error.message();

  ASSERT_FALSE(createDirectories(work.value + "/a/b/c"));
  ASSERT_FALSE(createDirectories(work.value + "/a/b/c"));  // existing: fine
  touch(work.value + "/a/b/c/file");
  stdfs::create_directory_symlink(outside.value, work.value + "/a/dir-link");
  stdfs::create_symlink(outside.value + "/keep", work.value + "/a/file-link");
  ASSERT_FALSE(createDirectories(work.value + "/locked/inner"));
  touch(work.value + "/locked/inner/f");
  ASSERT_FALSE(setPermissions(work.value + "/locked", 0));  // no search right

  EXPECT_FALSE(removeTree(work.value));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(work.value)));
  EXPECT_TRUE(stdfs::exists(outside.value + "/keep"));
  EXPECT_FALSE(removeTree(work.value));  // gone already: fine
  EXPECT_FALSE(removeTree(outside.value));
}

// A tree deeper than the process may hold descriptors (and than a whole
// path may be long) is removed whole: the removal holds no descriptor per
// level.
TEST(PlatformDirectories, RemoveTreeTakesATreeDeeperThanTheDescriptorLimit) {
  Result<std::string> work = makeTemporaryDirectory("sl-dirs-deep-");
  ASSERT_TRUE(work.ok()) << work.error.message();
  int fd = ::open(work.value.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 2100; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    ::close(fd);
    fd = next;
  }
  ::close(fd);
  struct rlimit given {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &given), 0);
  struct rlimit low = given;
  low.rlim_cur = 32;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const Error removed = removeTree(work.value);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &given), 0);
  EXPECT_FALSE(removed) << removed.message();
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(work.value)));
}

TEST(PlatformDirectories, CreateDirectoriesRefusesAFileOnTheWay) {
  Result<std::string> work = makeTemporaryDirectory("sl-dirs-");
  ASSERT_TRUE(work.ok());
  touch(work.value + "/file");
  const Error e = createDirectories(work.value + "/file/sub");
  EXPECT_TRUE(e);
  EXPECT_NE(e.message().find(work.value + "/file"), std::string::npos) << e.message();
  EXPECT_FALSE(removeTree(work.value));
}

TEST(PlatformCapture, StandardOutputIsKeptAndTheExitCodeReturned) {
  process::Command command;
  command.program = "/bin/sh";
  command.arguments = {"sh", "-c", "printf 'one line\\n'; exit 7"};
  Result<process::Captured> r = process::runCapturingOutput(command, 1 << 20);
  ASSERT_TRUE(r.ok()) << r.error.message();
  EXPECT_EQ(r.value.exitCode, 7);
  EXPECT_EQ(r.value.output, "one line\n");
  // Past the limit the rest is dropped.
  command.arguments = {"sh", "-c", "printf 'abcdef'"};
  r = process::runCapturingOutput(command, 3);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.output, "abc");
}

}  // namespace
}  // namespace sl::fs

#endif
