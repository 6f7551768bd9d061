/*
 * Recognises 64-bit ELF, PE and Mach-O executables, locates the configuration region embedded in
 * one, and overwrites its text in place. readLauncher runs identify and then findRegion over the
 * same bytes, stops at the first error and requires both to agree on the platform. replaceText
 * then needs the Launcher obtained from those bytes, because it writes at the recorded offset and
 * capacity without searching again. The integer readers do no bounds checks, so the size tests
 * ahead of them must stay ahead. Extent collects how far the headers say the file reaches, which
 * lets a shortened file be refused with both sizes.
 */
#include "image/image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image/bytes.h"
#include "image/macho_commands.h"
#include "image/region_layout.h"

namespace sl::image {

namespace {

// The marker is kept inverted and turned back when searched for, so that
// the kit's own executable never holds it and is not taken for a launcher.
constexpr std::array<unsigned char, region::kMarkerSize> invertedMarker() {
  constexpr unsigned char marker[region::kMarkerSize] = {SL_REGION_MARKER_BYTES};
  std::array<unsigned char, region::kMarkerSize> inverted{};
  for (std::size_t i = 0; i < inverted.size(); ++i) {
    inverted[i] = static_cast<unsigned char>(~marker[i]);
  }
  return inverted;
}
// As a constexpr value this is computed at compile time, so the search code needs only the
// inverted bytes at run time.
constexpr std::array<unsigned char, region::kMarkerSize> kInvertedMarker = invertedMarker();

// Inverts each stored byte again at run time. "~" works on a promoted int, so the inner cast keeps
// just the low byte: 0xA5 becomes 0xFFFFFF5A and then 0x5A.
std::string regionMarker() {
  std::string marker(region::kMarkerSize, '\0');
  for (std::size_t i = 0; i < marker.size(); ++i) {
    marker[i] = static_cast<char>(static_cast<unsigned char>(~kInvertedMarker[i]));
  }
  return marker;
}

// Reads the low byte first: the bytes 3E 00 give 62. The caller must have checked that offset + 2
// lies within the bytes.
std::uint16_t u16(std::string_view bytes, std::size_t offset) {
  const unsigned char* p = at(bytes, offset);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t u32(std::string_view bytes, std::size_t offset) {
  return region::readU32(at(bytes, offset));
}

Error refuse(std::string message) {
  return Error::make(std::move(message));
}

// The low half comes first, so eight bytes from `offset` must be present. The high half is widened
// before the shift, as shifting a 32-bit value by 32 would be undefined.
std::uint64_t u64(std::string_view bytes, std::size_t offset) {
  return std::uint64_t{u32(bytes, offset)} | std::uint64_t{u32(bytes, offset + 4)} << 32;
}

// The bytes a file needs for what its headers place in it: the largest end
// of the ranges added. Sums that overflow count as needing every byte there
// is.
class Extent {
 public:
  void add(std::uint64_t offset, std::uint64_t size) {
    // Unsigned addition wraps, which shows as an end below the offset: 0xFFFFFFFFFFFFFFF0 + 0x20
    // gives 0x10. Recording that sum would let an impossible range pass as a small one.
    const std::uint64_t end = offset + size;
    end_ = std::max(end_, end < offset ? UINT64_MAX : end);
  }
  std::uint64_t end() const { return end_; }
  bool within(std::string_view bytes) const { return end_ <= bytes.size(); }
  // The refusal of a file cut short, naming both sizes.
  Error truncated(std::string_view format, std::string_view what, std::string_view bytes) const {
    return refuse("a truncated " + std::string(format) + " file: its " + std::string(what) +
                  " need " + std::to_string(end_) + " bytes, the file has " +
                  std::to_string(bytes.size()) + " (it was cut short; copy or download it again)");
  }

 private:
  std::uint64_t end_ = 0;
};

// An ELF file's program and section header tables, its segments and its
// sections (those that take space in the file).
Error checkELFExtent(std::string_view b) {
  // Sections of this type (SHT_NOBITS, such as .bss) have a size in memory but no bytes in the
  // file, so counting them would refuse complete files.
  constexpr std::uint32_t kNoBits = 8;
  Extent extent;
  const std::uint64_t phoff = u64(b, 32);
  const std::uint64_t shoff = u64(b, 40);
  const std::uint16_t phentsize = u16(b, 54), phnum = u16(b, 56);
  const std::uint16_t shentsize = u16(b, 58), shnum = u16(b, 60);
  // Both factors are 16-bit and would otherwise be multiplied as int, which 65535 * 65535
  // overflows. With phoff 64 and two entries of 56 bytes the file needs 64 + 112 = 176 bytes.
  if (phnum > 0) extent.add(phoff, std::uint64_t{phentsize} * phnum);
  if (shnum > 0) extent.add(shoff, std::uint64_t{shentsize} * shnum);
  // The tables must be known to lie within the file before the loops below read their entries.
  if (!extent.within(b)) return extent.truncated("ELF", "header tables", b);
  // An entry of 56 bytes covers the file offset at 8 and the file size at 32; with smaller entries
  // those reads could run past the checked table.
  if (phentsize >= 56) {
    for (std::uint16_t i = 0; i < phnum; ++i) {
      const std::size_t at = static_cast<std::size_t>(phoff) + std::size_t{i} * phentsize;
      extent.add(u64(b, at + 8), u64(b, at + 32));
    }
  }
  if (shentsize >= 64) {
    for (std::uint16_t i = 0; i < shnum; ++i) {
      const std::size_t at = static_cast<std::size_t>(shoff) + std::size_t{i} * shentsize;
      if (u32(b, at + 4) != kNoBits) extent.add(u64(b, at + 24), u64(b, at + 32));
    }
  }
  if (!extent.within(b)) return extent.truncated("ELF", "segments and sections", b);
  return {};
}

// A PE file's section table, its sections' raw data and its certificate
// table (which the data directory places by file offset).
Error checkPEExtent(std::string_view b, std::size_t pe) {
  Extent extent;
  const std::uint16_t sections = u16(b, pe + 6);
  const std::uint16_t optionalSize = u16(b, pe + 20);
  const std::size_t optional = pe + 24;
  const std::size_t table = optional + optionalSize;
  // Added even when there are no sections: the table's start is also the end of the optional
  // header, so passing this check makes the optional header readable below.
  extent.add(table, std::uint64_t{sections} * 40);
  if (!extent.within(b)) return extent.truncated("PE", "section table", b);
  for (std::uint16_t i = 0; i < sections; ++i) {
    const std::size_t at = table + std::size_t{i} * 40;
    // Raw data offset and size are 32-bit and widened on the call, so their sum cannot wrap.
    // Offset 0x400 with size 0x200 needs 0x600 bytes.
    extent.add(u32(b, at + 20), u32(b, at + 16));
  }
  // The certificate table, the fifth data directory of a PE32+ header.
  constexpr std::size_t kDirectories = 112, kCertificate = kDirectories + 4 * 8;
  // The header must reach the end of the fifth entry, 112 + 32 + 8 = 152 bytes, and the directory
  // count at 108 must include index 4. A size of zero means no table, and its offset is then
  // ignored.
  if (optionalSize >= kCertificate + 8 && u32(b, optional + 108) > 4) {
    const std::uint32_t size = u32(b, optional + kCertificate + 4);
    if (size > 0) extent.add(u32(b, optional + kCertificate), size);
  }
  if (!extent.within(b)) return extent.truncated("PE", "sections", b);
  return {};
}

Result<Executable> identifyELF(std::string_view b) {
  constexpr std::size_t kHeaderSize = 64;
  if (b.size() < kHeaderSize) return {{}, refuse("a truncated ELF file")};
  // Class and byte order are settled first, because the field offsets and the little-endian reads
  // that follow hold only for this kind of ELF file.
  if (b[4] != 2) return {{}, refuse("a 32-bit ELF file; launchers are 64-bit")};
  if (b[5] != 1) return {{}, refuse("a big-endian ELF file; launchers are little-endian")};
  Executable e;
  switch (u16(b, 18)) {
    case 62:
      e = {Format::kELF, "x86-64", "linux-amd64"};
      break;
    case 183:
      e = {Format::kELF, "arm64", "linux-arm64"};
      break;
    default:
      return {{},
              refuse("an ELF file for machine " + std::to_string(u16(b, 18)) +
                     ", which no launcher platform uses (x86-64 or aarch64)")};
  }
  // Runs after the machine check, so a file for another machine is refused for that reason even if
  // it is also cut short.
  if (Error cut = checkELFExtent(b)) return {{}, cut};
  return {e, {}};
}

Result<Executable> identifyPE(std::string_view b) {
  if (b.size() < 0x40) return {{}, refuse("a truncated MZ/PE file")};
  const std::size_t pe = u32(b, 0x3c);
  // Testing pe against the size first keeps the subtraction from wrapping. The 24 bytes are the
  // signature and COFF header, and 2 more hold the optional header's magic. The explicit length 4
  // keeps the two NULs in the comparison.
  if (pe > b.size() || b.size() - pe < 24 + 2 || b.substr(pe, 4) != std::string_view("PE\0\0", 4)) {
    return {{}, refuse("an MZ file without a PE header")};
  }
  const std::uint16_t machine = u16(b, pe + 4);
  if (machine != 0x8664) {
    return {{}, refuse("a PE file for machine 0x" + [&] {
              static constexpr char kHex[] = "0123456789abcdef";
              std::string h;
              // Takes four bits at a time from the top, so the result has four digits with leading
              // zeros: 0x14c prints as "014c".
              for (int shift = 12; shift >= 0; shift -= 4) h += kHex[(machine >> shift) & 15];
              return h;
            }() + ", which no launcher platform uses (x86-64)")};
  }
  if (u16(b, pe + 24) != 0x20b) return {{}, refuse("a PE file without a PE32+ optional header")};
  if (Error cut = checkPEExtent(b, pe)) return {{}, cut};
  return {{Format::kPE, "x86-64", "windows-amd64"}, {}};
}

Result<Executable> identifyMachO(std::string_view b) {
  if (b.size() < kMachOHeaderSize) return {{}, refuse("a truncated Mach-O file")};
  Executable e;
  e.format = Format::kMachO;
  switch (u32(b, 4)) {
    case 0x01000007:
      e.architecture = "x86-64";
      e.platform = "darwin-amd64";
      break;
    case 0x0100000c:
      e.architecture = "arm64";
      e.platform = "darwin-arm64";
      break;
    default:
      return {{},
              refuse("a Mach-O file for CPU type " + std::to_string(u32(b, 4)) +
                     ", which no launcher platform uses (x86-64 or arm64)")};
  }
  // The load commands: the code signature, and the segments and signature
  // must lie within the file.
  Result<std::vector<MachOCommand>> commands = readMachOCommands(b);
  if (commands.error) return {{}, refuse(commands.error.message())};
  Extent extent;
  for (const MachOCommand& c : commands.value) {
    // The size condition covers the two 32-bit fields at 8 and 12. A shorter command is passed
    // over and leaves codeSignature unset.
    if (c.command == kLoadCodeSignature && c.size >= 16) {
      e.codeSignature = true;
      e.codeSignatureOffset = machO32(b, c.offset + 8);
      e.codeSignatureSize = machO32(b, c.offset + 12);
      extent.add(e.codeSignatureOffset, e.codeSignatureSize);
    }
    if (c.command == kLoadSegment64 && c.size >= 56) {
      extent.add(machO64(b, c.offset + 40), machO64(b, c.offset + 48));
    }
  }
  if (!extent.within(b)) return {{}, extent.truncated("Mach-O", "segments and code signature", b)};
  return {e, {}};
}

// A field of NUL-padded ASCII.
std::string paddedField(std::string_view bytes, std::size_t offset, std::size_t size) {
  std::string_view field = bytes.substr(offset, size);
  // Without a NUL, find returns npos and min picks the whole field, so a completely filled field
  // is valid. "linux-amd64" followed by NULs yields 11 characters.
  return std::string(field.substr(0, std::min(field.find('\0'), field.size())));
}

// The PE image checksum (the sum the Windows loader checks for drivers):
// 16-bit one's-complement-style sum of the file without its checksum field,
// plus the file's length.
std::uint32_t peChecksum(std::string_view b, std::size_t checksumOffset) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < b.size(); i += 2) {
    // The stored checksum is left out as two 16-bit words, so the old value does not influence the
    // new one.
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    std::uint32_t word = static_cast<unsigned char>(b[i]);
    // In a file of odd length the last byte counts as a word with a zero high byte.
    if (i + 1 < b.size())
      word |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 1])) << 8;
    sum += word;
    // Folds the carry back into the low 16 bits: 0xffff + 0x0002 = 0x10001 becomes 0x0002.
    sum = (sum & 0xffff) + (sum >> 16);
  }
  sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + b.size());
}

