#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__) && !defined(SL_POSIX_PORTABLE)
#include <sys/syscall.h>
// The listing reads the directory's records itself (see Directory::list).
#define SL_LIST_WITH_GETDENTS 1
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/descriptor_posix.h"
#include "platform/fs.h"
#include "platform/os_error_posix.h"

namespace sl::fs {
namespace {

FileType typeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  if (S_ISLNK(mode)) return FileType::kSymlink;
  return FileType::kOther;
}

#ifndef SL_LIST_WITH_GETDENTS
class DirectoryHandle {
 public:
  explicit DirectoryHandle(DIR* dir) : dir_(dir) {}
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};
#endif

// The entries in ascending byte order of their names. Most names differ in
// their first eight bytes, so each name's first eight bytes are read once
// into a number whose order is theirs (big-endian, zero-padded: no name
// holds a zero byte, so a shorter name that is a prefix sorts first), and
// only names that agree there are compared in full. Small keys are sorted
// and the entries moved into place once.
std::vector<DirectoryEntry> sortedByName(std::vector<DirectoryEntry> entries) {
  struct Key {
    std::uint64_t prefix;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    std::uint64_t prefix = 0;
    if (name.size() >= 8) {
      std::memcpy(&prefix, name.data(), 8);
      if constexpr (std::endian::native == std::endian::little) prefix = __builtin_bswap64(prefix);
    } else {
      for (std::size_t b = 0; b < 8; ++b) {
        prefix = (prefix << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0U);
      }
    }
    keys.push_back(Key{prefix, i});
  }
  std::sort(keys.begin(), keys.end(), [&entries](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return entries[a.index].name < entries[b.index].name;
  });
  std::vector<DirectoryEntry> sorted;
  sorted.reserve(entries.size());
  for (const Key& key : keys) sorted.push_back(std::move(entries[key.index]));
  return sorted;
}

// O_NOFOLLOW and O_DIRECTORY: a directory swapped for a link or a pipe
// after it was looked at is refused instead of followed or waited on.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

Result<FileStatus> statusAt(int dirFd, const char* name, const std::string& path,
                            bool followLinks) {
  struct stat st;
  if (::fstatat(dirFd, name, &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return {{}, posix::pathError(followLinks ? "stat" : "lstat", path, errno)};
  }
  FileStatus s;
  s.type = typeOfMode(st.st_mode);
  s.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  s.size = static_cast<std::int64_t>(st.st_size);
  return {s, {}};
}

// Reads the file `name` of directory `dirFd` (AT_FDCWD: `name` is a whole
// path); `path` names it in errors.
ReadResult readFileAt(int dirFd, const char* name, const std::string& path, std::size_t limit) {
  ReadResult result;
  // O_NONBLOCK: a named pipe put in place of the file is never waited on;
  // O_NOFOLLOW: neither is a link put there.
  const posix::UniqueFd fd(
      ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    result.openError = posix::pathError("open", path, errno);
    return result;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    result.readError = posix::pathError("read", path, errno);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.openError = Error::make("open " + path + ": not a regular file");
    return result;
  }
  // Read straight into the result, with room for the whole file and the
  // byte after it (which tells a file longer than it was, or than the
  // limit); no buffer of its own, so no fresh stack pages to touch.
  std::string& bytes = result.bytes;
  const std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
  bytes.resize(std::min(limit, expected));
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      bytes.resize(filled);
      result.readError = posix::pathError("read", path, errno);
      return result;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    // A regular file gives less than asked only at its end: the file as
    // its status described it (and no byte more) has been read.
    if (filled < bytes.size() && filled == static_cast<std::size_t>(st.st_size)) break;
  }
  bytes.resize(filled);
  return result;
}

}  // namespace

Result<FileStatus> status(const std::string& path, bool followLinks) {
  return statusAt(AT_FDCWD, path.c_str(), path, followLinks);
}

Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path) {
  Result<Directory> dir = Directory::open(path);
  if (dir.error) return {{}, dir.error};
  return dir.value.list(path);
}

ReadResult readFileLimited(const std::string& path, std::size_t limit) {
  return readFileAt(AT_FDCWD, path.c_str(), path, limit);
}

Directory::Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

bool Directory::isOpen() const {
  return fd_ >= 0;
}

Result<Directory> Directory::open(const std::string& path) {
  // openat, not open: musl's open follows an O_CLOEXEC open with a second
  // system call for kernels older than the flag.
  const int fd = ::openat(AT_FDCWD, path.c_str(), kDirectoryFlags);
  if (fd < 0) return {{}, posix::pathError("open", path, errno)};
  return {Directory(fd), {}};
}

Result<Directory> Directory::openChild(const std::string& name, const std::string& path) const {
  const int fd = ::openat(fd_, name.c_str(), kDirectoryFlags);
  if (fd < 0) return {{}, posix::pathError("open", path, errno)};
  return {Directory(fd), {}};
}

