#include "kit/zip_writer.h"

#include <limits>
#include <utility>

#include "kit/deflate.h"

namespace sl::kit {

namespace {

constexpr std::uint16_t kVersionNeeded = 20;             // 2.0: deflate
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | 20;  // Unix host, 2.0
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kDosTime = 0;                        // 00:00:00
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::uint32_t kRegularFileType = 0100000;
constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

Error tooLarge() {
  return Error::make(
      "the archive would need ZIP64 (a file or the whole archive of 4 GiB or more, or more than "
      "65,535 files), which the kit does not write");
}

}  // namespace

Error ZipWriter::add(std::string_view name, std::string_view data, std::uint32_t mode) {
  if (data.size() >= kLimit || count_ >= 0xffff || name.size() > 0xffff) return tooLarge();
  const std::uint64_t offset = archive_.size();
  if (offset >= kLimit) return tooLarge();
  std::string packed = deflateRaw(data);
  std::uint16_t method = kDeflated;
  if (packed.size() >= data.size()) {
    packed.assign(data);
    method = kStored;
  }
  const std::uint32_t crc = crc32(data);

  auto common = [&](std::string& out) {
    put16(out, kVersionNeeded);
    put16(out, kUtf8Names);
    put16(out, method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(packed.size()));
    put32(out, static_cast<std::uint32_t>(data.size()));
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);  // no extra field
  };

  put32(archive_, 0x04034b50);
  common(archive_);
  archive_ += name;
  archive_ += packed;
  if (archive_.size() >= kLimit) return tooLarge();

  put32(directory_, 0x02014b50);
  put16(directory_, kVersionMadeBy);
  common(directory_);
  put16(directory_, 0);  // no comment
  put16(directory_, 0);  // disk 0
  put16(directory_, 0);  // no internal attributes
  put32(directory_, (kRegularFileType | (mode & 07777)) << 16);
  put32(directory_, static_cast<std::uint32_t>(offset));
  directory_ += name;
  ++count_;
  return {};
}

Result<std::string> ZipWriter::finish() {
  const std::uint64_t directoryOffset = archive_.size();
  if (directoryOffset + directory_.size() >= kLimit) return {{}, tooLarge()};
  std::string out = std::move(archive_);
  out += directory_;
  put32(out, 0x06054b50);
  put16(out, 0);  // this disk
  put16(out, 0);  // the disk of the central directory
  put16(out, count_);
  put16(out, count_);
  put32(out, static_cast<std::uint32_t>(directory_.size()));
  put32(out, static_cast<std::uint32_t>(directoryOffset));
  put16(out, 0);  // no comment
  archive_.clear();
  directory_.clear();
  count_ = 0;
  return {std::move(out), {}};
}

}  // namespace sl::kit
