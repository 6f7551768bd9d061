/*
 * Checks how executables of three formats are identified and how the configuration region inside
 * one is read and replaced. Small builders write header fields, tables and region bytes into
 * zero-filled strings, so that a test can spoil one field or cut the bytes at a chosen place. The
 * Identify tests pass such strings to identify; the Region tests append regionBytes to them, call
 * readLauncher and, where that succeeds, hand its result to replaceText. Error messages are
 * compared in full, so rewording one means changing the tables here.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image/region_layout.h"

namespace sl::image {
namespace {

// Low byte first, so 0x8664 is stored as 64 86. The string must already reach past `at` + 1,
// because indexing does not lengthen it.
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
  // An unsigned char array has no terminating NUL, so its sizeof is exactly the marker's length.
  static constexpr unsigned char kMarker[] = {SL_REGION_MARKER_BYTES};
  // The zero fill pads the platform and version fields and the unused text space. Comparing with a
  // fresh region after a shorter text replaces a longer one therefore also shows that the old tail
  // was cleared.
  std::string r(region::kTextOffset + capacity, '\0');
  r.replace(0, sizeof kMarker, reinterpret_cast<const char*>(kMarker), sizeof kMarker);
  putU32(r, region::kLayoutVersionOffset, region::kLayoutVersion);
  putU32(r, region::kCapacityOffset, capacity);
  putU32(r, region::kLengthOffset, static_cast<std::uint32_t>(text.size()));
  r.replace(region::kPlatformOffset, platform.size(), platform);
  r.replace(region::kVersionOffset, 5, "0.1.0");
  // Relies on the text fitting: with more than `capacity` bytes the replacement would run past the
  // end and lengthen the string.
  r.replace(region::kTextOffset, text.size(), text);
  return r;
}

// Just the 64-byte header. The table offsets and counts stay zero, so it describes no contents
// that a size check could find lacking.
std::string elf(std::uint16_t machine) {
  std::string b(64, '\0');
  // The literal is split because a hex escape takes in as many hex digits as follow it, and the E
  // of ELF is one.
  b.replace(0, 4,
            "\x7f"
            "ELF");
  b[4] = 2;  // 64-bit
  b[5] = 1;  // little-endian
  putU16(b, 18, machine);
  return b;
}

std::string pe(std::uint16_t machine, std::uint32_t checksum = 0) {
  // 0x80 bytes up to the PE header, 24 for its signature and COFF header and 240 for the optional
  // header: 392 bytes, ending where a section table would start.
  std::string b(0x80 + 24 + 240, '\0');
  b.replace(0, 2, "MZ");
  putU32(b, 0x3c, 0x80);
  // The explicit length keeps the two NULs. A bare literal would end after "PE", and replacing
  // four bytes by two would shift the fields behind it.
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
  // The count and byte size have to agree with the commands appended above: 1 and 72 without a
  // signature, 2 and 88 with one.
  putU32(b, 16, signature ? 2 : 1);
  putU32(b, 20, static_cast<std::uint32_t>(commands.size()));
  b += commands;
  // The signature the command places, as zeros.
  if (signature) b.resize(4096 + 512, '\0');
  return b;
}

// An ELF file whose one segment and one section lie at `offset`, `size`
// bytes long, with the tables at the end of the file.
std::string elfWithContents(std::size_t offset, std::size_t size) {
  std::string b = elf(62);
  b.resize(offset + size, 'c');
  // With offset 1000 and size 3000 the contents end at 4000, so the program header lies at 4000,
  // the section headers at 4056, and the file ends at 4184.
  const std::size_t phoff = b.size();
  std::string ph(56, '\0');
  putU32(ph, 0, 1);  // PT_LOAD
  putU32(ph, 8, static_cast<std::uint32_t>(offset));
  putU32(ph, 32, static_cast<std::uint32_t>(size));
  const std::size_t shoff = phoff + ph.size();
  // Two entries, because section 0 is the reserved null section and stays zero. The fields below
  // go into the second, 64 bytes further on.
  std::string sh(2 * 64, '\0');
  putU32(sh, 64 + 4, 1);  // SHT_PROGBITS
  putU32(sh, 64 + 24, static_cast<std::uint32_t>(offset));
  putU32(sh, 64 + 32, static_cast<std::uint32_t>(size));
  b += ph + sh;
  putU32(b, 32, static_cast<std::uint32_t>(phoff));
  putU32(b, 40, static_cast<std::uint32_t>(shoff));
  // Entry size and count of both tables: one program header of 56 bytes, two section headers of
  // 64. elf() leaves these zero, which would describe empty tables.
  putU16(b, 54, 56);
  putU16(b, 56, 1);
  putU16(b, 58, 64);
  putU16(b, 60, 2);
  return b;
}

// A PE file with one section of `size` raw bytes at 0x400.
std::string peWithSection(std::uint32_t size) {
  std::string b = pe(0x8664);
  putU16(b, 0x80 + 6, 1);     // one section
  putU16(b, 0x80 + 20, 240);  // the optional header's size
  std::string section(40, '\0');
  section.replace(0, 5, ".text");
  putU32(section, 16, size);
  putU32(section, 20, 0x400);
  // The section table must follow the optional header directly. pe() ends at 0x80 + 24 + 240 =
  // 392, so appending puts it in the right place.
  b += section;
  b.resize(0x400 + size, 'c');
  return b;
}

// A Mach-O file with one segment of `size` bytes at 4096.
std::string machOWithSegment(std::uint64_t size) {
  std::string b = machO(0x0100000c, false);
  // The segment command starts after the 32-byte header and holds its file offset at 40 and file
  // size at 48. Only the low halves of these 64-bit fields are written, so `size` must fit in 32
  // bits.
  putU32(b, 32 + 40, 4096);
  putU32(b, 32 + 48, static_cast<std::uint32_t>(size));
  b.resize(4096 + size, 'c');
  return b;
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
  // The class byte now says 32-bit while the machine stays a supported one, so the class alone has
  // to cause the refusal.
  elf32[4] = 1;
  std::string badCommands = machO(0x0100000c, true);
  putU32(badCommands, 32 + 4, 1000);  // cmdsize beyond the commands
  std::string noPE = pe(0x8664);
  // Points the PE header far beyond the 392 bytes of the file, so the offset has to be checked
  // before anything is read through it.
  putU32(noPE, 0x3c, 0x7fffffff);
  // The ELF file cut to 20 bytes still holds the machine field at 18 but not the whole header. The
  // universal header needs its explicit length because it contains NULs.
  const std::pair<std::string, std::string> cases[] = {
      {"", "not an executable of a launcher platform (no ELF, PE or Mach-O header)"},
      {"#!/bin/sh\necho hi\n",
       "not an executable of a launcher platform (no ELF, PE or Mach-O header)"},
      {elf(40), "an ELF file for machine 40, which no launcher platform uses (x86-64 or aarch64)"},
      {elf32, "a 32-bit ELF file; launchers are 64-bit"},
      {elf(62).substr(0, 20), "a truncated ELF file"},
      {pe(0xaa64), "a PE file for machine 0xaa64, which no launcher platform uses (x86-64)"},
      {noPE, "an MZ file without a PE header"},
      {machO(12, false),
       "a Mach-O file for CPU type 12, which no launcher platform uses (x86-64 or arm64)"},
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

// A launcher cut short (a failed copy or download) is refused with the size
// its headers need and the size it has, and never taken for a launcher.
TEST(Identify, RefusesFilesCutShort) {
  const std::string elfFile = elfWithContents(1000, 3000);
  const std::string peFile = peWithSection(0x2000);
  const std::string machOFile = machOWithSegment(8192);
  const std::string signedMachO = machO(0x0100000c, true);
  // The uncut files must be accepted first; otherwise a refusal below could come from the builder
  // and not from the cut.
  for (const std::string* whole : {&elfFile, &peFile, &machOFile, &signedMachO}) {
    ASSERT_TRUE(identify(*whole).ok()) << identify(*whole).error.message();
  }
  // The first ELF case keeps 2789 of 4184 bytes and loses both tables, which start at 4000. The PE
  // case keeps 4331 of 9216, so its headers survive and only section data is lacking.
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {elfFile.substr(0, elfFile.size() * 2 / 3),
       "a truncated ELF file: its header tables need " + std::to_string(elfFile.size()) +
           " bytes, the file has " + std::to_string(elfFile.size() * 2 / 3) +
           " (it was cut short; copy or download it again)"},
      {[&] {
         // The tables intact, the contents they describe cut.
         std::string b = elfWithContents(1000, 3000);
         // Drops bytes 2000 to 3999, which moves the tables from 4000 to 2000 and leaves 2184
         // bytes. Without the two new offsets below, the tables would seem to lie past the end and
         // the message about header tables would come instead.
         b.erase(2000, 2000);
         putU32(b, 32, static_cast<std::uint32_t>(2000));
         putU32(b, 40, static_cast<std::uint32_t>(2000 + 56));
         return b;
       }(),
       "a truncated ELF file: its segments and sections need 4000 bytes, the file has " +
           std::to_string(elfFile.size() - 2000) +
           " (it was cut short; copy or download it again)"},
      {peFile.substr(0, peFile.size() * 47 / 100),
       "a truncated PE file: its sections need " + std::to_string(peFile.size()) +
           " bytes, the file has " + std::to_string(peFile.size() * 47 / 100) +
           " (it was cut short; copy or download it again)"},
      {machOFile.substr(0, 6000),
       "a truncated Mach-O file: its segments and code signature need " +
           std::to_string(machOFile.size()) +
           " bytes, the file has 6000 (it was cut short; copy or download it again)"},
      {signedMachO.substr(0, 4200),
       "a truncated Mach-O file: its segments and code signature need 4608 bytes, the file has "
       "4200 (it was cut short; copy or download it again)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(identify(c.bytes).error.message(), c.message);
  }
}

TEST(Region, ReadAndReplaceChangeOnlyTheRegion) {
  // The filler on both sides shows that bytes around the region survive. The region starts at 64 +
  // 100 = 164, an offset that no header mentions.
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
    // The launcher read once before the loop serves each replacement, which works because the
    // region keeps its place and capacity whatever the text's length.
    ASSERT_FALSE(replaceText(file, l.value, text));
    EXPECT_EQ(file, head + regionBytes("linux-amd64", text) + tail);
    EXPECT_EQ(findRegion(file).value.text, text);
  }
  // One byte too many is refused without touching the file, while a text of exactly the capacity
  // is accepted.
  const std::string before = file;
  EXPECT_EQ(replaceText(file, l.value, std::string(region::kCapacity + 1, 'A')).message(),
            "the configuration text is 16385 bytes; this launcher holds at most 16384");
  EXPECT_EQ(file, before);
  EXPECT_FALSE(replaceText(file, l.value, std::string(region::kCapacity, 'A')));
}

TEST(Region, RefusesMissingRepeatedDamagedAndMismatchedRegions) {
  // The stored length is one above the capacity, the smallest value that must be refused.
  std::string damaged = regionBytes("linux-amd64", "");
  putU32(damaged, region::kLengthOffset, region::kCapacity + 1);
  std::string layout2 = regionBytes("linux-amd64", "");
  putU32(layout2, region::kLayoutVersionOffset, 2);
  // The region cut to 1000 bytes still begins with its marker but cannot hold its 16384 bytes of
  // text space. In the last case both parts are valid alone and only the platform names disagree.
  const std::pair<std::string, std::string> cases[] = {
      {elf(62),
       "no configuration region: not a skill-launcher executable, or one built without "
       "the region"},
      {elf(62) + regionBytes("linux-amd64", "") + regionBytes("linux-amd64", ""),
       "2 configuration regions; a launcher has exactly one, so which to fill is not clear"},
      {elf(62) + regionBytes("linux-amd64", "").substr(0, 1000),
       "a truncated configuration region"},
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
    // Goes from the highest byte down to undo the little-endian order. The cast stops a negative
    // char from setting the upper bits.
    for (int i = 3; i >= 0; --i) got = got << 8 | static_cast<unsigned char>(file[checksumAt + i]);
    if (checksum == 0) {
      EXPECT_EQ(got, 0u);
      continue;
    }
    // The sum of every 16-bit word but the checksum's, folded, plus the size.
    std::uint64_t sum = 0;
    // If the size were odd, the last word would read file[file.size()], which std::string defines
    // as NUL, so the lacking byte would count as zero.
    for (std::size_t i = 0; i < file.size(); i += 2) {
      if (i == checksumAt || i == checksumAt + 2) continue;
      sum += static_cast<unsigned char>(file[i]) | static_cast<unsigned char>(file[i + 1]) << 8;
    }
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    // Folding adds the carries above 16 bits back in: 0x2fffe becomes 0xfffe + 2 = 0x10000, then
    // 1. The size is added after that, so the result can exceed 16 bits.
    EXPECT_EQ(got, sum + file.size());
  }
}

}  // namespace
}  // namespace sl::image
