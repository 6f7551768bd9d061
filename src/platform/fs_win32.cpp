// File-system queries on Windows. Paths are UTF-8 inside the launcher and
// UTF-16 at every system call. A name-surrogate reparse point (symbolic
// link, junction, mount point) counts as a link when links are not
// followed; any other reparse point (a cloud-file placeholder, a
// deduplicated file) is the file or directory the system reports, so that
// trees under a synced folder can be used. An entry that is not on a disk (a
// device, a pipe) is neither a directory nor a regular file.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/handle_win32.h"
#include "platform/os_error_win32.h"
#include "platform/wide_win32.h"

namespace sl::fs {
namespace {

using Handle = win32::UniqueHandle;
using win32::kShareAll;

// Whether an entry with these attributes and reparse tag stands for another
// name (symbolic links, junctions and mount points do).
bool isLink(DWORD attributes, DWORD reparseTag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag);
}

FileType typeOfAttributes(DWORD attributes, DWORD reparseTag) {
  if (isLink(attributes, reparseTag)) return FileType::kSymlink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileType::kOther;
  return FileType::kRegular;
}

// The reparse tag of an opened entry; 0 when it has none or the system
// can't tell.
DWORD reparseTagOf(HANDLE file, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return 0;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) {
    // Unknown: taken as a link, the careful reading.
    return IO_REPARSE_TAG_SYMLINK;
  }
  return tag.ReparseTag;
}

std::int64_t sizeOf(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// For the rare file that can't be opened even for its attributes (one held
// open without sharing, such as a paging file): the attributes the
// directory records for it. They describe the entry itself, never the
// target of a link.
Result<FileStatus> statusFromDirectory(const std::string& path, const std::wstring& wpath,
                                       bool followLinks, const char* op, DWORD openError) {
  WIN32_FIND_DATAW data;
  const HANDLE found =
      ::FindFirstFileExW(wpath.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return {{}, win32::pathError(op, path, ::GetLastError())};
  ::FindClose(found);
  // For a reparse point the find data's first reserved field is its tag.
  const DWORD tag = data.dwReserved0;
  // A link that was to be followed can't be judged from its own entry.
  if (followLinks && isLink(data.dwFileAttributes, tag)) {
    return {{}, win32::pathError(op, path, openError)};
  }
  FileStatus s;
  s.type = typeOfAttributes(data.dwFileAttributes, tag);
  s.size = sizeOf(data.nFileSizeHigh, data.nFileSizeLow);
  return {s, {}};
}

}  // namespace

Result<FileStatus> status(const std::string& path, bool followLinks) {
  const char* op = followLinks ? "stat" : "lstat";
  const std::wstring wpath = win32::apiPath(path);
  // No data access is asked for, so neither read permission nor the
  // sharing mode of other openers stands in the way. Backup semantics let
  // directories be opened.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const Handle file(::CreateFileW(wpath.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, flags, nullptr));
  if (!file.valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION) {
      return statusFromDirectory(path, wpath, followLinks, op, code);
    }
    return {{}, win32::pathError(op, path, code)};
  }
  FileStatus s;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    s.type = FileType::kOther;
    return {s, {}};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    return {{}, win32::pathError(op, path, ::GetLastError())};
  }
  DWORD attributes = info.dwFileAttributes;
  // A followed link has been resolved; what is left of the reparse bit
  // belongs to a file that opens as itself (a deduplicated or cloud file).
  if (followLinks) attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
  s.type = typeOfAttributes(attributes, reparseTagOf(file.get(), attributes));
  s.size = sizeOf(info.nFileSizeHigh, info.nFileSizeLow);
  return {s, {}};
}

Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path) {
  const std::wstring wpath = win32::apiPath(path);
  // The directory is opened as itself (a reparse point is not followed) and
  // listed through that handle, so what is listed is what was looked at.
  const Handle dir(::CreateFileW(
      wpath.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!dir.valid()) return {{}, win32::pathError("open", path, ::GetLastError())};
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(dir.get(), &info)) {
    return {{}, win32::pathError("open", path, ::GetLastError())};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return {{}, win32::pathError("open", path, ERROR_DIRECTORY)};
  }
  if (isLink(info.dwFileAttributes, reparseTagOf(dir.get(), info.dwFileAttributes))) {
    return {{}, win32::pathError("open", path, ERROR_CANT_ACCESS_FILE)};
  }

  std::vector<DirectoryEntry> entries;
  // 64 KiB per call; DWORD-aligned as the records require.
  std::vector<DWORD> buffer(16384);
  const DWORD bufferBytes = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
  for (bool first = true;; first = false) {
    if (!::GetFileInformationByHandleEx(dir.get(), FileFullDirectoryInfo, buffer.data(),
                                        bufferBytes)) {
      const DWORD code = ::GetLastError();
      // An empty volume root has not even "." to report.
      if (code == ERROR_NO_MORE_FILES || (first && code == ERROR_FILE_NOT_FOUND)) break;
      return {{}, win32::pathError("readdir", path, code)};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (std::size_t offset = 0;;) {
      const auto* record = reinterpret_cast<const FILE_FULL_DIR_INFO*>(bytes + offset);
      const std::wstring_view name(record->FileName, record->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        entries.push_back(
            // For a reparse point the record's EaSize holds its tag.
            DirectoryEntry{win32::narrow(name),
                           typeOfAttributes(record->FileAttributes, record->EaSize)});
      }
      if (record->NextEntryOffset == 0) break;
      offset += record->NextEntryOffset;
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return {std::move(entries), {}};
}

ReadResult readFileLimited(const std::string& path, std::size_t limit) {
  ReadResult result;
  const std::wstring wpath = win32::apiPath(path);
  // A final reparse point is opened as itself and then refused when it is a
  // link, never followed.
  Handle file(::CreateFileW(wpath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) {
    result.openError = win32::pathError("open", path, ::GetLastError());
    return result;
  }
  // A pipe or a device is refused before any read, so nothing is waited on.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    result.openError = Error::make("open " + path + ": not a regular file");
    return result;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    result.readError = win32::pathError("read", path, ::GetLastError());
    return result;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      isLink(info.dwFileAttributes, reparseTagOf(file.get(), info.dwFileAttributes))) {
    result.openError = Error::make("open " + path + ": not a regular file");
    return result;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A placeholder or deduplicated file: its content is read through the
    // system's own handling of it.
    file.reset(::CreateFileW(wpath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
      result.openError = win32::pathError("open", path, ::GetLastError());
      return result;
    }
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  result.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, size + 1)));
  char buffer[65536];
  while (result.bytes.size() < limit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit - result.bytes.size()));
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, want, &got, nullptr)) {
      result.readError = win32::pathError("read", path, ::GetLastError());
      return result;
    }
    if (got == 0) break;
    result.bytes.append(buffer, got);
  }
  return result;
}

