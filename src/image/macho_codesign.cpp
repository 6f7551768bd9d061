/*
 * Finds the embedded signature of a Mach-O file and rewrites its page hashes in place. Control
 * runs from the load command to the signature's index and on to each code directory, whose fields
 * are checked and reduced to a few offsets and counts; hashing starts only after that. Load
 * command fields are read little-endian, the signature's own fields big-endian. No state outlives
 * a call, so each public function locates the signature anew.
 */
#include "image/macho_codesign.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/bytes.h"
#include "image/macho_commands.h"
#include "support/digest.h"

namespace sl::image {

namespace {

// The signature's own structures are big-endian.
constexpr std::uint32_t kEmbeddedSignatureMagic = 0xfade0cc0;
constexpr std::uint32_t kCodeDirectoryMagic = 0xfade0c02;
constexpr std::uint32_t kBlobWrapperMagic = 0xfade0b01;
constexpr std::uint32_t kSlotCodeDirectory = 0;
constexpr std::uint32_t kSlotAlternateCodeDirectories = 0x1000;  // up to five of them
constexpr std::uint32_t kSlotCmsSignature = 0x10000;
constexpr std::uint32_t kFlagAdhoc = 0x2;
// The fields read before any version check end at byte 40, so a directory of this size holds all
// of them.
constexpr std::size_t kCodeDirectoryMinSize = 44;
constexpr std::uint32_t kVersionWithScatter = 0x20100;
constexpr std::uint32_t kVersionWithCodeLimit64 = 0x20300;
// An empty CMS wrapper (a blob header alone) is what an ad-hoc signature
// may carry in the signature slot.
constexpr std::uint32_t kEmptyBlobSize = 8;

enum class HashType : std::uint8_t { kSha1 = 1, kSha256 = 2, kSha256Truncated = 3 };

// Callers check first that four bytes are there. Each byte is widened before its shift, because a
// promoted int could not hold 0xfa << 24. The bytes fa de 0c c0 give 0xfade0cc0.
std::uint32_t big32(std::string_view bytes, std::size_t offset) {
  const unsigned char* p = at(bytes, offset);
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

std::uint64_t big64(std::string_view bytes, std::size_t offset) {
  return std::uint64_t{big32(bytes, offset)} << 32 | big32(bytes, offset + 4);
}

// The fixed fields of a code directory of `version`, up to what that
// version added last.
std::size_t headerSize(std::uint32_t version) {
  // The tests go upward, so a version between two steps gets the size of the lower one: 0x20250
  // gives 52.
  if (version < kVersionWithScatter) return kCodeDirectoryMinSize;
  if (version < 0x20200) return 48;                  // scatter offset
  if (version < kVersionWithCodeLimit64) return 52;  // team offset
  if (version < 0x20400) return 64;                  // 64-bit code limit
  return 88;                                         // executable segment
}

Error damaged(const std::string& what) {
  return Error::make("a damaged code signature: " + what);
}

// Where LC_CODE_SIGNATURE puts the signature; size 0 when there is none.
struct SignatureSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// A file without the command gives size 0 and no error, which lets callers tell unsigned from
// damaged. If the command occurs twice, both must pass the checks and the last one counts.
Result<SignatureSpan> findSignature(std::string_view bytes) {
  Result<std::vector<MachOCommand>> commands = readMachOCommands(bytes);
  if (commands.error) return {{}, commands.error};
  SignatureSpan span;
  for (const MachOCommand& c : commands.value) {
    if (c.command != kLoadCodeSignature) continue;
    // The walk guarantees only 8 bytes per command; the two fields read next end at byte 16.
    if (c.size < 16) return {{}, damaged("its load command is too short")};
    span.offset = machO32(bytes, c.offset + 8);
    span.size = machO32(bytes, c.offset + 12);
    // Comparing with what remains after the offset avoids a sum that could wrap. In a file of 1000
    // bytes, offset 900 with size 100 passes and size 101 is refused. A stored size of 0 is
    // refused because 0 already means "no signature" to the callers.
    if (span.size == 0 || span.offset > bytes.size() || span.size > bytes.size() - span.offset) {
      return {{}, damaged("it lies outside the file")};
    }
  }
  return {span, {}};
}

// One code directory: where its page hashes are and what they cover.
struct CodeDirectory {
  std::size_t hashesOffset = 0;  // of the first code slot, in the file
  std::size_t hashCount = 0;
  std::size_t hashSize = 0;
  HashType hashType = HashType::kSha256;
  std::size_t pageSize = 0;
  std::size_t codeLimit = 0;
};

// Settles every bound that writePageHashes relies on, since that function checks nothing itself.
// `offset` is a file offset, `size` is what remains of the signature from there, and
// `signatureOffset` is where the hashed code must have ended.
Result<CodeDirectory> readCodeDirectory(std::string_view bytes, std::size_t offset,
                                        std::size_t size, std::size_t signatureOffset) {
  if (size < kCodeDirectoryMinSize) return {{}, damaged("a code directory is truncated")};
  const std::uint32_t length = big32(bytes, offset + 4);
  if (length < kCodeDirectoryMinSize || length > size) {
    return {{}, damaged("a code directory's length does not fit")};
  }
  const std::uint32_t version = big32(bytes, offset + 8);
  const std::uint32_t flags = big32(bytes, offset + 12);
  const std::uint32_t hashOffset = big32(bytes, offset + 16);
  const std::uint32_t specialSlots = big32(bytes, offset + 24);
  const std::uint32_t codeSlots = big32(bytes, offset + 28);
  const std::uint32_t codeLimit = big32(bytes, offset + 32);
  const std::uint8_t hashSize = *at(bytes, offset + 36);
  const std::uint8_t hashType = *at(bytes, offset + 37);
  const std::uint8_t pageShift = *at(bytes, offset + 39);
  // This test stands beside the one for a CMS blob in refreshAdhocSignature: a directory that
  // doesn't declare itself ad hoc is refused even when the signature slot is empty or absent.
  if ((flags & kFlagAdhoc) == 0) {
    return {{},
            Error::make("the code signature is not ad hoc: it was made with a signing "
                        "identity, which only its owner can renew")};
  }
  // The version says whether the field exists, the length whether it can be read. A directory too
  // short for its version passes here but fails below: its hash slots cannot start at or after
  // headerSize(version) and still lie within `length`.
  if (version >= kVersionWithScatter && length >= 48 && big32(bytes, offset + 44) != 0) {
    return {{},
            Error::make("the code signature hashes scattered pages, which the kit cannot "
                        "renew")};
  }
  // Zero here means that the 32-bit limit read above is the one in force.
  if (version >= kVersionWithCodeLimit64 && length >= 64 && big64(bytes, offset + 56) != 0) {
    return {{},
            Error::make("the code signature covers more than 4 GiB, which the kit cannot "
                        "renew")};
  }
  CodeDirectory cd;
  switch (static_cast<HashType>(hashType)) {
    case HashType::kSha1:
    case HashType::kSha256Truncated:
      cd.hashSize = 20;
      break;
    case HashType::kSha256:
      cd.hashSize = 32;
      break;
    default:
      return {{},
              Error::make("the code signature uses hash type " + std::to_string(hashType) +
                          ", which the kit cannot compute (it knows SHA-1 and SHA-256)")};
  }
  // The hash size is also the distance between slots, so a mismatch would put every hash after the
  // first in the wrong place.
  if (hashSize != cd.hashSize) return {{}, damaged("a hash size does not match its hash type")};
  cd.hashType = static_cast<HashType>(hashType);
  // This must come before the shift below, which is undefined for a count as large as a byte can
  // hold. Accepted sizes run from 512 bytes to 16 MiB, or 0 for a single page.
  if (pageShift != 0 && (pageShift < 9 || pageShift > 24)) {
    return {{}, damaged("a page size of 2^" + std::to_string(pageShift) + " bytes")};
  }
  cd.codeLimit = codeLimit;
  // If a page reached into the signature, writing the new hashes would change bytes that had just
  // been hashed.
  if (cd.codeLimit > signatureOffset) {
    return {{}, damaged("its code limit lies beyond the start of the signature")};
  }
  // Page size 0: one page, the whole code.
  cd.pageSize = pageShift == 0 ? cd.codeLimit : std::size_t{1} << pageShift;
  // Rounds up, so a short last page counts: a limit of 10000 with pages of 4096 gives 3 pages, the
  // last of 1808 bytes. A limit of 0 with page shift 0 makes the page size 0, which must not be
  // divided by and needs no slots.
  const std::size_t pages = cd.pageSize == 0 ? 0 : (cd.codeLimit + cd.pageSize - 1) / cd.pageSize;
  if (codeSlots != pages) {
    return {{},
            damaged(std::to_string(codeSlots) + " page hashes for " + std::to_string(pages) +
                    " pages")};
  }
  // Special slots lie just before hashOffset and code slots start at it, so both sides are
  // checked. With hashOffset 152 and two special slots of 32 bytes, the slots begin at 88. The
  // products are computed as std::size_t, and the first test keeps `length - hashOffset` from
  // wrapping.
  if (hashOffset > length || hashOffset < std::size_t{specialSlots} * cd.hashSize ||
      std::size_t{codeSlots} * cd.hashSize > length - hashOffset) {
    return {{}, damaged("the hash slots lie outside their code directory")};
  }
  // Renewed hashes written over the directory's own fields would make
  // another directory of it.
  if (hashOffset - std::size_t{specialSlots} * cd.hashSize < headerSize(version)) {
    return {{}, damaged("the hash slots overlap their code directory's header")};
  }
  cd.hashesOffset = offset + hashOffset;
  cd.hashCount = codeSlots;
  return {cd, {}};
}

// The slot count equals the page count, so `begin` stays below the code limit and only the last
// page is cut short. The string never changes size here, which keeps `view` and the slot pointers
// valid during the writes.
void writePageHashes(std::string& bytes, const CodeDirectory& cd) {
  const std::string_view view(bytes);
  for (std::size_t i = 0; i < cd.hashCount; ++i) {
    const std::size_t begin = i * cd.pageSize;
    const std::string_view page = view.substr(begin, std::min(cd.pageSize, cd.codeLimit - begin));
    char* slot = bytes.data() + cd.hashesOffset + i * cd.hashSize;
    if (cd.hashType == HashType::kSha1) {
      const Sha1Digest d = sha1(page);
      std::copy(d.begin(), d.end(), slot);
    } else {
      // Truncated SHA-256 keeps the first 20 bytes.
      const Sha256Digest d = sha256(page);
      std::copy(d.begin(), d.begin() + cd.hashSize, slot);
    }
  }
}

}  // namespace

// False also covers a file that cannot be parsed or a command pointing outside it. The signature's
// contents are not looked at, so true does not promise that refreshAdhocSignature will accept the
// file.
bool hasCodeSignature(std::string_view bytes) {
  Result<SignatureSpan> span = findSignature(bytes);
  return span.ok() && span.value.size != 0;
}

// Call this after every other change to the hashed bytes, such as a new text or UUID: a later
// change would leave the hashes stale.
Error refreshAdhocSignature(std::string& bytes) {
  Result<SignatureSpan> span = findSignature(bytes);
  if (span.error) return span.error;
  if (span.value.size == 0) return {};
  const std::size_t base = span.value.offset;
  const std::size_t size = span.value.size;
  if (size < 12 || big32(bytes, base) != kEmbeddedSignatureMagic) {
    return damaged("no embedded signature where the load command points");
  }
  const std::uint32_t length = big32(bytes, base + 4);
  const std::uint32_t count = big32(bytes, base + 8);
  // Dividing bounds the count without computing 8 * count, which could wrap in 32 bits. A length
  // of 100 leaves room for (100 - 12) / 8 = 11 entries. Past this test, the index arithmetic below
  // fits.
  if (length < 12 || length > size || count > (length - 12) / 8) {
    return damaged("its index does not fit");
  }
  // The blobs follow the index and do not overlap: renewed hashes then
  // never land on an index entry or on another blob's fields.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  spans.reserve(count);
  std::vector<CodeDirectory> directories;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t type = big32(bytes, base + 12 + 8 * i);
    const std::uint32_t offset = big32(bytes, base + 16 + 8 * i);
    // Blob offsets count from the start of the signature, not of the file. The 8 bytes are the
    // blob's magic and length, read next.
    if (offset > length || length - offset < 8) return damaged("a blob lies outside it");
    if (offset < 12 + 8 * count) return damaged("a blob lies inside its index");
    const std::uint32_t magic = big32(bytes, base + offset);
    const std::uint32_t blobLength = big32(bytes, base + offset + 4);
    if (blobLength < 8 || blobLength > length - offset) return damaged("a blob lies outside it");
    // A half-open range; its end is at most `length`, so the sum cannot wrap.
    spans.emplace_back(offset, offset + blobLength);
    if (type == kSlotCmsSignature) {
      if (magic != kBlobWrapperMagic) return damaged("its signature slot holds no CMS wrapper");
      if (blobLength > kEmptyBlobSize) {
        return Error::make(
            "the code signature is made with a signing identity (it holds a CMS "
            "signature), which only its owner can renew");
      }
      continue;
    }
    // Blobs in other slots take part only in the overlap check, and their contents stay as they
    // are. Alternates use slots 0x1000 to 0x1004, and each directory found gets its own hashes
    // renewed.
    if (type == kSlotCodeDirectory ||
        (type >= kSlotAlternateCodeDirectories && type < kSlotAlternateCodeDirectories + 5)) {
      if (magic != kCodeDirectoryMagic) return damaged("a code directory slot holds another blob");
      // The callee reads the same length field again, so the wider size passed here does not let
      // the directory outgrow `blobLength`.
      Result<CodeDirectory> cd = readCodeDirectory(bytes, base + offset, length - offset, base);
      if (cd.error) return cd.error;
      directories.push_back(cd.value);
    }
  }
  if (directories.empty()) return damaged("it has no code directory");
  // Once sorted by start, comparing neighbours finds any overlap. Ranges 20 to 60 and 60 to 90 may
  // touch; two index entries for the same blob are refused.
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) return damaged("two of its blobs overlap");
  }
  // Everything is read before anything is written: a refusal changes nothing.
  for (const CodeDirectory& cd : directories) writePageHashes(bytes, cd);
  return {};
}

}  // namespace sl::image
