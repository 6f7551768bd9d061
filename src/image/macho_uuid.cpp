/*
 * Derives a UUID from a Mach-O file's own bytes, then returns it, compares it with the stored one
 * or writes it back. One pass over the load commands finds the UUID field and how many leading
 * bytes count; the hashing then works on that span alone. The stored UUID is treated as zero, so
 * the result doesn't depend on it and renewing twice gives the same bytes.
 */
#include "image/macho_uuid.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/macho_commands.h"

namespace sl::image {

namespace {

constexpr std::size_t kUuidSize = 16;

struct UuidSpan {
  std::size_t field = 0;   // offset of LC_UUID's 16 bytes
  std::size_t hashed = 0;  // how many bytes from the start the linker hashes
};

Result<UuidSpan> findUuid(std::string_view bytes) {
  Result<std::vector<MachOCommand>> commands = readMachOCommands(bytes);
  if (commands.error) return {{}, commands.error};
  UuidSpan span;
  bool haveUuid = false;
  bool haveSignature = false;
  // Stays 0 until a __LINKEDIT segment is seen, and matters only when there is no signature.
  std::uint64_t linkeditEnd = 0;
  for (const MachOCommand& c : commands.value) {
    if (c.command == kLoadUuid && c.size >= 8 + kUuidSize) {
      span.field = c.offset + 8;
      haveUuid = true;
    } else if (c.command == kLoadCodeSignature && c.size >= 16) {
      // The signature's offset, not its end: the signature itself stays out of the hash.
      span.hashed = machO32(bytes, c.offset + 8);
      haveSignature = true;
    } else if (c.command == kLoadSegment64 && c.size >= 56 &&
               bytes.substr(c.offset + 8, 16) == std::string_view("__LINKEDIT\0\0\0\0\0\0", 16)) {
      const std::uint64_t fileoff = machO64(bytes, c.offset + 40);
      const std::uint64_t filesize = machO64(bytes, c.offset + 48);
      // Caps the sum at the largest 64-bit value instead of letting it wrap to a small one that
      // would pass the size check below.
      linkeditEnd = fileoff + std::min<std::uint64_t>(filesize, ~fileoff);
    }
  }
  if (!haveUuid) return {{}, Error::make("a Mach-O file without LC_UUID")};
  if (!haveSignature) {
    if (linkeditEnd == 0) return {{}, Error::make("a Mach-O file without __LINKEDIT")};
    if (linkeditEnd > bytes.size()) {
      return {{}, Error::make("a Mach-O file whose __LINKEDIT reaches past its end")};
    }
    span.hashed = static_cast<std::size_t>(linkeditEnd);
  }
  if (span.hashed > bytes.size()) {
    return {{}, Error::make("a Mach-O file whose code signature lies past its end")};
  }
  return {span, {}};
}

// The linker's recipe over the file's first `span.hashed` bytes.
Result<Md5Digest> linkerUuidOf(std::string_view bytes, const UuidSpan& span, std::size_t chunks) {
  const std::size_t hashed = span.hashed;
  // Division rounds down, so a remainder makes one more chunk: 1000 bytes in 16 chunks gives 62
  // bytes each and a 17th of 8. A zero chunk size would keep the loop below from advancing.
  const std::size_t chunkSize = chunks == 0 ? 0 : hashed / chunks;
  if (chunkSize == 0) return {{}, Error::make("a Mach-O file too small to hold its own UUID")};
  const std::size_t field = span.field;

  std::string hashes;
  hashes.reserve((hashed / chunkSize + 1) * sizeof(Md5Digest));
  std::string withoutUuid;  // the chunk that holds the UUID, with it zeroed
  for (std::size_t start = 0; start < hashed; start += chunkSize) {
    std::string_view chunk = bytes.substr(start, std::min(chunkSize, hashed - start));
    // The UUID may straddle two chunks, so each zeroes only its own part. With the field at 120
    // and chunks of 128 bytes, the first clears bytes 120 to 127 and the second its bytes 0 to 7.
    if (field < start + chunk.size() && start < field + kUuidSize) {
      withoutUuid.assign(chunk);
      const std::size_t from = std::max(field, start) - start;
      const std::size_t to = std::min(field + kUuidSize, start + chunk.size()) - start;
      std::fill(withoutUuid.begin() + static_cast<std::ptrdiff_t>(from),
                withoutUuid.begin() + static_cast<std::ptrdiff_t>(to), '\0');
      chunk = withoutUuid;
    }
    const Md5Digest digest = md5(chunk);
    hashes.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  Md5Digest uuid = md5(hashes);
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0f) | 0x30);  // version 3: MD5
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3f) | 0x80);  // variant: RFC 4122
  return {uuid, {}};
}

}  // namespace

Result<Md5Digest> linkerUuid(std::string_view bytes, std::size_t chunks) {
  Result<UuidSpan> span = findUuid(bytes);
  if (span.error) return {{}, span.error};
  return linkerUuidOf(bytes, span.value, chunks);
}

bool hasLinkerUuid(std::string_view bytes) {
  Result<UuidSpan> span = findUuid(bytes);
  if (span.error) return false;
  Result<Md5Digest> uuid = linkerUuidOf(bytes, span.value, kLinkerUuidChunks);
  return uuid.ok() &&
         std::memcmp(uuid.value.data(), bytes.data() + span.value.field, kUuidSize) == 0;
}

// Run this before refreshAdhocSignature when the file is signed: the UUID lies in the pages that
// the signature hashes. The new value is complete before the copy begins.
Error renewLinkerUuid(std::string& bytes) {
  Result<UuidSpan> span = findUuid(bytes);
  if (span.error) return span.error;
  Result<Md5Digest> uuid = linkerUuidOf(bytes, span.value, kLinkerUuidChunks);
  if (uuid.error) return uuid.error;
  std::memcpy(bytes.data() + span.value.field, uuid.value.data(), kUuidSize);
  return {};
}

}  // namespace sl::image
