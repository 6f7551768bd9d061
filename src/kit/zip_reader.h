// Reading a ZIP archive: the entries its central directory lists, and each
// entry's bytes streamed through inflate in bounded memory, checked against
// the recorded size and CRC-32. Reads what the kit writes and what common
// tools write (Python's zipfile, Info-ZIP's zip): stored and deflated
// entries, ZIP64 sizes, offsets and counts, data descriptors, archive
// comments. Not read: encrypted entries, archives split over disks, other
// compression methods (each refused with a message naming it).
//
// The reader trusts no field: names are given as stored, for the caller to
// judge; sizes and offsets are checked against the archive before use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"
#include "support/error.h"

namespace sl::kit {

// The file types of a Unix st_mode, as ZipEntry::unixMode() gives it.
inline constexpr std::uint32_t kUnixTypeMask = 0170000;
inline constexpr std::uint32_t kUnixRegular = 0100000;
inline constexpr std::uint32_t kUnixDirectory = 0040000;
inline constexpr std::uint32_t kUnixLink = 0120000;

struct ZipEntry {
  std::string name;                  // as stored: UTF-8 when the archive says so
  std::uint64_t size = 0;            // uncompressed
  std::uint64_t compressedSize = 0;  // as stored in the archive
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;         // 0 stored, 8 deflated
  std::uint16_t flags = 0;          // the general purpose bit flag
  std::uint16_t versionMadeBy = 0;  // high byte: the host (3 Unix, 19 macOS)
  std::uint32_t externalAttributes = 0;
  std::uint64_t localHeaderOffset = 0;
  // Where its bytes begin: known once ZipReader::verifyLayout() has read
  // its local header (0 until then).
  std::uint64_t dataOffset = 0;

  // The Unix st_mode (file type and permission bits) in the external
  // attributes; 0 when the archive's host records none (an MS-DOS or
  // Windows archive) or the field is empty.
  std::uint32_t unixMode() const;
  // A directory: a name ending in "/", or the directory bit of either host.
  bool isDirectory() const;
  // A symbolic link (a Unix mode of type link); its bytes are the target.
  bool isLink() const;
};

class ZipReader {
 public:
  // Receives an entry's bytes piece by piece; an error stops the reading
  // and is returned as it is.
  using Sink = std::function<Error(std::string_view)>;

  // Reads the central directory of the archive at `path` (a final link is
  // not followed).
  static Result<ZipReader> open(const std::string& path);
  // The same for an archive opened by the caller.
  static Result<ZipReader> fromFile(fs::InputFile file);
  // The same for an archive held in memory; `name` stands for it in
  // messages.
  static Result<ZipReader> fromBytes(std::string bytes, std::string name);

  // What stands for the archive in messages: its path as given.
  const std::string& name() const { return name_; }

  // In the central directory's order.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Why the entry's bytes can't be read (encrypted, a compression method
  // other than stored and deflated); no error when they can.
  Error unsupported(const ZipEntry& entry) const;

  // Reads every entry's local header and refuses an archive not laid out
  // as its central directory says: a local header that names its entry
  // otherwise (tools that read local headers would write another file than
  // the one checked), or entries whose bytes overlap each other or the
  // central directory (a few hundred kilobytes of entries pointing at one
  // member's bytes unpack to gigabytes). The error names the entry. Records
  // where each entry's bytes begin, which extract() then uses.
  Error verifyLayout();

  // Streams the entry's bytes to `sink` in pieces of at most 64 KiB. An
  // entry whose bytes are not what the directory records (size, CRC-32,
  // a damaged deflate stream) ends in an error after the pieces already
  // given.
  Error extract(const ZipEntry& entry, const Sink& sink) const;
  // The entry's bytes whole; an error when it holds more than `limit`.
  Result<std::string> read(const ZipEntry& entry, std::uint64_t limit) const;

 private:
  Result<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t count) const;
  Error readExactly(std::uint64_t offset, char* buffer, std::size_t count) const;
  Error load();
  Error fail(const std::string& what) const;

  std::string name_;
  fs::InputFile file_;
  std::string bytes_;  // the archive itself when it is held in memory
  bool inMemory_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t directoryOffset_ = 0;
  std::vector<ZipEntry> entries_;
};

}  // namespace sl::kit
