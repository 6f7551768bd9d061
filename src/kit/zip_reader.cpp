#include "kit/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "kit/english.h"
#include "kit/zip_format.h"

namespace sl::kit {

namespace {

using namespace zip;

constexpr std::size_t kMaxComment = 0xffff;
// The central directory is read whole; one this large would list millions
// of entries, far beyond any runtime.
constexpr std::uint64_t kMaxDirectory = 256u << 20;
constexpr std::size_t kInflatePiece = 64 * 1024;

constexpr std::uint32_t kDosDirectory = 0x10;

std::uint16_t get16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}

std::uint32_t get32(const char* p) {
  return static_cast<std::uint32_t>(get16(p)) | (static_cast<std::uint32_t>(get16(p + 2)) << 16);
}

std::uint64_t get64(const char* p) {
  return static_cast<std::uint64_t>(get32(p)) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}

// zlib's inflate state, ended however the reading ends.
struct Inflater {
  z_stream stream{};
  bool ready = false;
  Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

std::uint32_t ZipEntry::unixMode() const {
  const unsigned host = versionMadeBy >> 8;
  if (host != 3 && host != 19) return 0;  // Unix, macOS
  return externalAttributes >> 16;
}

bool ZipEntry::isDirectory() const {
  if (!name.empty() && name.back() == '/') return true;
  if ((unixMode() & kUnixTypeMask) == kUnixDirectory) return true;
  return (externalAttributes & kDosDirectory) != 0 && unixMode() == 0;
}

bool ZipEntry::isLink() const {
  return (unixMode() & kUnixTypeMask) == kUnixLink;
}

Result<ZipReader> ZipReader::open(const std::string& path) {
  Result<fs::InputFile> file = fs::InputFile::open(path);
  if (file.error) return {{}, file.error};
  return fromFile(std::move(file.value));
}

Result<ZipReader> ZipReader::fromFile(fs::InputFile file) {
  Result<ZipReader> result;
  result.value.name_ = file.path();
  result.value.size_ = file.size();
  result.value.file_ = std::move(file);
  result.error = result.value.load();
  return result;
}

Result<ZipReader> ZipReader::fromBytes(std::string bytes, std::string name) {
  Result<ZipReader> result;
  result.value.name_ = std::move(name);
  result.value.size_ = bytes.size();
  result.value.bytes_ = std::move(bytes);
  result.value.inMemory_ = true;
  result.error = result.value.load();
  return result;
}

Error ZipReader::fail(const std::string& what) const {
  return Error::make(name_ + ": " + what);
}

Result<std::size_t> ZipReader::readAt(std::uint64_t offset, char* buffer, std::size_t count) const {
  if (!inMemory_) return file_.readAt(offset, buffer, count);
  if (offset >= bytes_.size()) return {0, {}};
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - offset));
  std::memcpy(buffer, bytes_.data() + offset, n);
  return {n, {}};
}

Error ZipReader::readExactly(std::uint64_t offset, char* buffer, std::size_t count) const {
  Result<std::size_t> got = readAt(offset, buffer, count);
  if (got.error) return got.error;
  if (got.value != count) return fail("the archive ends early (it is cut short or damaged)");
  return {};
}

