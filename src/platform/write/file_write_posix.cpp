/*
 * Reads inputs whole or copies them piece by piece, and writes files so that the target changes
 * only by a rename, using POSIX descriptors. A ReplacementFile goes through create(), write() and
 * writeAt(), finish() and publish() in that order; commit() joins the last two and replaceFile()
 * runs the whole chain. The flags open_ and pending_ record what is still to be undone, and
 * discard() acts on them from the destructor and from move assignment.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>
#include <utility>

#include "platform/descriptor_posix.h"
#include "platform/os_error_posix.h"
#include "platform/write/file_write.h"

namespace sl::fs {

namespace {

using Descriptor = posix::UniqueFd;

// Writes at an explicit offset and leaves the descriptor's own position alone, so appends and
// overwrites can be mixed. pwrite may take fewer bytes than asked: if it writes 4 of 10 bytes at
// offset 100, the next turn writes the other 6 at 104.
Error writeAllAt(int fd, std::uint64_t offset, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return posix::pathError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

}  // namespace

Result<std::string> readInput(const std::string& path, std::size_t limit) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return {{}, posix::pathError("open", path, errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {{}, posix::pathError("read", path, errno)};
  // Opening a directory read-only succeeds, so it has to be refused by its type.
  if (S_ISDIR(st.st_mode)) return {{}, Error::make("read " + path + ": a directory")};
  std::string bytes;
  // The size only saves reallocations; the loop below still reads to the end or to `limit`, as a
  // pipe has no useful size and a file may grow.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size)));
  }
  char buffer[65536];
  while (bytes.size() < limit) {
    // With a limit of 100000, a full first read takes 65536 bytes and the next asks for at most
    // 34464.
    const ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return {{}, posix::pathError("read", path, errno)};
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return {std::move(bytes), {}};
}

Result<std::uint64_t> copyInput(const std::string& from, const std::string& to, std::uint64_t limit,
                                const interrupt::Watch* watch) {
  const Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (in.get() < 0) return {0, posix::pathError("open", from, errno)};
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return {0, posix::pathError("read", from, errno)};
  if (S_ISDIR(st.st_mode)) return {0, Error::make("read " + from + ": a directory")};
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
  if (out.get() < 0) return {0, posix::pathError("create", to, errno)};
  constexpr std::size_t kPiece = 1 << 16;
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  std::uint64_t copied = 0;
  for (;;) {
    if (watch != nullptr && watch->interrupted()) return {copied, watch->error()};
    const ssize_t n = ::read(in.get(), buffer.get(), kPiece);
    if (n < 0) {
      // Goes back through the watch check, so a signal that breaks off a blocked read can end the
      // copy.
      if (errno == EINTR) continue;
      return {copied, posix::pathError("read", from, errno)};
    }
    if (n == 0) break;
    // Compared with the room left, before the piece is written. After exactly `limit` bytes the
    // loop reads once more: the end of the input gives `limit`, a further byte gives `limit` + 1.
    if (static_cast<std::uint64_t>(n) > limit - copied) return {limit + 1, {}};
    if (Error e = writeAllAt(out.get(), copied,
                             std::string_view(buffer.get(), static_cast<std::size_t>(n)), to)) {
      return {copied, e};
    }
    copied += static_cast<std::uint64_t>(n);
  }
  if (::close(out.release()) != 0) return {copied, posix::pathError("close", to, errno)};
  return {copied, {}};
}

Result<std::string> realDirectory(const std::string& path) {
  struct Freed {
    void operator()(char* p) const { std::free(p); }
  };
  // realpath allocates the result with malloc when given no buffer, hence the deleter that calls
  // free.
  const std::unique_ptr<char, Freed> real(::realpath(path.c_str(), nullptr));
  if (!real) return {{}, posix::pathError("resolve", path, errno)};
  return {std::string(real.get()), {}};
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Taking both flags leaves the source with nothing to close or unlink.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : handle_(other.handle_),
      open_(std::exchange(other.open_, false)),
      pending_(std::exchange(other.pending_, false)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      size_(other.size_) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is given up first, or its descriptor and temporary file would be left
    // behind.
    discard();
    handle_ = other.handle_;
    open_ = std::exchange(other.open_, false);
    pending_ = std::exchange(other.pending_, false);
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    size_ = other.size_;
  }
  return *this;
}

ReplacementFile::~ReplacementFile() {
  discard();
}

void ReplacementFile::discard() {
  if (open_) ::close(handle_);
  if (pending_) ::unlink(temporary_.c_str());
  open_ = false;
  pending_ = false;
}

Result<ReplacementFile> ReplacementFile::create(const std::string& target) {
  Result<ReplacementFile> result;
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::random_device random;
  int fd = -1;
  std::string temporary;
  // Only a name already taken is tried again, up to 101 opens in total; O_EXCL refuses an existing
  // file or link.
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = dir + ".skill-launcher-kit." + std::to_string(random() % 1000000000);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
      result.error = posix::pathError("create", temporary, errno);
      return result;
    }
  }
  ReplacementFile& file = result.value;
  file.handle_ = fd;
  file.open_ = true;
  file.pending_ = true;
  file.target_ = target;
  file.temporary_ = std::move(temporary);
  return result;
}

Error ReplacementFile::write(std::string_view bytes) {
  if (Error e = writeAllAt(handle_, size_, bytes, temporary_)) return e;
  // Moved on only after a full write; writeAt() leaves it alone, so the next write() still appends
  // at the end.
  size_ += bytes.size();
  return {};
}

Error ReplacementFile::writeAt(std::uint64_t offset, std::string_view bytes) {
  return writeAllAt(handle_, offset, bytes, temporary_);
}

Error ReplacementFile::finish(std::uint32_t permissions) {
  // Sets the mode past the 0600 of create(). The mask drops file type bits: 0100644 becomes 0644.
  if (::fchmod(handle_, static_cast<mode_t>(permissions & 07777)) != 0) {
    return posix::pathError("chmod", temporary_, errno);
  }
  // On the disk before the rename: a crash never leaves `target` renamed to
  // a file whose bytes were not yet written.
  if (::fsync(handle_) != 0) return posix::pathError("sync", temporary_, errno);
  // Closed here so that its own failure (a full disk, say) is seen.
  open_ = false;
  // With open_ already false, discard() will not close the descriptor again, but it still unlinks
  // the temporary file if this fails.
  if (::close(handle_) != 0) return posix::pathError("close", temporary_, errno);
  return {};
}

Error ReplacementFile::publish() {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return posix::pathError("rename to", target_, errno);
  }
  // The temporary name is gone now, so discard() must not unlink it, even if a step below fails.
  pending_ = false;
  // And the rename itself, which lives in the directory.
  const std::size_t slash = target_.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
  const Descriptor parent(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return posix::pathError("open", directory, errno);
  // EINVAL is how a file system says that it cannot sync a directory, so it is not taken as a
  // failure.
  if (::fsync(parent.get()) != 0 && errno != EINVAL) {
    return posix::pathError("sync", directory, errno);
  }
  return {};
}

Error ReplacementFile::commit(std::uint32_t permissions) {
  if (Error e = finish(permissions)) return e;
  return publish();
}

Error replaceFile(const std::string& target, std::string_view bytes, std::uint32_t permissions) {
  Result<ReplacementFile> file = ReplacementFile::create(target);
  if (file.error) return file.error;
  if (Error e = file.value.write(bytes)) return e;
  return file.value.commit(permissions);
}

}  // namespace sl::fs
