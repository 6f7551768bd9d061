/*
 * Replaces a file by filling a temporary sibling and renaming it over the target, and also reads
 * input up to a limit, resolves directories and compares files. The order in replaceFile matters:
 * bytes, mode bits, sync, close, rename, then a sync of the directory. Until the rename the target
 * is untouched, and TemporaryName unlinks the sibling on an early return.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>

#include "platform/file_write.h"
#include "platform/descriptor_posix.h"
#include "platform/os_error_posix.h"

namespace sl::fs {

namespace {

using Descriptor = posix::UniqueFd;

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    // An empty path is the released state: nothing is left to remove.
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
    // write may take fewer bytes than offered; the rest goes in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

// A final link is followed, and a pipe or device can be read; a directory is refused.
Result<std::string> readInput(const std::string& path, std::size_t limit) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return {{}, posix::pathError("open", path, errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {{}, posix::pathError("read", path, errno)};
  if (S_ISDIR(st.st_mode)) return {{}, Error::make("read " + path + ": a directory")};
  std::string bytes;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // The size is only a hint that saves reallocations, held to the limit. The loop below decides
    // how much is really read.
    bytes.reserve(std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size)));
  }
  char buffer[65536];
  while (bytes.size() < limit) {
    // The limit is never passed: with a limit of 100000, the first read asks for 65536 bytes and,
    // if all arrive, the next for 34464. Longer input is cut without an error, so a result of
    // exactly `limit` bytes may be incomplete.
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

Result<std::string> realDirectory(const std::string& path) {
  // realpath allocates its answer with malloc when given no buffer, so it must go back through
  // free.
  struct Freed {
    void operator()(char* p) const { std::free(p); }
  };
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

Error replaceFile(const std::string& target, std::string_view bytes, std::uint32_t permissions) {
  const std::size_t slash = target.rfind('/');
  // The slash is kept: "out/a.zip" gives "out/", and a bare "a.zip" gives "". A sibling normally
  // shares the target's file system, which rename requires.
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::random_device random;
  int fd = -1;
  std::string temporary;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = dir + ".skill-launcher-kit." + std::to_string(random() % 1000000000);
    // O_EXCL refuses a name that exists, even as a link, so no other file is overwritten. A taken
    // name draws a new number, and the 101st collision is reported as the error.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
      return posix::pathError("create", temporary, errno);
    }
  }
  Descriptor file(fd);
  TemporaryName name(temporary);
  if (Error e = writeAll(file.get(), bytes, temporary)) return e;
  // fchmod is not subject to the umask, unlike the mode given to open.
  if (::fchmod(file.get(), static_cast<mode_t>(permissions & 07777)) != 0) {
    return posix::pathError("chmod", temporary, errno);
  }
  // On the disk before the rename: a crash never leaves `target` renamed to
  // a file whose bytes were not yet written.
  if (::fsync(file.get()) != 0) return posix::pathError("sync", temporary, errno);
  // Closed here so that its own failure (a full disk, say) is seen.
  if (::close(file.release()) != 0) return posix::pathError("close", temporary, errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    return posix::pathError("rename to", target, errno);
  }
  // The temporary name is gone after the rename, so the destructor must not unlink it.
  name.release();
  // And the rename itself, which lives in the directory.
  const std::string directory = dir.empty() ? "." : dir;
  const Descriptor parent(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return posix::pathError("open", directory, errno);
  // Some file systems cannot sync a directory and answer EINVAL, which is not counted as a
  // failure.
  if (::fsync(parent.get()) != 0 && errno != EINVAL) {
    return posix::pathError("sync", directory, errno);
  }
  return {};
}

}  // namespace sl::fs
