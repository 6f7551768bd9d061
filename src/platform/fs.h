// File-system queries: the only file-system calls the launcher makes (the
// kit alone also writes files, through platform/write/, which the launcher
// does not link). Every path is native and UTF-8. Errors carry the
// operation, the path and the system's reason; a missing entry (or a
// missing directory on its way) is of kind kNotFound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/error.h"

namespace sl::fs {

enum class FileType { kRegular, kDirectory, kSymlink, kOther };

struct FileStatus {
  FileType type = FileType::kOther;
  std::uint32_t permissions = 0;  // the low 12 mode bits; 0 where the system has none
  std::int64_t size = 0;
};

// The execute bits of owner, group and others in FileStatus::permissions.
inline constexpr std::uint32_t kAnyExecuteBit = 0111;

// Status of the entry at `path`; with followLinks false a link is reported
// as itself (on Windows every reparse point counts as a link).
Result<FileStatus> status(const std::string& path, bool followLinks);

struct DirectoryEntry {
  std::string name;
  // The type as the listing reports it: a link to a directory is a link.
  FileType type = FileType::kOther;
};

// The entries of a directory ("." and ".." left out), sorted in ascending
// byte order of their names.
Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path);

// Reading a file through a byte limit: the two failures are told apart.
struct ReadResult {
  std::string bytes;
  Error openError;  // the file could not be opened (nothing was read)
  Error readError;  // reading failed after the open
};

// Opens the file read-only without following a final link and without
// blocking (a named pipe put in a file's place is never waited on), reads at
// most `limit` bytes and closes it.
ReadResult readFileLimited(const std::string& path, std::size_t limit);

// What tells one directory from another while it is open: the device and
// file numbers on POSIX (nothing on Windows, where nothing is held open).
struct DirectoryIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

// An open directory: the base of queries that name an entry relative to it.
// A query through a held directory walks one name, not a whole path, so a
// deep tree costs no more per entry than a shallow one and knows no
// path-length limit (POSIX: only a single name is bounded, by NAME_MAX).
// Nothing through it follows a link: a link where a directory is opened is
// refused, and statuses are those of the entries themselves.
//
// Every call also takes the entry's whole native path. POSIX uses it only
// in error texts, which read as those of the whole-path queries above.
// Windows queries by that path (the "\\?\" form lifts the classic 260-unit
// limit to the system's 32,767 UTF-16 units), so a Directory there holds
// only its path and no handle.
class Directory {
 public:
  Directory() = default;
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  bool isOpen() const;

  // Opens the directory at `path`, refusing a final link (errors as
  // listDirectory's).
  static Result<Directory> open(const std::string& path);
  // Opens its subdirectory `name`, whose whole path is `path`, the same way.
  Result<Directory> openChild(const std::string& name, const std::string& path) const;
  // Opens its parent again, at `path`, and makes sure it is the directory
  // that had `identity` (so a tree moved during a walk is not mistaken for
  // itself).
  Result<Directory> openParent(const std::string& path, DirectoryIdentity identity) const;
  Result<DirectoryIdentity> identity(const std::string& path) const;

  // The status of entry `name` without following a link (as status(path,
  // false)).
  Result<FileStatus> status(const std::string& name, const std::string& path) const;
  // The directory's entries as listDirectory gives them; once per opening.
  Result<std::vector<DirectoryEntry>> list(const std::string& path) const;
  // readFileLimited of entry `name`.
  ReadResult readFileLimited(const std::string& name, const std::string& path,
                             std::size_t limit) const;

 private:
  friend class InputFile;  // opens a file of the directory (file_read.h)
  // The kit's writes through an open directory (platform/write/), which the
  // launcher does not link.
  friend struct DirectoryAccess;
#if defined(_WIN32)
  explicit Directory(std::string path) : path_(std::move(path)), open_(true) {}
  std::string path_;
  bool open_ = false;
#else
  explicit Directory(int fd) : fd_(fd) {}
  int fd_ = -1;
#endif
};

}  // namespace sl::fs
