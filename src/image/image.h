// Launcher executables as bytes: which format and architecture a file is
// (ELF, PE, Mach-O, from their headers), and its configuration region
// (layout in region_layout.h): find it, read it, replace its text. No
// operating-system calls, so every host handles the launchers of every
// platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::image {

enum class Format { kELF, kPE, kMachO };

// "ELF", "PE" or "Mach-O".
std::string_view formatName(Format format);

struct Executable {
  Format format = Format::kELF;
  std::string_view architecture;  // "x86-64" or "arm64"
  std::string_view platform;      // the platform key the headers name
  // A Mach-O with an LC_CODE_SIGNATURE: its signature hashes the file's
  // pages, so changing any byte breaks it until it is signed again.
  bool codeSignature = false;
  std::size_t codeSignatureOffset = 0;  // dataoff of LC_CODE_SIGNATURE
  std::size_t codeSignatureSize = 0;    // datasize of LC_CODE_SIGNATURE
};

// Recognises a 64-bit little-endian executable of one of the five launcher
// platforms from its headers; anything else is refused with the reason.
Result<Executable> identify(std::string_view bytes);

struct Region {
  std::size_t offset = 0;  // of the marker, in the file
  std::uint32_t capacity = 0;
  std::string platform;        // the key the build wrote
  std::string projectVersion;  // the version of the project it was built from
  std::string text;            // the configuration text
};

// The one configuration region of the file. No region, more than one, or a
// damaged header are refused.
Result<Region> findRegion(std::string_view bytes);

// A launcher: its headers and its region, and the two agree on the platform.
struct Launcher {
  Executable executable;
  Region region;
};
Result<Launcher> readLauncher(std::string_view bytes);

// Writes `text` into the region of `bytes` (the file read by readLauncher)
// and zeroes the rest of its capacity; nothing outside the region changes
// except a PE checksum, which is kept right. A text longer than the capacity
// is refused and nothing is changed.
Error replaceText(std::string& bytes, const Launcher& launcher, std::string_view text);

}  // namespace sl::image
