// Paths at the Windows file API: the long-path prefix.
#include <gtest/gtest.h>

#if defined(_WIN32)

#include <windows.h>

#include <string>

#include "common/temp_dir.h"
#include "platform/fs.h"
#include "platform/wide_win32.h"

namespace sl::win32 {
namespace {

struct ApiPathCase {
  const char* name;
  std::string path;
  std::wstring expected;  // empty: the path unchanged
};

// Windows takes a prefixed path literally and skips its usual clean-up. The prefix therefore fits
// just paths that clean-up would leave alone; slashes, dot elements, empty elements and relative
// forms must pass through unchanged.
TEST(ApiPath, PrefixesOnlyLongCleanAbsolutePaths) {
  const std::string longName(300, 'x');
  const std::wstring wideLong(300, L'x');
  // One name of 300 characters puts a path over the limit whatever stands before it. For a UNC
  // path, "UNC" takes the place of the first of the two leading backslashes.
  const ApiPathCase cases[] = {
      {"short", "C:\\w\\file", L""},
      {"long drive path", "C:\\w\\" + longName, L"\\\\?\\C:\\w\\" + wideLong},
      {"long with a trailing separator", "C:\\" + longName + "\\",
       L"\\\\?\\C:\\" + wideLong + L"\\"},
      {"long UNC path", "\\\\host\\share\\" + longName, L"\\\\?\\UNC\\host\\share\\" + wideLong},
      {"forward slash", "C:/w/" + longName, L""},
      {"dot-dot element", "C:\\w\\..\\" + longName, L""},
      {"dot element", "C:\\w\\.\\" + longName, L""},
      {"empty element", "C:\\w\\\\" + longName, L""},
      {"already prefixed", "\\\\?\\C:\\" + longName, L""},
      {"device path", "\\\\.\\C:\\" + longName, L""},
      {"relative", "w\\" + longName, L""},
      {"drive-relative", "C:" + longName, L""},
  };
  for (const ApiPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(apiPath(c.path), c.expected.empty() ? wide(c.path) : c.expected);
  }
}

TEST(ApiPath, FilesBeyondTheClassicLimitAreReached) {
  const std::string root = sl::test::makeTempDirectory("sl-long");
  std::string dir = root;
  // A level adds 61 characters. Short paths come back from apiPath() without a prefix and long
  // ones with it, so the loop crosses the limit.
  while (dir.size() < 400) {
    dir += "\\" + std::string(60, 'd');
    ASSERT_TRUE(::CreateDirectoryW(apiPath(dir).c_str(), nullptr)) << ::GetLastError();
  }
  const std::string file = dir + "\\f";
  const HANDLE h = ::CreateFileW(apiPath(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ::WriteFile(h, "abc", 3, &n, nullptr);
  ::CloseHandle(h);

  // The fs functions get the plain path and must cope with its length themselves.
  const Result<fs::FileStatus> st = fs::status(file, /*followLinks=*/false);
  ASSERT_TRUE(st.ok()) << st.error.message();
  EXPECT_EQ(st.value.type, fs::FileType::kRegular);
  EXPECT_EQ(st.value.size, 3);
  EXPECT_EQ(fs::readFileLimited(file, 10).bytes, "abc");
  const Result<std::vector<fs::DirectoryEntry>> listing = fs::listDirectory(dir);
  ASSERT_TRUE(listing.ok()) << listing.error.message();
  // One entry means that "." and ".." are left out.
  ASSERT_EQ(listing.value.size(), 1u);
  EXPECT_EQ(listing.value[0].name, "f");

  // The root is short, so the prefix is added by hand for the long paths beneath it.
  std::wstring prefixed = L"\\\\?\\" + sl::test::widePath(root);
  sl::test::removeTree(prefixed);
}

}  // namespace
}  // namespace sl::win32

#else

TEST(ApiPath, WindowsOnly) {
  GTEST_SKIP() << "the long-path prefix exists only on Windows";
}

#endif
