// Unpacking a runtime ZIP as a careful agent does: every member checked
// before anything is written, then files only, with their execute bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace sl::kit {

// What the archive says of one member, before anything is written.
struct ZipMemberInfo {
  std::string name;            // as stored
  std::uint32_t unixMode = 0;  // type and permission bits, when a Unix host made it
  bool unixModeKnown = false;
  bool directory = false;  // a name ending in "/" (or a directory type)
};

// Why a member is refused, in English, or empty when it may be unpacked.
// Refused: absolute paths (a leading "/" or "\", a drive letter), "." or
// ".." segments, backslashes, empty segments, names the launcher would not
// accept in a runtime, links and other special types.
std::string memberRefusal(const ZipMemberInfo& member);

struct UnpackSummary {
  std::size_t files = 0;
  std::size_t executables = 0;
};

// Reads the archive at `zipPath`, checks every member (memberRefusal, CRC,
// no name twice) and only then writes the files below `directory`, which
// must not exist yet, with mode 0755 where the archive records an execute
// bit and 0644 otherwise. On a refusal nothing is written at all.
Result<UnpackSummary> unpackRuntimeZip(const std::string& zipPath, const std::string& directory);

}  // namespace sl::kit