Error ZipReader::load() {
  // The end record: 22 bytes and a comment of at most 65,535, at the end.
  if (size_ < kEndSize) return fail("not a ZIP archive (too short)");
  const std::uint64_t tailSize = std::min<std::uint64_t>(size_, kEndSize + kMaxComment);
  const std::uint64_t tailStart = size_ - tailSize;
  std::string tail(static_cast<std::size_t>(tailSize), '\0');
  if (Error e = readExactly(tailStart, tail.data(), tail.size())) return e;
  std::size_t at = std::string::npos;
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (get32(tail.data() + i) == kEndSignature &&
        i + kEndSize + get16(tail.data() + i + 20) == tail.size()) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos)
    return fail("not a ZIP archive (no end of central directory record)");
  const char* end = tail.data() + at;
  const std::uint64_t endOffset = tailStart + at;
  if (get16(end + 4) != 0 || get16(end + 6) != 0) {
    return fail("the archive is split over several disks, which is not read");
  }
  std::uint64_t count = get16(end + 10);
  std::uint64_t directorySize = get32(end + 12);
  std::uint64_t directoryOffset = get32(end + 16);

  // ZIP64: its locator stands right before the end record.
  if (endOffset >= kZip64LocatorSize) {
    char locator[kZip64LocatorSize];
    if (Error e = readExactly(endOffset - kZip64LocatorSize, locator, sizeof locator)) return e;
    if (get32(locator) == kZip64LocatorSignature) {
      const std::uint64_t recordOffset = get64(locator + 8);
      char record[kZip64EndSize];
      if (recordOffset > size_ - kZip64EndSize) return fail("damaged ZIP64 end record");
      if (Error e = readExactly(recordOffset, record, sizeof record)) return e;
      if (get32(record) != kZip64EndSignature) return fail("damaged ZIP64 end record");
      if (get32(record + 16) != 0 || get32(record + 20) != 0) {
        return fail("the archive is split over several disks, which is not read");
      }
      count = get64(record + 32);
      directorySize = get64(record + 40);
      directoryOffset = get64(record + 48);
    }
  }
  if (directoryOffset > endOffset || directorySize > endOffset - directoryOffset) {
    return fail("damaged central directory (it lies outside the archive)");
  }
  if (directorySize > kMaxDirectory) {
    return fail("the central directory is larger than " + sizeInWords(kMaxDirectory));
  }
  // Each entry takes at least 46 bytes of the directory.
  if (count > directorySize / kCentralSize) {
    return fail("damaged central directory (" + std::to_string(count) + " entries in " +
                std::to_string(directorySize) + " bytes)");
  }

  directoryOffset_ = directoryOffset;
  std::string directory(static_cast<std::size_t>(directorySize), '\0');
  if (Error e = readExactly(directoryOffset, directory.data(), directory.size())) return e;
  entries_.reserve(static_cast<std::size_t>(count));
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (directory.size() - pos < kCentralSize ||
        get32(directory.data() + pos) != kCentralSignature) {
      return fail("damaged central directory (entry " + std::to_string(i + 1) + ")");
    }
    const char* h = directory.data() + pos;
    ZipEntry entry;
    entry.versionMadeBy = get16(h + 4);
    entry.flags = get16(h + 8);
    entry.method = get16(h + 10);
    entry.crc32 = get32(h + 16);
    entry.compressedSize = get32(h + 20);
    entry.size = get32(h + 24);
    const std::size_t nameLength = get16(h + 28);
    const std::size_t extraLength = get16(h + 30);
    const std::size_t commentLength = get16(h + 32);
    const std::uint32_t disk = get16(h + 34);
    entry.externalAttributes = get32(h + 38);
    entry.localHeaderOffset = get32(h + 42);
    const std::size_t total = kCentralSize + nameLength + extraLength + commentLength;
    if (directory.size() - pos < total) {
      return fail("damaged central directory (entry " + std::to_string(i + 1) + ")");
    }
    entry.name.assign(h + kCentralSize, nameLength);
    // The ZIP64 extra field holds, in this order, those of the four values
    // whose usual field is all ones.
    const char* extra = h + kCentralSize + nameLength;
    for (std::size_t e = 0; e + 4 <= extraLength;) {
      const std::uint16_t id = get16(extra + e);
      const std::size_t length = get16(extra + e + 2);
      if (e + 4 + length > extraLength) break;
      if (id == 0x0001) {
        const char* field = extra + e + 4;
        std::size_t left = length;
        auto take = [&](std::uint64_t& value) {
          if (left < 8) return false;
          value = get64(field);
          field += 8;
          left -= 8;
          return true;
        };
        if ((entry.size == 0xffffffffu && !take(entry.size)) ||
            (entry.compressedSize == 0xffffffffu && !take(entry.compressedSize)) ||
            (entry.localHeaderOffset == 0xffffffffu && !take(entry.localHeaderOffset))) {
          return fail("member " + shownName(entry.name) + ": damaged ZIP64 extra field");
        }
      }
      e += 4 + length;
    }
    if (disk != 0 && disk != 0xffff) {
      return fail("the archive is split over several disks, which is not read");
    }
    entries_.push_back(std::move(entry));
    pos += total;
  }
  return {};
}

Error ZipReader::unsupported(const ZipEntry& entry) const {
  const std::string where = name_ + ": member " + shownName(entry.name) + ": ";
  if ((entry.flags & 0x0001) != 0) return Error::make(where + "encrypted, which is not read");
  if (entry.method != 0 && entry.method != 8) {
    return Error::make(where + "compression method " + std::to_string(entry.method) +
                       " is not read (only stored and deflated)");
  }
  return {};
}

