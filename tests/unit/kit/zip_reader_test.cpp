#include "kit/zip_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <filesystem>

#include "common/hex.h"
#include "common/temp_dir.h"
#include "platform/write/file_write.h"
#include "support/digest.h"

namespace sl::kit {
namespace {

#include "kit/zip_samples.inc"

std::string sha256Hex(std::string_view bytes) {
  return test::hex(sha256(bytes));
}

const ZipSample& sample(std::string_view label) {
  for (const ZipSample& s : kZipSamples) {
    if (label == s.label) return s;
  }
  ADD_FAILURE() << "no sample " << label;
  return kZipSamples[0];
}

// Each of Python's archives lists what was put in, and every entry reads
// back to the bytes that were put in: stored and deflated, empty, larger
// than one piece, incompressible, with ZIP64 fields, with data descriptors.
TEST(KitZipReader, ReadsPythonsArchives) {
  for (const char* label : {"plain", "zip64", "data_descriptors"}) {
    SCOPED_TRACE(label);
    Result<ZipReader> zip = ZipReader::fromBytes(std::string(sample(label).bytes), label);
    ASSERT_FALSE(zip.error) << zip.error.message();
    const auto& entries = zip.value.entries();
    ASSERT_EQ(entries.size(), std::size(kZipSampleEntries));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const ZipSampleEntry& want = kZipSampleEntries[i];
      const ZipEntry& got = entries[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.size, want.size);
      EXPECT_EQ(got.unixMode(), want.mode);
      EXPECT_EQ(got.isLink(), want.link);
      EXPECT_EQ(got.isDirectory(), want.directory);
      Result<std::string> bytes = zip.value.read(got, 1 << 20);
      ASSERT_FALSE(bytes.error) << bytes.error.message();
      EXPECT_EQ(sha256Hex(bytes.value), want.sha256);
    }
  }
}

TEST(KitZipReader, StreamsInBoundedPieces) {
  Result<ZipReader> zip = ZipReader::fromBytes(std::string(sample("plain").bytes), "plain");
  ASSERT_FALSE(zip.error);
  const ZipEntry& repeat = zip.value.entries()[5];
  ASSERT_EQ(repeat.name, "repeat.txt");
  std::size_t pieces = 0;
  std::uint64_t total = 0;
  Error e = zip.value.extract(repeat, [&](std::string_view piece) {
    EXPECT_LE(piece.size(), 64u * 1024);
    ++pieces;
    total += piece.size();
    return Error();
  });
  EXPECT_FALSE(e) << e.message();
  EXPECT_EQ(total, repeat.size);
  EXPECT_GT(pieces, 1u);
  // The sink's error ends the reading and comes back as it is.
  e = zip.value.extract(repeat, [](std::string_view) { return Error::make("disk full"); });
  EXPECT_EQ(e.message(), "disk full");
}

TEST(KitZipReader, FindsTheEndRecordPastACommentThatLooksLikeOne) {
  Result<ZipReader> zip = ZipReader::fromBytes(std::string(sample("comment").bytes), "c.zip");
  ASSERT_FALSE(zip.error) << zip.error.message();
  ASSERT_EQ(zip.value.entries().size(), 1u);
  Result<std::string> a = zip.value.read(zip.value.entries()[0], 100);
  EXPECT_EQ(a.value, "a\n");
  EXPECT_FALSE(a.error);
}

// The same reading from a file, through the platform's file reading.
TEST(KitZipReader, ReadsAnArchiveFile) {
  const std::string dir = test::makeTempDirectory("sl-zip-reader");
  const std::string path = dir + "/" + "plain.zip";
  ASSERT_FALSE(fs::replaceFile(path, sample("plain").bytes, 0644));
  {
    Result<ZipReader> zip = ZipReader::open(path);
    ASSERT_FALSE(zip.error) << zip.error.message();
    ASSERT_EQ(zip.value.entries().size(), std::size(kZipSampleEntries));
    Result<std::string> bytes = zip.value.read(zip.value.entries()[5], 1 << 20);
    ASSERT_FALSE(bytes.error) << bytes.error.message();
    EXPECT_EQ(sha256Hex(bytes.value), kZipSampleEntries[5].sha256);
  }
  Result<ZipReader> missing = ZipReader::open(dir + "/none.zip");
  EXPECT_TRUE(missing.error.is(ErrorKind::kNotFound)) << missing.error.message();
  std::filesystem::remove_all(std::filesystem::path(dir));
}

// Damage is an error with a message, never a crash or wrong bytes.
TEST(KitZipReader, RefusesDamage) {
  const std::string plain(sample("plain").bytes);
  const std::size_t directory = plain.rfind(std::string("PK\1\2", 4));  // the last entry's header
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "x.zip: not a ZIP archive (too short)"},
      {"no end record", std::string(100, 'x'),
       "x.zip: not a ZIP archive (no end of central directory record)"},
      {"cut short", plain.substr(0, directory + 10),
       "x.zip: not a ZIP archive (no end of central directory record)"},
      {"directory beyond the end",
       plain.substr(0, plain.size() - 6) + std::string("\xff\xff\xff\x7f\0\0", 6),
       "x.zip: damaged central directory (it lies outside the archive)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<ZipReader> zip = ZipReader::fromBytes(c.bytes, "x.zip");
    EXPECT_EQ(zip.error.message(), c.message);
  }

