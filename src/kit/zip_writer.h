// A ZIP archive made to be the same bytes for the same input, streamed to
// its output in bounded memory: members in the order they are added, every
// timestamp 1980-01-01 00:00, Unix mode bits in the external attributes (so
// unzip and Python's zipfile can restore execute bits), UTF-8 names, no
// comment. Each member is deflated by zlib at level 9, or stored when that
// is not smaller (empty and incompressible files).
//
// The bytes depend only on the input and on zlib's version (vendored in
// third_party/zlib), never on the host: the same tree gives the same archive
// from every kit. ZIP64 fields are written only where a value needs them (a
// member, offset or directory of 4 GiB or more, more than 65,535 members),
// so that every archive stays readable by the plainest unzip.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::kit {

// Where the archive goes: appended to in order, and a few bytes of a local
// header written over once a large member's CRC-32 and size are known.
class ZipOutput {
 public:
  virtual ~ZipOutput() = default;
  virtual Error write(std::string_view bytes) = 0;
  virtual Error writeAt(std::uint64_t offset, std::string_view bytes) = 0;
};

// The points where the format changes; lowered only by tests, which reach
// ZIP64 with small inputs that way.
struct ZipLimits {
  // A size or offset at or above this goes into a ZIP64 field.
  std::uint64_t zip64From = 0xffffffffu;
  // More members than this need the ZIP64 end record.
  std::uint64_t maxClassicMembers = 0xffff;
  // A member whose deflated bytes fit in this is written in one piece,
  // stored when deflate does not make it smaller; a larger one is streamed
  // deflated (an incompressible one then a few bytes per 64 KiB larger
  // than stored), its local header completed afterwards. A fixed figure,
  // the same in every kit, since the choice shows in the archive's bytes.
  std::size_t memberBuffer = 16u << 20;
};

class ZipWriter {
 public:
  // Reads a member's next bytes into `buffer` (at most `count`); 0 at the
  // end.
  using Source = std::function<Result<std::size_t>(char* buffer, std::size_t count)>;

  explicit ZipWriter(ZipOutput& out, ZipLimits limits = {});
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Appends one regular file of `size` bytes, read from `source`, with the
  // given permission bits (0755, 0644). When the source gives other than
  // `size` bytes the error reads "NAME changed while it was packed".
  Error add(std::string_view name, std::uint64_t size, std::uint32_t mode, const Source& source);
  Error add(std::string_view name, std::string_view data, std::uint32_t mode);
  // Writes the central directory and the end records.
  Error finish();

  // Bytes written so far.
  std::uint64_t size() const { return written_; }

  struct Member;

 private:
  Error emit(std::string_view bytes);
  // Reads, checksums and deflates the member's bytes; a large member is
  // written as it is deflated.
  Error deflateMember(Member& m, const Source& source);
  // Writes the member (stored when deflate did not make it smaller), or
  // completes the local header of one that was streamed.
  Error finishMember(Member& m);
  void addDirectoryEntry(const Member& m);

  ZipOutput& out_;
  ZipLimits limits_;
  std::uint64_t written_ = 0;
  std::string directory_;
  std::uint64_t count_ = 0;
  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
};

}  // namespace sl::kit
