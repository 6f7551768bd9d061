// What unpacking an archive will do, settled before anything is written:
// every member's name judged as a careful agent judges it, every conflict
// of the tree it would make and every length checked, the total size held
// to a cap; then the steps, in an order that makes each directory once,
// before what it holds. Pure: the caller reads the archive and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/zip_reader.h"
#include "platform/write/new_tree.h"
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

// The unpacked size an archive may have unless the author allows more: a
// runtime with a large model fits, a few megabytes of deflated zeros
// claiming a disk's worth do not.
inline constexpr std::uint64_t kDefaultUnpackCap = std::uint64_t{8} << 30;

struct UnpackLimits {
  // The members' sizes together may not pass it.
  std::uint64_t cap = kDefaultUnpackCap;
  // What the author does to allow more, said when the cap is passed.
  std::string raiseCap;
  fs::NameLimits names;
  // The native path of the directory unpacked into, in the units of
  // `names` (it counts only where paths are bounded).
  std::size_t rootLength = 0;
};

struct UnpackStep {
  std::string path;       // relative, "/"-separated, without a trailing "/"
  std::size_t entry = 0;  // the member; for a directory no member lists, the first below it
  bool directory = false;
  bool executable = false;  // a file whose member records an execute bit
};

struct UnpackPlan {
  std::vector<UnpackStep> steps;
  std::uint64_t totalBytes = 0;
  std::size_t files = 0;
  std::size_t executables = 0;
};

// The plan for `entries`, or the first refusal: "member 'NAME' is refused:
// WHY" (or, past the cap, what the members hold against it and how to allow
// more). Refused besides memberRefusal: a member listed twice; two names
// that differ only in letter case or Unicode normalization (one file on
// macOS and Windows, two on Linux), among directories too; a file where
// another member needs a directory (docs/a and docs/a/b); a name or path
// longer than the file system allows.
Result<UnpackPlan> planUnpack(const std::vector<ZipEntry>& entries, const UnpackLimits& limits);

}  // namespace sl::kit