// Windows queries by whole path: a Directory holds its path, and each call
// is the whole-path query of the entry (the path it is given). Those paths
// reach the file API in their "\\?\" form, so the limit is the system's
// 32,767 UTF-16 units for a whole path; past it the query fails with the
// system's "file name too long" reason.

Directory::Directory(Directory&& other) noexcept
    : path_(std::move(other.path_)), open_(std::exchange(other.open_, false)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    path_ = std::move(other.path_);
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

Directory::~Directory() = default;

bool Directory::isOpen() const {
  return open_;
}

Result<Directory> Directory::open(const std::string& path) {
  return {Directory(path), {}};
}

Result<Directory> Directory::openChild(const std::string&, const std::string& path) const {
  return {Directory(path), {}};
}

Result<Directory> Directory::openParent(const std::string& path, DirectoryIdentity) const {
  return {Directory(path), {}};
}

Result<DirectoryIdentity> Directory::identity(const std::string&) const {
  return {DirectoryIdentity{}, {}};
}

Result<FileStatus> Directory::status(const std::string&, const std::string& path) const {
  return fs::status(path, /*followLinks=*/false);
}

Result<std::vector<DirectoryEntry>> Directory::list(const std::string& path) const {
  return listDirectory(path);
}

ReadResult Directory::readFileLimited(const std::string&, const std::string& path,
                                      std::size_t limit) const {
  return fs::readFileLimited(path, limit);
}

}  // namespace sl::fs
