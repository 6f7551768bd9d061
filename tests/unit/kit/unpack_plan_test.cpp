// The plan of an unpacking, settled before anything is written: the steps
// make each directory once, before what it holds, and the limits of names,
// paths and the total size are held before the first byte. (The refusals
// of hostile members are a table of the end-to-end tests, test_kit_try.)
#include "kit/unpack_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sl::kit {
namespace {

ZipEntry member(std::string name, std::uint64_t size = 1, std::uint32_t mode = 0100644) {
  ZipEntry e;
  e.name = std::move(name);
  e.size = size;
  e.versionMadeBy = 3 << 8;  // Unix
  e.externalAttributes = mode << 16;
  return e;
}

std::string steps(const UnpackPlan& plan) {
  std::string out;
  for (const UnpackStep& s : plan.steps) {
    out += (out.empty() ? "" : " ") + s.path + (s.directory ? "/" : s.executable ? "*" : "");
  }
  return out;
}

TEST(KitUnpackPlan, MakesEachDirectoryOnceBeforeWhatItHolds) {
  const std::vector<ZipEntry> entries = {member("docs/a/b.txt"),        member("bin/", 0, 040755),
                                         member("bin/app", 5, 0100755), member("docs/a/"),
                                         member("docs/c.txt", 7),       member("top.txt")};
  Result<UnpackPlan> plan = planUnpack(entries, UnpackLimits{});
  ASSERT_TRUE(plan.ok()) << plan.error.message();
  EXPECT_EQ(steps(plan.value), "docs/ docs/a/ docs/a/b.txt bin/ bin/app* docs/c.txt top.txt");
  EXPECT_EQ(plan.value.files, 4u);
  EXPECT_EQ(plan.value.executables, 1u);
  EXPECT_EQ(plan.value.totalBytes, 1u + 5 + 7 + 1);
  // The implied directory's step points at the member that needed it.
  EXPECT_EQ(plan.value.steps[0].entry, 0u);
}

TEST(KitUnpackPlan, HoldsTheLimitsBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    UnpackLimits limits;
    const char* error;  // empty: accepted
  };
  UnpackLimits cap;
  cap.cap = 1000;
  cap.raiseCap = "RAISE";
  UnpackLimits windows;
  windows.names = fs::NameLimits{255, true, 100};
  windows.rootLength = 80;
  UnpackLimits units;
  units.names = fs::NameLimits{255, true, 0};
  const std::string name255(255, 'n');
  // 200 characters of two UTF-16 units each (U+1F600): 400 units, 800 bytes.
  std::string astral;
  for (int i = 0; i < 200; ++i) astral += "\xF0\x9F\x98\x80";
  const Case cases[] = {
      {"exactly the cap", {member("a", 600), member("b", 400)}, cap, ""},
      {"past the cap",
       {member("a", 600), member("b", 401)},
       cap,
       "the members hold more than the 1,000 bytes an archive is unpacked to (passed at member "
       "'b', 401 bytes); RAISE"},
      {"one member past it", {member("a", 1001)}, cap, "passed at member 'a', 1,001 bytes"},
      {"a size that wraps", {member("a", 600), member("b", ~std::uint64_t{0})}, cap, "passed at"},
      {"a name of 255 bytes", {member(name255)}, UnpackLimits{}, ""},
      {"a name of 256 bytes",
       {member("d/" + name255 + "n")},
       UnpackLimits{},
       "is longer than the 255 bytes a file system allows for one name"},
      {"a name in UTF-16 units",
       {member("d/" + astral.substr(0, 4 * 127))},
       UnpackLimits{},
       "bytes"},
      {"units, not bytes, where the system counts them",
       {member(astral.substr(0, 4 * 127))},
       units,
       ""},
      {"a path within the system's", {member(std::string(19, 'p'))}, windows, ""},
      {"a path past the system's",
       {member("p/" + std::string(18, 'p'))},
       windows,
       "its path would be 101 units long, more than the 100 this system allows"},
      {"a directory listed twice", {member("d/"), member("d/")}, UnpackLimits{}, "comes twice"},
      {"a directory listed after its files", {member("d/f"), member("d/")}, UnpackLimits{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<UnpackPlan> plan = planUnpack(c.entries, c.limits);
    if (*c.error == '\0') {
      EXPECT_TRUE(plan.ok()) << plan.error.message();
    } else {
      EXPECT_NE(plan.error.message().find(c.error), std::string::npos) << plan.error.message();
    }
  }
}

}  // namespace
}  // namespace sl::kit
