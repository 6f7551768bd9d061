#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "platform/file_write.h"
#include "platform/os_error_posix.h"

namespace sl::fs {

namespace {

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

Result<bool> sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return {false, {}};
  return {sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino, {}};
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : handle_(other.handle_),
      open_(std::exchange(other.open_, false)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      size_(other.size_) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    discard();
    handle_ = other.handle_;
    open_ = std::exchange(other.open_, false);
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    size_ = other.size_;
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (!open_) return;
  ::close(handle_);
  ::unlink(temporary_.c_str());
  open_ = false;
}

Result<ReplacementFile> ReplacementFile::create(const std::string& target) {
  Result<ReplacementFile> result;
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device random;
  int fd = -1;
  std::string temporary;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = dir + "." + base + ".tmp" + std::to_string(random() % 1000000000);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
      result.error = posix::pathError("create", temporary, errno);
      return result;
    }
  }
  ReplacementFile& file = result.value;
  file.handle_ = fd;
  file.open_ = true;
  file.target_ = target;
  file.temporary_ = std::move(temporary);
  return result;
}

Error ReplacementFile::write(std::string_view bytes) {
  if (Error e = writeAllAt(handle_, size_, bytes, temporary_)) return e;
  size_ += bytes.size();
  return {};
}

Error ReplacementFile::writeAt(std::uint64_t offset, std::string_view bytes) {
  return writeAllAt(handle_, offset, bytes, temporary_);
}

Error ReplacementFile::commit(std::uint32_t permissions) {
  if (::fchmod(handle_, static_cast<mode_t>(permissions & 07777)) != 0) {
    return posix::pathError("chmod", temporary_, errno);
  }
  // Closed here so that its own failure (a full disk, say) is seen.
  const int fd = handle_;
  open_ = false;
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temporary_.c_str());
    return posix::pathError("close", temporary_, err);
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary_.c_str());
    return posix::pathError("rename to", target_, err);
  }
  return {};
}

Error replaceFile(const std::string& target, std::string_view bytes, std::uint32_t permissions) {
  Result<ReplacementFile> file = ReplacementFile::create(target);
  if (file.error) return file.error;
  if (Error e = file.value.write(bytes)) return e;
  return file.value.commit(permissions);
}

}  // namespace sl::fs
