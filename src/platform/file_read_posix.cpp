/*
 * Reads regular files by position through a descriptor that InputFile owns. The public ways to
 * open all meet in openAt, which opens first and then checks type and size on the descriptor
 * itself, so the answers concern the very file that readAt will read, even if the path is renamed
 * meanwhile. The open_ flag says whether there is a descriptor to close, and a move hands that
 * duty over.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_read.h"
#include "platform/fs.h"
#include "platform/os_error_posix.h"

namespace sl::fs {

// The descriptor number is merely copied, so clearing open_ in the source is what keeps two
// objects from closing it.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_),
      open_(std::exchange(other.open_, false)),
      path_(std::move(other.path_)),
      size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    // Closed before handle_ is overwritten, or the old descriptor would leak.
    close();
    handle_ = other.handle_;
    open_ = std::exchange(other.open_, false);
    path_ = std::move(other.path_);
    size_ = other.size_;
  }
  return *this;
}

InputFile::~InputFile() {
  close();
}

void InputFile::close() {
  if (open_) ::close(handle_);
  open_ = false;
}

Result<InputFile> InputFile::open(const std::string& path) {
  return openAt(AT_FDCWD, path.c_str(), path);
}

Result<InputFile> InputFile::openFollowingLinks(const std::string& path) {
  return openAt(AT_FDCWD, path.c_str(), path, /*followLinks=*/true);
}

Result<InputFile> InputFile::openIn(const Directory& directory, const std::string& name,
                                    const std::string& path) {
  return openAt(directory.fd_, name.c_str(), path);
}

Result<InputFile> InputFile::openAt(int directory, const char* name, const std::string& path,
                                    bool followLinks) {
  Result<InputFile> result;
  // O_NONBLOCK: a named pipe put in place of the file is never waited on;
  // O_NOFOLLOW: neither is a link put there.
  const int fd =
      ::openat(directory, name,
               O_RDONLY | (followLinks ? 0 : O_NOFOLLOW) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result.error = posix::pathError("open", path, errno);
    return result;
  }
  InputFile& file = result.value;
  file.handle_ = fd;
  file.open_ = true;
  file.path_ = path;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    result.error = posix::pathError("read", path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    result.error = Error::make("open " + path + ": not a regular file");
  } else {
    file.size_ = static_cast<std::uint64_t>(st.st_size);
  }
  // The result still carries the file on an error, so it is closed here and a refused file comes
  // back not open.
  if (result.error) file.close();
  return result;
}

Result<std::size_t> InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t count) const {
  std::size_t got = 0;
  while (got < count) {
    // pread takes its own offset and leaves the descriptor's position alone, so calls do not
    // disturb one another. A short read is continued: if 60 of 100 bytes arrive, the next call
    // asks for 40 at offset + 60.
    const ssize_t n = ::pread(handle_, buffer + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return {got, posix::pathError("read", path_, errno)};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {got, {}};
}

}  // namespace sl::fs