// Writes the low byte first, so 0x0102 is stored as 02 01 00 00. The four bytes must already
// exist; the string is not grown.
void putU32(std::string& bytes, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::string_view formatName(Format format) {
  switch (format) {
    case Format::kELF:
      return "ELF";
    case Format::kPE:
      return "PE";
    case Format::kMachO:
      return "Mach-O";
  }
  return "";
}

Result<Executable> identify(std::string_view b) {
  // The literal is split because a hex escape takes in every hex digit after it, and the "E" of
  // "ELF" is one.
  if (b.size() >= 4 && b.substr(0, 4) ==
                           "\x7f"
                           "ELF")
    return identifyELF(b);
  if (b.size() >= 2 && b.substr(0, 2) == "MZ") return identifyPE(b);
  if (b.size() >= 4) {
    const std::uint32_t magic = u32(b, 0);
    if (magic == 0xfeedfacf) return identifyMachO(b);
    if (magic == 0xfeedface) return {{}, refuse("a 32-bit Mach-O file; launchers are 64-bit")};
    // Universal headers are stored big-endian, so their leading bytes CA FE BA BE, or CA FE BA BF
    // for the 64-bit form, appear reversed in a little-endian read.
    if (magic == 0xbebafeca || magic == 0xbfbafeca) {
      return {{},
              refuse("a universal (fat) Mach-O file; stamp each single-architecture launcher "
                     "and join them afterwards")};
    }
  }
  return {{}, refuse("not an executable of a launcher platform (no ELF, PE or Mach-O header)")};
}

// Accepts exactly one marker, then checks each field before relying on it: the layout first, since
// it decides where the others are, then the capacity against the file and the length against the
// capacity.
Result<Region> findRegion(std::string_view b) {
  const std::string markerBytes = regionMarker();
  const std::string_view marker = markerBytes;
  const std::size_t first = b.find(marker);
  if (first == std::string_view::npos) {
    return {{},
            refuse("no configuration region: not a skill-launcher executable, or one built "
                   "without the region")};
  }
  std::size_t count = 1;
  // Resumes one byte after the last match rather than past it, so overlapping matches count as
  // well.
  for (std::size_t p = b.find(marker, first + 1); p != std::string_view::npos;
       p = b.find(marker, p + 1)) {
    ++count;
  }
  if (count > 1) {
    return {{},
            refuse(std::to_string(count) +
                   " configuration regions; a launcher has exactly one, so which to fill is "
                   "not clear")};
  }
  if (b.size() - first < region::kTextOffset)
    return {{}, refuse("a truncated configuration region")};
  Region r;
  r.offset = first;
  const std::uint32_t layout = u32(b, first + region::kLayoutVersionOffset);
  if (layout != region::kLayoutVersion) {
    return {{},
            refuse("a configuration region of layout " + std::to_string(layout) +
                   ", which this kit does not know (it knows layout " +
                   std::to_string(region::kLayoutVersion) + ")")};
  }
  r.capacity = u32(b, first + region::kCapacityOffset);
  const std::uint32_t length = u32(b, first + region::kLengthOffset);
  // The check above guarantees that the subtraction cannot go below zero. Once this passes,
  // replaceText can fill the whole capacity without leaving the file.
  if (r.capacity > b.size() - first - region::kTextOffset) {
    return {{}, refuse("a truncated configuration region")};
  }
  if (length > r.capacity) {
    return {{},
            refuse("a damaged configuration region: its text length " + std::to_string(length) +
                   " exceeds its capacity " + std::to_string(r.capacity))};
  }
  r.platform = paddedField(b, first + region::kPlatformOffset, region::kPlatformSize);
  r.projectVersion = paddedField(b, first + region::kVersionOffset, region::kVersionSize);
  r.text = std::string(b.substr(first + region::kTextOffset, length));
  return {std::move(r), {}};
}

Result<Launcher> readLauncher(std::string_view bytes) {
  Result<Executable> exe = identify(bytes);
  if (exe.error) return {{}, exe.error};
  Result<Region> region = findRegion(bytes);
  if (region.error) return {{}, region.error};
  // Catches a region that belongs to another build, for example one naming "linux-arm64" inside an
  // x86-64 ELF file.
  if (region.value.platform != exe.value.platform) {
    return {{},
            refuse("the configuration region names the platform \"" + region.value.platform +
                   "\" but the file is a " + std::string(formatName(exe.value.format)) + " " +
                   std::string(exe.value.architecture) + " executable (" +
                   std::string(exe.value.platform) + ")")};
  }
  return {{exe.value, std::move(region.value)}, {}};
}

// Changes only the length field, the text area and, for PE, the checksum, so the file keeps its
// size. Text that is too long is refused before anything is written. `text` must not point into
// the region, as memcpy forbids overlap, and `launcher` still holds the old text afterwards.
Error replaceText(std::string& bytes, const Launcher& launcher, std::string_view text) {
  const Region& r = launcher.region;
  if (text.size() > r.capacity) {
    return refuse("the configuration text is " + std::to_string(text.size()) +
                  " bytes; this launcher holds at most " + std::to_string(r.capacity));
  }
  putU32(bytes, r.offset + region::kLengthOffset, static_cast<std::uint32_t>(text.size()));
  char* dest = bytes.data() + r.offset + region::kTextOffset;
  std::memcpy(dest, text.data(), text.size());
  // Clears the rest of the capacity, so a shorter text leaves no tail of the previous one behind.
  std::memset(dest + text.size(), 0, r.capacity - text.size());
  if (launcher.executable.format == Format::kPE) {
    // Signature and COFF header take 24 bytes and the checksum sits 64 into the optional header: a
    // PE header at 128 puts it at 216.
    const std::size_t checksumOffset = u32(bytes, 0x3c) + 24 + 64;
    // A zero checksum means none was set, and it stays zero. The new sum must come after the text
    // is written, because it covers those bytes.
    if (bytes.size() >= checksumOffset + 4 && u32(bytes, checksumOffset) != 0) {
      putU32(bytes, checksumOffset, peChecksum(bytes, checksumOffset));
    }
  }
  return {};
}

}  // namespace sl::image
