// The LC_UUID of a Mach-O launcher. The darwin launchers are linked by
// Zig 0.11's Mach-O linker, which derives the UUID from the file's bytes:
// the file up to its code signature (or to the end of __LINKEDIT when it
// has none), with the UUID still zero, cut into 16 chunks per linker thread
// of size / chunks bytes each (what remains is one more, shorter chunk);
// the UUID is the MD5 of the chunks' MD5s, with the RFC 4122 version 3 and
// variant bits set. The darwin builds link on one thread
// (cmake/toolchains/one-cpu), so 16 chunks. After the configuration region
// changes, writing that UUID again gives the launcher the UUID a build with
// the new configuration gets. Pure byte work, no operating-system calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/digest.h"
#include "support/error.h"

namespace sl::image {

inline constexpr std::size_t kLinkerUuidChunks = 16;

// The UUID the linker writes into `bytes` as they are now (whatever their
// LC_UUID holds). Refused: no Mach-O file, no LC_UUID, a __LINKEDIT or code
// signature offset outside the file.
Result<Md5Digest> linkerUuid(std::string_view bytes, std::size_t chunks = kLinkerUuidChunks);

// True when the LC_UUID of `bytes` is linkerUuid(bytes): the file's UUID is
// the one that linker derived from its bytes. A UUID made any other way
// (another linker, other thread counts, a hand-set one) gives false.
bool hasLinkerUuid(std::string_view bytes);

// Writes linkerUuid(bytes) into the LC_UUID of `bytes`; on an error nothing
// changes.
Error renewLinkerUuid(std::string& bytes);

}  // namespace sl::image
