// File-system queries: the only file-system calls the launcher makes (the
// kit alone also writes files, through file_write.h). Every path is
// native and UTF-8. Errors carry the operation, the path and the
// system's reason; a missing entry (or a missing directory on its way) is of
// kind kNotFound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace sl::fs {

enum class FileType { kRegular, kDirectory, kSymlink, kOther };

struct FileStatus {
  FileType type = FileType::kOther;
  std::uint32_t permissions = 0;  // the low 12 mode bits; 0 where the system has none
  std::int64_t size = 0;
};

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

}  // namespace sl::fs
