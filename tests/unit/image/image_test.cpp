#include "image/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image/region_layout.h"

namespace sl::image {
namespace {

void putU16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>(v >> 8);
}

void putU32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A region as the build writes it.
std::string regionBytes(std::string_view platform, std::string_view text,
                        std::uint32_t capacity = region::kCapacity) {
  static constexpr unsigned char kMarker[] = {SL_REGION_MARKER_BYTES};
  std::string r(region::kTextOffset + capacity, '\0');
  r.replace(0, sizeof kMarker, reinterpret_cast<const char*>(kMarker), sizeof kMarker);
  putU32(r, region::kLayoutVersionOffset, region::kLayoutVersion);
  putU32(r, region::kCapacityOffset, capacity);
  putU32(r, region::kLengthOffset, static_cast<std::uint32_t>(text.size()));
  r.replace(region::kPlatformOffset, platform.size(), platform);
  r.replace(region::kVersionOffset, 5, "0.1.0");
  r.replace(region::kTextOffset, text.size(), text);
  return r;
}

std::string elf(std::uint16_t machine) {
  std::string b(64, '\0');
  b.replace(0, 4, "\x7f" "ELF");
  b[4] = 2;  // 64-bit
  b[5] = 1;  // little-endian
  putU16(b, 18, machine);
  return b;
}

std::string pe(std::uint16_t machine, std::uint32_t checksum = 0) {
  std::string b(0x80 + 24 + 240, '\0');
  b.replace(0, 2, "MZ");
  putU32(b, 0x3c, 0x80);
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  putU16(b, 0x80 + 4, machine);
  putU16(b, 0x80 + 24, 0x20b);
  putU32(b, 0x80 + 24 + 64, checksum);
  return b;
}

std::string machO(std::uint32_t cpu, bool signature) {
  std::string b(32, '\0');
  putU32(b, 0, 0xfeedfacf);
  putU32(b, 4, cpu);
  std::string commands;
  std::string segment(72, '\0');  // an LC_SEGMENT_64 stand-in
  putU32(segment, 0, 0x19);
  putU32(segment, 4, 72);
  commands += segment;
  if (signature) {
    std::string sig(16, '\0');
    putU32(sig, 0, 0x1d);
    putU32(sig, 4, 16);
    putU32(sig, 8, 4096);
    putU32(sig, 12, 512);
    commands += sig;
  }
  putU32(b, 16, signature ? 2 : 1);
  putU32(b, 20, static_cast<std::uint32_t>(commands.size()));
  return b + commands;
}

TEST(Identify, LauncherPlatformsFromTheirHeaders) {
  struct Case {
    std::string bytes;
    Format format;
    std::string_view architecture, platform;
  };
  const Case cases[] = {
      {elf(62), Format::kELF, "x86-64", "linux-amd64"},
      {elf(183), Format::kELF, "arm64", "linux-arm64"},
      {pe(0x8664), Format::kPE, "x86-64", "windows-amd64"},
      {machO(0x01000007, false), Format::kMachO, "x86-64", "darwin-amd64"},
      {machO(0x0100000c, true), Format::kMachO, "arm64", "darwin-arm64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    Result<Executable> e = identify(c.bytes);
    ASSERT_TRUE(e.ok()) << e.error.message();
    EXPECT_EQ(e.value.format, c.format);
    EXPECT_EQ(e.value.architecture, c.architecture);
    EXPECT_EQ(e.value.platform, c.platform);
  }
  Result<Executable> signedMachO = identify(machO(0x0100000c, true));
  EXPECT_TRUE(signedMachO.value.codeSignature);
  EXPECT_EQ(signedMachO.value.codeSignatureOffset, 4096u);
  EXPECT_FALSE(identify(machO(0x0100000c, false)).value.codeSignature);
}

TEST(Identify, RefusesOtherFiles) {
  std::string elf32 = elf(62);
  elf32[4] = 1;
  std::string badCommands = machO(0x0100000c, true);
  putU32(badCommands, 32 + 4, 1000);  // cmdsize beyond the commands
  std::string noPE = pe(0x8664);
  putU32(noPE, 0x3c, 0x7fffffff);
  const std::pair<std::string, std::string> cases[] = {
      {"", "not an executable of a launcher platform (no ELF, PE or Mach-O header)"},
      {"#!/bin/sh\necho hi\n", "not an executable of a launcher platform (no ELF, PE or Mach-O header)"},
      {elf(40), "an ELF file for machine 40, which no launcher platform uses (x86-64 or aarch64)"},
      {elf32, "a 32-bit ELF file; launchers are 64-bit"},
      {elf(62).substr(0, 20), "a truncated ELF file"},
      {pe(0xaa64), "a PE file for machine 0xaa64, which no launcher platform uses (x86-64)"},
      {noPE, "an MZ file without a PE header"},
      {machO(12, false), "a Mach-O file for CPU type 12, which no launcher platform uses (x86-64 or arm64)"},
      {std::string("\xca\xfe\xba\xbe\0\0\0\x02", 8),
       "a universal (fat) Mach-O file; stamp each single-architecture launcher and join them "
       "afterwards"},
      {badCommands, "a Mach-O file with a malformed load command"},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(identify(bytes).error.message(), message);
  }
}

TEST(Region, ReadAndReplaceChangeOnlyTheRegion) {
  const std::string head = elf(62) + std::string(100, 'x');
  const std::string tail(300, 'y');
  std::string file = head + regionBytes("linux-amd64", "b2xk") + tail;
  Result<Launcher> l = readLauncher(file);
  ASSERT_TRUE(l.ok()) << l.error.message();
  EXPECT_EQ(l.value.region.offset, head.size());
  EXPECT_EQ(l.value.region.text, "b2xk");
  EXPECT_EQ(l.value.region.platform, "linux-amd64");
  EXPECT_EQ(l.value.region.projectVersion, "0.1.0");
  EXPECT_EQ(l.value.region.capacity, region::kCapacity);

  // Longer, then shorter: the result is what the build writes for the text.
  for (std::string text : {std::string(5000, 'A'), std::string("c2hvcnQ="), std::string()}) {
    ASSERT_FALSE(replaceText(file, l.value, text));
    EXPECT_EQ(file, head + regionBytes("linux-amd64", text) + tail);
    EXPECT_EQ(findRegion(file).value.text, text);
  }
  const std::string before = file;
  EXPECT_EQ(replaceText(file, l.value, std::string(region::kCapacity + 1, 'A')).message(),
            "the configuration text is 16385 bytes; this launcher holds at most 16384");
  EXPECT_EQ(file, before);
  EXPECT_FALSE(replaceText(file, l.value, std::string(region::kCapacity, 'A')));
}

TEST(Region, RefusesMissingRepeatedDamagedAndMismatchedRegions) {
  std::string damaged = regionBytes("linux-amd64", "");
  putU32(damaged, region::kLengthOffset, region::kCapacity + 1);
  std::string layout2 = regionBytes("linux-amd64", "");
  putU32(layout2, region::kLayoutVersionOffset, 2);
  const std::pair<std::string, std::string> cases[] = {
      {elf(62), "no configuration region: not a skill-launcher executable, or one built without "
                "the region"},
      {elf(62) + regionBytes("linux-amd64", "") + regionBytes("linux-amd64", ""),
       "2 configuration regions; a launcher has exactly one, so which to fill is not clear"},
      {elf(62) + regionBytes("linux-amd64", "").substr(0, 1000), "a truncated configuration region"},
      {elf(62) + damaged,
       "a damaged configuration region: its text length 16385 exceeds its capacity 16384"},
      {elf(62) + layout2,
       "a configuration region of layout 2, which this kit does not know (it knows layout 1)"},
      {elf(183) + regionBytes("linux-amd64", ""),
       "the configuration region names the platform \"linux-amd64\" but the file is a ELF arm64 "
       "executable (linux-arm64)"},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(readLauncher(bytes).error.message(), message);
  }
}

TEST(Region, PEChecksumIsKeptRight) {
  // A checksum of 0 means none and stays 0; any other is recomputed.
  const std::size_t checksumAt = 0x80 + 24 + 64;
  for (std::uint32_t checksum : {0u, 0x1234u}) {
    std::string file = pe(0x8664, checksum) + regionBytes("windows-amd64", "");
    Result<Launcher> l = readLauncher(file);
    ASSERT_TRUE(l.ok()) << l.error.message();
    ASSERT_FALSE(replaceText(file, l.value, "e30="));
    std::uint32_t got = 0;
    for (int i = 3; i >= 0; --i) got = got << 8 | static_cast<unsigned char>(file[checksumAt + i]);
    if (checksum == 0) {
      EXPECT_EQ(got, 0u);
      continue;
    }
    // The sum of every 16-bit word but the checksum's, folded, plus the size.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < file.size(); i += 2) {
      if (i == checksumAt || i == checksumAt + 2) continue;
      sum += static_cast<unsigned char>(file[i]) | static_cast<unsigned char>(file[i + 1]) << 8;
    }
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    EXPECT_EQ(got, sum + file.size());
  }
}

}  // namespace
}  // namespace sl::image
