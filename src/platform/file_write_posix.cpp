#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/file_write.h"
#include "platform/os_error_posix.h"

namespace sl::fs {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  // Closes now; the close's own failure is the caller's to report.
  int close() {
    const int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

Error writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return posix::pathError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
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

Error replaceFile(const std::string& target, std::string_view bytes, std::uint32_t permissions) {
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
      return posix::pathError("create", temporary, errno);
    }
  }
  Descriptor file(fd);
  TemporaryName name(temporary);
  if (Error e = writeAll(file.get(), bytes, temporary)) return e;
  if (::fchmod(file.get(), static_cast<mode_t>(permissions & 07777)) != 0) {
    return posix::pathError("chmod", temporary, errno);
  }
  if (file.close() != 0) return posix::pathError("close", temporary, errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    return posix::pathError("rename to", target, errno);
  }
  name.release();
  return {};
}

}  // namespace sl::fs
