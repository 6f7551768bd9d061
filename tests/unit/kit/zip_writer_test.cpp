/*
 * Packs a fixed set of members into memory and checks the result mainly by reading it back with
 * ZipReader. Most tests share write(): it feeds members() to a ZipWriter, calls finish() after the
 * last add(), and returns the bytes that MemoryOutput gathered. members() builds the same data at
 * every call, so a test can compare what it reads with a fresh call. The last test goes around
 * write() and gives the writer a callback source whose length or result is wrong.
 */
#include "kit/zip_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/zip_reader.h"

namespace sl::kit {
namespace {

// The archive in memory, as a file would hold it.
class MemoryOutput : public ZipOutput {
 public:
  Error write(std::string_view bytes) override {
    bytes_ += bytes;
    return {};
  }
  Error writeAt(std::uint64_t offset, std::string_view bytes) override {
    // A patch has to lie inside what was already written; replacing a range with as many bytes
    // then leaves the length unchanged.
    EXPECT_LE(offset + bytes.size(), bytes_.size());
    bytes_.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    return {};
  }
  std::string bytes_;
};

struct Member {
  std::string name;
  std::string data;
  std::uint32_t mode;
};

// The order matters: tests pick members by index, 0 for the empty one, 2 for the noise and 3 for
// the repeated line.
std::vector<Member> members() {
  // The fixed seed gives the same noise at every call, which the read-back and same-bytes tests
  // rely on.
  std::mt19937 rng(19);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(rng() & 0xff);
  // Ends at 13,044 lines of 23 bytes, 300,012 bytes in all.
  std::string repeat;
  while (repeat.size() < 300000) repeat += "a line that comes back\n";
  return {
      {"empty", "", 0644},        {"bin/run", "#!/bin/sh\necho run\n", 0755},
      {"noise.bin", noise, 0644}, {"repeat.txt", repeat, 0644},
      {"short", "ab", 0644},
  };
}

Result<std::string> write(const ZipLimits& limits) {
  MemoryOutput out;
  ZipWriter zip(out, limits);
  for (const Member& m : members()) {
    if (Error e = zip.add(m.name, m.data, m.mode)) return {{}, e};
  }
  if (Error e = zip.finish()) return {{}, e};
  // Bytes overwritten through writeAt must not count twice in size().
  EXPECT_EQ(zip.size(), out.bytes_.size());
  return {out.bytes_, {}};
}

// Reads a little-endian number, highest byte first: 78 56 34 12 gives 0x12345678. The caller makes
// sure that four bytes follow at.
std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Whatever the limits, the archive reads back to what went in; lowered
// limits reach every ZIP64 form (sizes, offsets, counts, the end record)
// and the streamed member whose header is completed afterwards.
TEST(KitZipWriter, ReadsBackUnderEveryLimit) {
  struct Case {
    const char* what;
    ZipLimits limits;
    bool zip64End;
  };
  // A last limit of 4096 makes the two large members streamed, while 16 MiB is above every member.
  // With 1000 as the first limit, "short" takes the ZIP64 form by its offset although it holds two
  // bytes. Five members exceed the count limit of 3.
  const Case cases[] = {
      {"classic", {}, false},
      {"streamed members", {0xffffffffu, 0xffff, 4096}, false},
      {"ZIP64 sizes and offsets", {1000, 0xffff, 16u << 20}, true},
      {"ZIP64 and streamed", {1000, 0xffff, 4096}, true},
      {"many members", {0xffffffffu, 3, 16u << 20}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<std::string> archive = write(c.limits);
    ASSERT_FALSE(archive.error) << archive.error.message();
    // PK\6\6 opens the ZIP64 end of central directory record. The explicit length makes the string
    // exactly those four bytes.
    EXPECT_EQ(archive.value.find(std::string("PK\6\6", 4)) != std::string::npos, c.zip64End);
    Result<ZipReader> zip = ZipReader::fromBytes(archive.value, "x.zip");
    ASSERT_FALSE(zip.error) << zip.error.message();
    const std::vector<Member> want = members();
    ASSERT_EQ(zip.value.entries().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const ZipEntry& e = zip.value.entries()[i];
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(e.name, want[i].name);
      // 0100000 is the regular-file type, so bin/run reads back as 0100755.
      EXPECT_EQ(e.unixMode(), 0100000 | want[i].mode);
      EXPECT_EQ(e.flags, 0x0800);  // UTF-8 names, no data descriptor
      Result<std::string> data = zip.value.read(e, 1 << 20);
      ASSERT_FALSE(data.error) << data.error.message();
      // Not EXPECT_EQ, which would print up to 300,012 bytes when it fails.
      EXPECT_TRUE(data.value == want[i].data);
      const bool zip64 = e.size >= c.limits.zip64From || e.localHeaderOffset >= c.limits.zip64From;
      // The high byte 3 stands for Unix and the low byte is the format version times ten: 4.5 for
      // ZIP64, otherwise 2.0. A ZIP64 end record alone does not raise a member's version, as the
      // "many members" case shows.
      EXPECT_EQ(e.versionMadeBy, (3 << 8) | (zip64 ? 45 : 20));
    }
  }
}

TEST(KitZipWriter, StoresWhatDeflateDoesNotShrink) {
  Result<std::string> archive = write({});
  ASSERT_FALSE(archive.error);
  Result<ZipReader> zip = ZipReader::fromBytes(archive.value, "x.zip");
  ASSERT_FALSE(zip.error);
  const auto& e = zip.value.entries();
  EXPECT_EQ(e[0].method, 0);  // empty
  EXPECT_EQ(e[2].method, 0);  // noise
  EXPECT_EQ(e[2].compressedSize, e[2].size);
  EXPECT_EQ(e[3].method, 8);
  EXPECT_LT(e[3].compressedSize, 1000u);
  // Streamed, noise stays deflated: its header went out before its size
  // was known.
  Result<std::string> streamed = write({0xffffffffu, 0xffff, 4096});
  Result<ZipReader> z2 = ZipReader::fromBytes(streamed.value, "y.zip");
  ASSERT_FALSE(z2.error);
  EXPECT_EQ(z2.value.entries()[2].method, 8);
  // The local header was completed: its CRC-32 and deflated size are the
  // directory's.
  const ZipEntry& noise = z2.value.entries()[2];
  // In a local header the CRC-32 starts at byte 14 and the compressed size at byte 18.
  EXPECT_EQ(get32(streamed.value, noise.localHeaderOffset + 14), noise.crc32);
  EXPECT_EQ(get32(streamed.value, noise.localHeaderOffset + 18), noise.compressedSize);
}

TEST(KitZipWriter, SameInputSameBytes) {
  EXPECT_EQ(write({}).value, write({}).value);
}

TEST(KitZipWriter, AFileThatChangesWhilePackedIsAnError) {
  struct Case {
    std::uint64_t declared;
    std::string given;
  };
  // Both sources give six bytes. Against a declared 5 the writer can notice only by asking for
  // more than it was promised; against 7 it meets the end early.
  for (const Case& c : {Case{5, "grown!"}, Case{7, "shrunk"}}) {
    MemoryOutput out;
    ZipWriter zip(out);
    std::size_t at = 0;
    Error e = zip.add("f", c.declared, 0644, [&](char* buffer, std::size_t count) {
      // Once all is given n is 0, which tells the writer that the source has ended.
      const std::size_t n = std::min(count, c.given.size() - at);
      c.given.copy(buffer, n, at);
      at += n;
      return Result<std::size_t>{n, {}};
    });
    EXPECT_EQ(e.message(), "f changed while it was packed");
  }
  // A read error comes back as it is.
  MemoryOutput out;
  ZipWriter zip(out);
  Error e = zip.add("x", 10, 0644, [](char*, std::size_t) {
    return Result<std::size_t>{0, Error::make("read x: Input/output error")};
  });
  EXPECT_EQ(e.message(), "read x: Input/output error");
}

}  // namespace
}  // namespace sl::kit
