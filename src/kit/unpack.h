// Unpacking an archive as a careful agent does: the runtime ZIP into the
// new directory the launcher's plan asks for, and the Skill archive. Every
// name, the tree it makes and the total size are settled before anything
// is written (unpack_plan.h); then each member is streamed to its file in
// pieces, so memory stays bounded whatever the members' sizes, and its
// bytes are checked against the recorded size and CRC-32 as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/unpack_plan.h"
#include "kit/zip_reader.h"
#include "platform/write/interrupt.h"
#include "support/error.h"

namespace sl::kit {

struct UnpackSummary {
  std::size_t files = 0;
  std::size_t executables = 0;
  std::uint64_t bytes = 0;
};

// Unpacks `zip` into `directory`, which must not exist yet (the directory
// above it must), with mode 0755 for files whose member records an execute
// bit and 0644 for the others; nothing is flushed to the disk, for what is
// unpacked here is thrown away after use. A refusal of the archive's layout
// or names, or of its size against `limits`, comes before anything is
// written ("...; nothing was unpacked"). Damaged bytes, a write that fails
// or an interrupt `watch` notes (checked between pieces) stop it, and the
// directory is removed again (said in the error when that fails too); the
// error of an interrupt is of kind kInterrupted.
Result<UnpackSummary> unpackArchive(ZipReader& zip, const std::string& directory,
                                    UnpackLimits limits, const interrupt::Watch* watch);

}  // namespace sl::kit