Error ZipReader::verifyLayout() {
  // Each entry's bytes, from its local header to the end of its data.
  struct Span {
    std::uint64_t start;
    std::uint64_t end;
    std::size_t entry;
  };
  std::vector<Span> spans;
  spans.reserve(entries_.size());
  std::string local;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    ZipEntry& entry = entries_[i];
    const std::string where = name_ + ": member " + shownName(entry.name) + ": ";
    const std::uint64_t at = entry.localHeaderOffset;
    if (at > size_ || size_ - at < kLocalSize + entry.name.size()) {
      return Error::make(where + "its local header lies outside the archive");
    }
    local.resize(kLocalSize + entry.name.size());
    if (Error e = readExactly(at, local.data(), local.size())) return e;
    if (get32(local.data()) != kLocalSignature) return Error::make(where + "damaged local header");
    const std::size_t nameLength = get16(local.data() + 26);
    const std::string_view localName(local.data() + kLocalSize,
                                     std::min(nameLength, entry.name.size()));
    if (nameLength != entry.name.size() || localName != entry.name) {
      std::string other(nameLength, '\0');
      if (nameLength > entry.name.size()) {
        if (at + kLocalSize + nameLength > size_) {
          return Error::make(where + "its local header lies outside the archive");
        }
        if (Error e = readExactly(at + kLocalSize, other.data(), other.size())) return e;
      } else {
        other.assign(localName);
      }
      return Error::make(where + "its local header names it " + shownName(other) +
                         " (the two names of a member must agree)");
    }
    entry.dataOffset = at + kLocalSize + nameLength + get16(local.data() + 28);
    if (entry.dataOffset > size_ || entry.compressedSize > size_ - entry.dataOffset) {
      return Error::make(where + "its data lies outside the archive");
    }
    spans.push_back({at, entry.dataOffset + entry.compressedSize, i});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const ZipEntry& entry = entries_[spans[i].entry];
    if (i + 1 < spans.size() && spans[i + 1].start < spans[i].end) {
      const ZipEntry& next = entries_[spans[i + 1].entry];
      const ZipEntry& later = spans[i].entry < spans[i + 1].entry ? next : entry;
      const ZipEntry& earlier = spans[i].entry < spans[i + 1].entry ? entry : next;
      return Error::make(name_ + ": member " + shownName(later.name) +
                         ": its bytes overlap those of member " + shownName(earlier.name) +
                         " (members must not share bytes)");
    }
    if (spans[i].end > directoryOffset_) {
      return Error::make(name_ + ": member " + shownName(entry.name) +
                         ": its bytes overlap the central directory");
    }
  }
  return {};
}

Error ZipReader::extract(const ZipEntry& entry, const Sink& sink) const {
  const std::string where = name_ + ": member " + shownName(entry.name) + ": ";
  if (Error e = unsupported(entry)) return e;
  std::uint64_t dataOffset = entry.dataOffset;
  if (dataOffset == 0) {
    char local[kLocalSize];
    if (entry.localHeaderOffset > size_ || size_ - entry.localHeaderOffset < kLocalSize) {
      return Error::make(where + "its local header lies outside the archive");
    }
    if (Error e = readExactly(entry.localHeaderOffset, local, sizeof local)) return e;
    if (get32(local) != kLocalSignature) return Error::make(where + "damaged local header");
    dataOffset = entry.localHeaderOffset + kLocalSize + get16(local + 26) + get16(local + 28);
  }
  if (dataOffset > size_ || entry.compressedSize > size_ - dataOffset) {
    return Error::make(where + "its data lies outside the archive");
  }
  const auto damaged = [&where]() {
    return Error::make(where + "damaged (its bytes are not what the archive records)");
  };

  auto input = std::make_unique<char[]>(kInflatePiece);
  std::uint64_t crc = ::crc32(0L, Z_NULL, 0);
  std::uint64_t given = 0;
  std::uint64_t offset = dataOffset;
  std::uint64_t left = entry.compressedSize;

  auto give = [&](const char* data, std::size_t n) -> Error {
    given += n;
    if (given > entry.size) return damaged();
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
    return sink(std::string_view(data, n));
  };

  if (entry.method == 0) {
    if (entry.compressedSize != entry.size) return damaged();
    while (left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kInflatePiece));
      if (Error e = readExactly(offset, input.get(), n)) return e;
      if (Error e = give(input.get(), n)) return e;
      offset += n;
      left -= n;
    }
  } else {
    Inflater inflater;
    if (!inflater.ready) return Error::make(where + "out of memory");
    auto output = std::make_unique<char[]>(kInflatePiece);
    z_stream& z = inflater.stream;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      if (z.avail_in == 0) {
        if (left == 0) return damaged();  // the stream goes on past its stored bytes
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kInflatePiece));
        if (Error e = readExactly(offset, input.get(), n)) return e;
        offset += n;
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(input.get());
        z.avail_in = static_cast<uInt>(n);
      }
      z.next_out = reinterpret_cast<Bytef*>(output.get());
      z.avail_out = static_cast<uInt>(kInflatePiece);
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return damaged();
      const std::size_t produced = kInflatePiece - z.avail_out;
      if (produced > 0) {
        if (Error e = give(output.get(), produced)) return e;
      }
      if (status == Z_BUF_ERROR && produced == 0 && z.avail_in != 0) return damaged();
    }
    // What follows the stream's end within the stored bytes is not data.
    if (z.avail_in != 0 || left != 0) return damaged();
  }
  if (given != entry.size || static_cast<std::uint32_t>(crc) != entry.crc32) return damaged();
  return {};
}

Result<std::string> ZipReader::read(const ZipEntry& entry, std::uint64_t limit) const {
  Result<std::string> result;
  if (entry.size > limit) {
    result.error =
        Error::make(name_ + ": member " + shownName(entry.name) + ": " +
                    std::to_string(entry.size) + " bytes, more than " + std::to_string(limit));
    return result;
  }
  result.value.reserve(static_cast<std::size_t>(entry.size));
  result.error = extract(entry, [&result](std::string_view piece) {
    result.value.append(piece);
    return Error();
  });
  return result;
}

}  // namespace sl::kit
