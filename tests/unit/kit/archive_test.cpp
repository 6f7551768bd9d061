// Writing an archive stops at an interrupt as at any failure: the
// temporary file goes, the target is as it was.
#include <gtest/gtest.h>

// POSIX only: the Windows Watch notes console events, which a test can't
// send to itself alone.
#if !defined(_WIN32)

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "kit/archive.h"
#include "kit/pack.h"
#include "kit/progress.h"

namespace sl::kit {
namespace {

namespace stdfs = std::filesystem;

TEST(KitArchive, AnInterruptLeavesNoTemporaryFileAndNoArchive) {
  const stdfs::path dir = test::makeTempDirectory("sl-archive-");
  const stdfs::path tree = dir / "tree";
  stdfs::create_directories(tree);
  std::ofstream(tree / "a.txt") << "a";
  std::ofstream(tree / "b.txt") << "b";
  std::ofstream(dir / "out.zip") << "the archive before";
  std::vector<ArchiveMember> members = {{"a.txt", 1, 0644, false, {}},
                                        {"b.txt", 1, 0644, false, {}}};
  {
    LongWork work(kPackCommand, "writing out.zip");
    // The interrupt comes while the work runs: the Watch notes it, and the
    // first step stops the writing.
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(work.interrupted());
    Result<std::uint64_t> written =
        writeArchive((dir / "out.zip").string(), tree.string(), members, &work);
    EXPECT_TRUE(written.error);
    EXPECT_NE(written.error.message().find("interrupted (SIGINT)"), std::string::npos)
        << written.error.message();
  }
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.zip", "tree"}));
  std::ifstream before(dir / "out.zip");
  std::string text((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "the archive before");
  stdfs::remove_all(dir);
}

TEST(KitProgress, LineGivesFilesSizeAndRate) {
  EXPECT_EQ(progressLine("writing r.zip", 1000, 1, 0.5), "writing r.zip: 1 file, 1,000 bytes");
  EXPECT_EQ(progressLine("writing r.zip", 300u << 20, 1200, 2.0),
            "writing r.zip: 1,200 files, 300.0 MiB, 150.0 MiB/s");
}

}  // namespace
}  // namespace sl::kit

#endif
