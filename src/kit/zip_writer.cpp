#include "kit/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "kit/zip_format.h"

namespace sl::kit {

namespace {

using namespace zip;

constexpr std::uint16_t kVersionDeflate = 20;  // 2.0: deflate
constexpr std::uint16_t kVersionZip64 = 45;    // 4.5: ZIP64 fields
constexpr std::uint16_t kUnixHost = 3 << 8;
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kDosTime = 0;                        // 00:00:00
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::uint32_t kRegularFileType = 0100000;
constexpr std::uint32_t kAllOnes32 = 0xffffffffu;
// A member's bytes are read from their source in pieces of this size.
constexpr std::size_t kReadPiece = 256 * 1024;
// Deflated bytes of a streamed member go out in pieces of this size.
constexpr std::size_t kWriteChunk = 1 << 20;

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v & kAllOnes32));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// The most deflate can make of `size` bytes (zlib's compressBound): a
// member whose bound reaches the ZIP64 point gets ZIP64 sizes before its
// deflated size is known.
std::uint64_t deflateBound(std::uint64_t size) {
  return size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
}

// zlib's deflate state, ended however the member ends.
struct Deflater {
  z_stream stream{};
  bool ready = false;
  Deflater() {
    ready = deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

}  // namespace

// Reused from member to member, so that a tree of many small files does
// not allocate for each.
struct ZipWriter::Buffers {
  std::string raw;     // a small member's bytes, for storing it
  std::string packed;  // deflated bytes not yet written
  std::string piece = std::string(kReadPiece, '\0');
  std::string chunk = std::string(64 * 1024, '\0');
};

ZipWriter::ZipWriter(ZipOutput& out, ZipLimits limits)
    : out_(out), limits_(limits), buffers_(std::make_unique<Buffers>()) {}

ZipWriter::~ZipWriter() = default;

Error ZipWriter::emit(std::string_view bytes) {
  if (Error e = out_.write(bytes)) return e;
  written_ += bytes.size();
  return {};
}

Error ZipWriter::add(std::string_view name, std::string_view data, std::uint32_t mode) {
  std::size_t at = 0;
  return add(name, data.size(), mode, [&](char* buffer, std::size_t count) {
    const std::size_t n = std::min(count, data.size() - at);
    std::copy_n(data.data() + at, n, buffer);
    at += n;
    return Result<std::size_t>{n, {}};
  });
}

// One member on its way into the archive.
struct ZipWriter::Member {
  std::string_view name;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;
  std::uint64_t offset = 0;  // of its local header
  // ZIP64 sizes, decided before the deflated size is known.
  bool zip64Sizes = false;
  std::uint16_t method = kDeflated;
  std::uint32_t crc = 0;
  std::uint64_t packedSize = 0;
  // Written as it was deflated, its local header first with the CRC-32
  // and the deflated size left to fill in.
  bool streaming = false;
};

namespace {

// The local header of `m` with the given method, CRC-32 and deflated size.
std::string localHeader(const ZipWriter::Member& m, std::uint16_t method, std::uint32_t crc,
                        std::uint64_t packed) {
  std::string h;
  put32(h, kLocalSignature);
  put16(h, m.zip64Sizes ? kVersionZip64 : kVersionDeflate);
  put16(h, kUtf8Names);
  put16(h, method);
  put16(h, kDosTime);
  put16(h, kDosDate);
  put32(h, crc);
  put32(h, m.zip64Sizes ? kAllOnes32 : static_cast<std::uint32_t>(packed));
  put32(h, m.zip64Sizes ? kAllOnes32 : static_cast<std::uint32_t>(m.size));
  put16(h, static_cast<std::uint32_t>(m.name.size()));
  put16(h, m.zip64Sizes ? 20 : 0);
  h += m.name;
  if (m.zip64Sizes) {
    put16(h, 0x0001);
    put16(h, 16);
    put64(h, m.size);
    put64(h, packed);
  }
  return h;
}

}  // namespace

Error ZipWriter::add(std::string_view name, std::uint64_t size, std::uint32_t mode,
                     const Source& source) {
  if (name.size() > 0xffff) {
    return Error::make(std::string(name.substr(0, 64)) +
                       "...: a name of more than 65,535 bytes, which ZIP cannot hold");
  }
  Member m;
  m.name = name;
  m.size = size;
  m.mode = mode;
  m.offset = written_;
  m.zip64Sizes = deflateBound(size) >= limits_.zip64From;
  if (Error e = deflateMember(m, source)) return e;
  if (Error e = finishMember(m)) return e;
  addDirectoryEntry(m);
  Buffers& b = *buffers_;
  std::string().swap(b.raw);
  if (b.packed.capacity() > kWriteChunk * 2) std::string().swap(b.packed);
  return {};
}

Error ZipWriter::deflateMember(Member& m, const Source& source) {
  Buffers& b = *buffers_;
  b.raw.clear();
  b.packed.clear();
  const bool keepRaw = m.size <= limits_.memberBuffer;
  Deflater deflater;
  if (!deflater.ready) return Error::make("out of memory while compressing " + std::string(m.name));
  z_stream& z = deflater.stream;
  uLong crc = ::crc32(0L, Z_NULL, 0);
  std::uint64_t total = 0;

  // Runs deflate over what it was given, the output gathered in `packed`;
  // once that outgrows the member buffer, the member is streamed.
  const auto drain = [&](int flush) -> Error {
    int status = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(b.chunk.data());
      z.avail_out = static_cast<uInt>(b.chunk.size());
      status = deflate(&z, flush);
      if (status == Z_STREAM_ERROR)
        return Error::make("compressing " + std::string(m.name) + " failed");
      b.packed.append(b.chunk.data(), b.chunk.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    if (!m.streaming && b.packed.size() > limits_.memberBuffer) {
      if (Error e = emit(localHeader(m, kDeflated, 0, 0))) return e;
      m.streaming = true;
      std::string().swap(b.raw);
    }
    if (m.streaming && (b.packed.size() >= kWriteChunk || flush == Z_FINISH)) {
      if (Error e = emit(b.packed)) return e;
      m.packedSize += b.packed.size();
      b.packed.clear();
    }
    return {};
  };

  const auto changed = [&m]() {
    return Error::make(std::string(m.name) + " changed while it was packed");
  };
  for (;;) {
    Result<std::size_t> got = source(b.piece.data(), b.piece.size());
    if (got.error) return got.error;
    if (got.value == 0) break;
    total += got.value;
    if (total > m.size) return changed();
    crc =
        ::crc32(crc, reinterpret_cast<const Bytef*>(b.piece.data()), static_cast<uInt>(got.value));
    if (keepRaw && !m.streaming) b.raw.append(b.piece.data(), got.value);
    z.next_in = reinterpret_cast<Bytef*>(b.piece.data());
    z.avail_in = static_cast<uInt>(got.value);
    if (Error e = drain(Z_NO_FLUSH)) return e;
  }
  if (total != m.size) return changed();
  m.crc = static_cast<std::uint32_t>(crc);
  return drain(Z_FINISH);
}

Error ZipWriter::finishMember(Member& m) {
  Buffers& b = *buffers_;
  if (m.streaming) {
    // The header went out before the CRC-32 and the deflated size were
    // known: they are written into it now.
    m.method = kDeflated;
    std::string fix;
    put32(fix, m.crc);
    if (Error e = out_.writeAt(m.offset + 14, fix)) return e;
    fix.clear();
    if (m.zip64Sizes) {
      put64(fix, m.packedSize);
      return out_.writeAt(m.offset + kLocalSize + m.name.size() + 12, fix);
    }
    put32(fix, static_cast<std::uint32_t>(m.packedSize));
    return out_.writeAt(m.offset + 18, fix);
  }
  const bool store = b.packed.size() >= m.size;  // never for a member larger than the buffer
  m.method = store ? kStored : kDeflated;
  const std::string& data = store ? b.raw : b.packed;
  m.packedSize = data.size();
  if (Error e = emit(localHeader(m, m.method, m.crc, m.packedSize))) return e;
  return emit(data);
}

void ZipWriter::addDirectoryEntry(const Member& m) {
  const bool zip64Offset = m.offset >= limits_.zip64From;
  const bool zip64 = m.zip64Sizes || zip64Offset;
  std::string& d = directory_;
  put32(d, kCentralSignature);
  put16(d, kUnixHost | (zip64 ? kVersionZip64 : kVersionDeflate));
  put16(d, zip64 ? kVersionZip64 : kVersionDeflate);
  put16(d, kUtf8Names);
  put16(d, m.method);
  put16(d, kDosTime);
  put16(d, kDosDate);
  put32(d, m.crc);
  put32(d, m.zip64Sizes ? kAllOnes32 : static_cast<std::uint32_t>(m.packedSize));
  put32(d, m.zip64Sizes ? kAllOnes32 : static_cast<std::uint32_t>(m.size));
  put16(d, static_cast<std::uint32_t>(m.name.size()));
  put16(d, zip64 ? 4 + (m.zip64Sizes ? 16 : 0) + (zip64Offset ? 8 : 0) : 0);
  put16(d, 0);  // no comment
  put16(d, 0);  // disk 0
  put16(d, 0);  // no internal attributes
  put32(d, (kRegularFileType | (m.mode & 07777)) << 16);
  put32(d, zip64Offset ? kAllOnes32 : static_cast<std::uint32_t>(m.offset));
  d += m.name;
  if (zip64) {
    put16(d, 0x0001);
    put16(d, (m.zip64Sizes ? 16 : 0) + (zip64Offset ? 8 : 0));
    if (m.zip64Sizes) {
      put64(d, m.size);
      put64(d, m.packedSize);
    }
    if (zip64Offset) put64(d, m.offset);
  }
  ++count_;
}

Error ZipWriter::finish() {
  const std::uint64_t directoryOffset = written_;
  const std::uint64_t directorySize = directory_.size();
  if (Error e = emit(directory_)) return e;
  std::string().swap(directory_);
  const bool manyMembers = count_ > limits_.maxClassicMembers;
  const bool farDirectory = directoryOffset >= limits_.zip64From;
  const bool largeDirectory = directorySize >= limits_.zip64From;
  std::string end;
  if (manyMembers || farDirectory || largeDirectory) {
    const std::uint64_t recordOffset = written_;
    put32(end, kZip64EndSignature);
    put64(end, 44);  // the size of the rest of this record
    put16(end, kUnixHost | kVersionZip64);
    put16(end, kVersionZip64);
    put32(end, 0);  // this disk
    put32(end, 0);  // the disk of the central directory
    put64(end, count_);
    put64(end, count_);
    put64(end, directorySize);
    put64(end, directoryOffset);
    put32(end, kZip64LocatorSignature);
    put32(end, 0);  // the disk of the ZIP64 end record
    put64(end, recordOffset);
    put32(end, 1);  // disks in all
  }
  put32(end, kEndSignature);
  put16(end, 0);  // this disk
  put16(end, 0);  // the disk of the central directory
  put16(end, manyMembers ? 0xffff : static_cast<std::uint32_t>(count_));
  put16(end, manyMembers ? 0xffff : static_cast<std::uint32_t>(count_));
  put32(end, largeDirectory ? kAllOnes32 : static_cast<std::uint32_t>(directorySize));
  put32(end, farDirectory ? kAllOnes32 : static_cast<std::uint32_t>(directoryOffset));
  put16(end, 0);  // no comment
  return emit(end);
}

}  // namespace sl::kit