  // A flipped bit in deflated data, or in a stored entry, or a wrong CRC.
  Result<ZipReader> zip = ZipReader::fromBytes(plain, "x.zip");
  ASSERT_FALSE(zip.error);
  for (std::size_t i : {std::size_t{3}, std::size_t{5}, std::size_t{6}}) {
    const ZipEntry& entry = zip.value.entries()[i];
    std::string damaged = plain;
    const std::size_t data = entry.localHeaderOffset + 30 + entry.name.size();
    damaged[data + entry.compressedSize / 2] ^= 0x01;
    Result<ZipReader> bad = ZipReader::fromBytes(damaged, "x.zip");
    ASSERT_FALSE(bad.error);
    Result<std::string> bytes = bad.value.read(bad.value.entries()[i], 1 << 20);
    EXPECT_EQ(bytes.error.message(), "x.zip: member '" + entry.name +
                                         "': damaged (its bytes are not what the archive records)");
  }
  ZipEntry wrongCrc = zip.value.entries()[1];
  wrongCrc.crc32 ^= 1;
  EXPECT_EQ(zip.value.read(wrongCrc, 100).error.message(),
            "x.zip: member 'hello.txt': damaged (its bytes are not what the archive records)");
  ZipEntry larger = zip.value.entries()[5];
  larger.size -= 1;  // more bytes come out than recorded: stopped there
  EXPECT_EQ(zip.value.read(larger, 1 << 20).error.message(),
            "x.zip: member 'repeat.txt': damaged (its bytes are not what the archive records)");
  EXPECT_EQ(zip.value.read(zip.value.entries()[5], 1000).error.message(),
            "x.zip: member 'repeat.txt': 248000 bytes, more than 1000");
  ZipEntry method = zip.value.entries()[1];
  method.method = 12;
  EXPECT_EQ(
      zip.value.read(method, 100).error.message(),
      "x.zip: member 'hello.txt': compression method 12 is not read (only stored and deflated)");
}

// The layout check reads every local header before anything is extracted:
// the archives of common tools pass and read the same after it; an entry
// whose bytes run into the central directory, or whose local header names
// it otherwise, is refused by name.
TEST(KitZipReader, VerifiesTheLayoutOfEveryEntry) {
  for (const char* label : {"plain", "zip64", "data_descriptors"}) {
    SCOPED_TRACE(label);
    Result<ZipReader> zip = ZipReader::fromBytes(std::string(sample(label).bytes), label);
    ASSERT_FALSE(zip.error);
    ASSERT_FALSE(zip.value.verifyLayout());
    for (const ZipEntry& entry : zip.value.entries()) {
      EXPECT_GE(entry.dataOffset, entry.localHeaderOffset + 30 + entry.name.size());
      EXPECT_FALSE(zip.value.read(entry, 1 << 20).error) << entry.name;
    }
  }
  const std::string plain(sample("plain").bytes);
  const std::size_t directory = plain.find(std::string("PK\1\2", 4));
  Result<ZipReader> zip = ZipReader::fromBytes(plain, "x.zip");
  ASSERT_FALSE(zip.error);
  const ZipEntry& last = zip.value.entries().back();
  {
    // The last entry's compressed size reaches into the central directory.
    std::string bytes = plain;
    const std::size_t header = plain.rfind(std::string("PK\1\2", 4));
    const std::uint32_t size = static_cast<std::uint32_t>(last.compressedSize + 8);
    for (int i = 0; i < 4; ++i) bytes[header + 20 + i] = static_cast<char>(size >> (8 * i));
    Result<ZipReader> bad = ZipReader::fromBytes(bytes, "x.zip");
    ASSERT_FALSE(bad.error);
    EXPECT_EQ(bad.value.verifyLayout().message(),
              "x.zip: member '" + last.name + "': its bytes overlap the central directory");
  }
  {
    // Its local header names another file, of the same length.
    std::string bytes = plain;
    bytes[last.localHeaderOffset + 30] ^= 0x20;
    ASSERT_LT(last.localHeaderOffset, directory);
    Result<ZipReader> bad = ZipReader::fromBytes(bytes, "x.zip");
    ASSERT_FALSE(bad.error);
    std::string other = last.name;
    other[0] ^= 0x20;
    EXPECT_EQ(bad.value.verifyLayout().message(), "x.zip: member '" + last.name +
                                                      "': its local header names it '" + other +
                                                      "' (the two names of a member must agree)");
  }
}

}  // namespace
}  // namespace sl::kit