Result<Directory> Directory::openParent(const std::string& path, DirectoryIdentity identity) const {
  // ".." is never a link, and the identity check tells whether it is still
  // the directory this one was opened from.
  const int fd = ::openat(fd_, "..", kDirectoryFlags);
  if (fd < 0) return {{}, posix::pathError("open", path, errno)};
  Directory parent(fd);
  Result<DirectoryIdentity> id = parent.identity(path);
  if (id.error) return {{}, id.error};
  if (id.value.device != identity.device || id.value.file != identity.file) {
    return {{}, Error::make("open " + path + ": moved while it was being read")};
  }
  return {std::move(parent), {}};
}

Result<DirectoryIdentity> Directory::identity(const std::string& path) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return {{}, posix::pathError("lstat", path, errno)};
  return {DirectoryIdentity{static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino)},
          {}};
}

Result<FileStatus> Directory::status(const std::string& name, const std::string& path) const {
  return statusAt(fd_, name.c_str(), path, /*followLinks=*/false);
}

ReadResult Directory::readFileLimited(const std::string& name, const std::string& path,
                                      std::size_t limit) const {
  return readFileAt(fd_, name.c_str(), path, limit);
}

namespace {

// One entry of a listing, from its name and the type the listing reports;
// false with `error` set when the type had to be asked for and the asking
// failed.
bool addEntry(int dirFd, const char* name, unsigned char type, const std::string& path,
              std::vector<DirectoryEntry>& entries, Error& error) {
  if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return true;
  DirectoryEntry entry;
  entry.name = name;
  switch (type) {
    case DT_REG:
      entry.type = FileType::kRegular;
      break;
    case DT_DIR:
      entry.type = FileType::kDirectory;
      break;
    case DT_LNK:
      entry.type = FileType::kSymlink;
      break;
    case DT_UNKNOWN: {
      // Some file systems don't report types in listings.
      struct stat st;
      if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = posix::pathError("lstat", path + "/" + name, errno);
        return false;
      }
      entry.type = typeOfMode(st.st_mode);
      break;
    }
    default:
      entry.type = FileType::kOther;
      break;
  }
  entries.push_back(std::move(entry));
  return true;
}

}  // namespace

#ifdef SL_LIST_WITH_GETDENTS

Result<std::vector<DirectoryEntry>> Directory::list(const std::string& path) const {
  // The records straight from this descriptor: a directory stream would
  // take a second descriptor, a heap buffer and, with musl, five more
  // system calls per directory, and a walk lists every directory it meets.
  // A record (linux_dirent64): inode (8 bytes), offset (8), the record's
  // length (2), the type (1), then the name, ending in a zero byte.
  constexpr std::size_t kLengthAt = 16, kTypeAt = 18, kNameAt = 19;
  alignas(8) char buffer[8192];
  // No reservation: most directories of a runtime hold a few entries, and
  // a two-kilobyte block freed at once is what musl's malloc returns to the
  // kernel, one map and unmap per directory.
  std::vector<DirectoryEntry> entries;
  Error error;
  for (;;) {
    const long got = ::syscall(SYS_getdents64, fd_, buffer, sizeof buffer);
    if (got < 0) return {{}, posix::pathError("readdir", path, errno)};
    if (got == 0) break;
    for (std::size_t at = 0; at + kNameAt < static_cast<std::size_t>(got);) {
      std::uint16_t length;
      std::memcpy(&length, buffer + at + kLengthAt, sizeof length);
      const auto type = static_cast<unsigned char>(buffer[at + kTypeAt]);
      if (!addEntry(fd_, buffer + at + kNameAt, type, path, entries, error)) return {{}, error};
      if (length == 0) break;
      at += length;
    }
  }
  return {sortedByName(std::move(entries)), {}};
}

#else

Result<std::vector<DirectoryEntry>> Directory::list(const std::string& path) const {
  // The stream reads through a descriptor of its own and closes it, and
  // this one stays open for the queries of the entries.
  const int streamFd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (streamFd < 0) return {{}, posix::pathError("open", path, errno)};
  DirectoryHandle dir(::fdopendir(streamFd));
  if (dir.get() == nullptr) {
    const int err = errno;
    ::close(streamFd);
    return {{}, posix::pathError("open", path, err)};
  }
  // No reservation: most directories of a runtime hold a few entries, and
  // a two-kilobyte block freed at once is what musl's malloc returns to the
  // kernel, one map and unmap per directory.
  std::vector<DirectoryEntry> entries;
  Error error;
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return {{}, posix::pathError("readdir", path, errno)};
      break;
    }
    if (!addEntry(fd_, d->d_name, d->d_type, path, entries, error)) return {{}, error};
  }
  return {sortedByName(std::move(entries)), {}};
}

#endif

}  // namespace sl::fs
