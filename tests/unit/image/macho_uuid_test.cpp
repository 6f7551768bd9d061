#include "image/macho_uuid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/hex.h"

namespace sl::image {
namespace {

void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void put64(std::string& b, std::size_t at, std::uint64_t v) {
  put32(b, at, static_cast<std::uint32_t>(v));
  put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

constexpr std::size_t kUuidField = 32 + 72 + 8;

// A thin arm64 Mach-O file of `size` bytes: __LINKEDIT from the end of the
// load commands to the end of the file, an LC_UUID holding 0x11 bytes, and,
// when `signatureOffset` is not 0, an LC_CODE_SIGNATURE from there to the
// end. The rest is a fixed pattern.
std::string machOOfSize(std::size_t size, std::uint32_t signatureOffset = 0) {
  std::string b(size, '\0');
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<char>(i * 7 % 251);
  const std::uint32_t commandsSize = 72 + 24 + (signatureOffset ? 16 : 0);
  put32(b, 0, 0xfeedfacf);
  put32(b, 4, 0x0100000c);
  put32(b, 8, 0);
  put32(b, 12, 2);
  put32(b, 16, signatureOffset ? 3 : 2);
  put32(b, 20, commandsSize);
  put32(b, 24, 0);
  put32(b, 28, 0);
  put32(b, 32, 0x19);
  put32(b, 36, 72);
  b.replace(40, 16, std::string("__LINKEDIT\0\0\0\0\0\0", 16));
  put64(b, 56, 0x100000000);
  put64(b, 64, 0x4000);
  put64(b, 72, 32 + commandsSize);
  put64(b, 80, size - 32 - commandsSize);
  for (std::size_t i = 88; i < 104; ++i) b[i] = '\0';
  put32(b, 104, 0x1b);
  put32(b, 108, 24);
  b.replace(kUuidField, 16, std::string(16, '\x11'));
  if (signatureOffset) {
    put32(b, 128, 0x1d);
    put32(b, 132, 16);
    put32(b, 136, signatureOffset);
    put32(b, 140, static_cast<std::uint32_t>(size - signatureOffset));
  }
  return b;
}

using test::hex;

// Values from an independent script of the same recipe (the one checked
// against the linker's own output): MD5 of each size/16-byte chunk of the
// file up to the signature, or to the end of __LINKEDIT, with the UUID
// zeroed; MD5 of those digests; version 3 and variant bits.
TEST(LinkerUuid, KnownValues) {
  struct Case {
    std::string file;
    const char* uuid;
  } table[] = {
      {machOOfSize(5003), "48632ecb445b333993130c5ccf318dac"},
      {machOOfSize(5003, 4001), "8d78a004ec4138cc9a8bac64b670ae8d"},
      {machOOfSize(160), "a15c99320bb530319e6aed0dd97f48e3"},  // 10-byte chunks
  };
  for (const Case& c : table) {
    Result<Md5Digest> uuid = linkerUuid(c.file);
    ASSERT_TRUE(uuid.ok()) << uuid.error.message();
    EXPECT_EQ(hex(uuid.value), c.uuid) << c.file.size();
  }
}

TEST(LinkerUuid, RenewedUuidIsRecognised) {
  std::string file = machOOfSize(5003, 4001);
  EXPECT_FALSE(hasLinkerUuid(file));
  ASSERT_FALSE(renewLinkerUuid(file));
  EXPECT_TRUE(hasLinkerUuid(file));
  EXPECT_EQ(file.substr(kUuidField, 16),
            std::string(reinterpret_cast<const char*>(linkerUuid(file).value.data()), 16));
  // The UUID's own bytes don't count; every other byte before the signature
  // does, and the signature's bytes don't.
  std::string changed = file;
  changed[kUuidField + 3] ^= 0x40;
  EXPECT_EQ(hex(linkerUuid(changed).value), hex(linkerUuid(file).value));
  for (std::size_t at : {std::size_t{0}, std::size_t{200}, std::size_t{4000}}) {
    changed = file;
    changed[at] ^= 0x01;
    EXPECT_FALSE(hasLinkerUuid(changed)) << at;
  }
  changed = file;
  changed[4001] ^= 0x01;
  changed[5002] ^= 0x01;
  EXPECT_TRUE(hasLinkerUuid(changed));
  // Another chunk count (another number of linker threads) is another UUID.
  EXPECT_NE(hex(linkerUuid(file, 32).value), hex(linkerUuid(file).value));
}

TEST(LinkerUuid, FilesWithoutOneAreRefusedUnchanged) {
  std::string noUuid = machOOfSize(5003);
  put32(noUuid, 104, 0x1c);  // the UUID command turned into another one
  std::string linkeditPastEnd = machOOfSize(5003);
  put64(linkeditPastEnd, 80, 5003);
  std::string signaturePastEnd = machOOfSize(5003, 4001);
  put32(signaturePastEnd, 136, 5004);
  std::string tiny = machOOfSize(5003, 4001);
  put32(tiny, 136, 10);  // fewer bytes before the signature than chunks
  std::string noLinkedit = machOOfSize(5003);
  noLinkedit[42] = 'X';
  const struct {
    std::string file;
    const char* message;
  } table[] = {
      {std::string(100, 'x'), "not a 64-bit little-endian Mach-O file"},
      {noUuid, "a Mach-O file without LC_UUID"},
      {noLinkedit, "a Mach-O file without __LINKEDIT"},
      {linkeditPastEnd, "a Mach-O file whose __LINKEDIT reaches past its end"},
      {signaturePastEnd, "a Mach-O file whose code signature lies past its end"},
      {tiny, "a Mach-O file too small to hold its own UUID"},
  };
  for (const auto& c : table) {
    std::string bytes = c.file;
    EXPECT_FALSE(hasLinkerUuid(bytes)) << c.message;
    Error e = renewLinkerUuid(bytes);
    EXPECT_EQ(e.message(), c.message);
    EXPECT_EQ(bytes, c.file) << c.message;
  }
}

}  // namespace
}  // namespace sl::image
