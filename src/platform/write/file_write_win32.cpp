/*
 * Does the same file work through Win32 handles: inputs are read or copied in pieces, and a target
 * is replaced by moving a finished temporary file over it. Paths pass through win32::apiPath() on
 * their way to the system, and GetLastError() is turned into an Error at the call that failed. A
 * ReplacementFile is created, written, finished and published in that order, and its flags open_
 * and pending_ tell discard() what to clean up. The handle must be closed before the file is moved
 * or deleted, as it is opened without sharing.
 */
#include <windows.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

#include "platform/handle_win32.h"
#include "platform/os_error_win32.h"
#include "platform/write/file_write.h"

namespace sl::fs {

namespace {

using Handle = win32::UniqueHandle;

// Asks for no read or write access, which is enough to query a file's identity.
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory too. False means that the
// path could not be opened or queried, and `info` is then not to be used.
bool fileId(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const Handle h(::CreateFileW(win32::apiPath(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return h.valid() && ::GetFileInformationByHandle(h.get(), &info);
}

// Writes at an explicit offset carried in OVERLAPPED, in pieces of at most 1 MiB so that the
// length fits a DWORD. The handles passed here are opened without FILE_FLAG_OVERLAPPED, so
// WriteFile returns when the piece is done.
Error writeAllAt(HANDLE file, std::uint64_t offset, std::string_view bytes,
                 const std::string& path) {
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    OVERLAPPED at{};
    // The 64-bit offset is split in two: 0x100000005 becomes Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD wrote = 0;
    if (!::WriteFile(file, bytes.data(), want, &wrote, &at)) {
      return win32::pathError("write", path, ::GetLastError());
    }
    bytes.remove_prefix(wrote);
    offset += wrote;
  }
  return {};
}

}  // namespace

Result<std::string> readInput(const std::string& path, std::size_t limit) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened, which is how one is refused.
  // Full sharing lets the input be read while another program has it open, for writing too.
  const Handle h(::CreateFileW(win32::apiPath(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return {{}, win32::pathError("open", path, ::GetLastError())};
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < limit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit - bytes.size()));
    DWORD got = 0;
    if (!::ReadFile(h.get(), buffer, want, &got, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;  // a pipe's writer is done
      return {{}, win32::pathError("read", path, code)};
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return {std::move(bytes), {}};
}

Result<std::uint64_t> copyInput(const std::string& from, const std::string& to, std::uint64_t limit,
                                const interrupt::Watch* watch) {
  const Handle in(::CreateFileW(win32::apiPath(from).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in.valid()) return {0, win32::pathError("open", from, ::GetLastError())};
  // CREATE_NEW fails if the name exists, and the share mode of 0 keeps others from opening the
  // copy while it is being written.
  const Handle out(::CreateFileW(win32::apiPath(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.valid()) return {0, win32::pathError("create", to, ::GetLastError())};
  constexpr DWORD kPiece = 1 << 16;
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  std::uint64_t copied = 0;
  for (;;) {
    if (watch != nullptr && watch->interrupted()) return {copied, watch->error()};
    DWORD got = 0;
    if (!::ReadFile(in.get(), buffer.get(), kPiece, &got, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE) break;  // a pipe's writer is done
      return {copied, win32::pathError("read", from, code)};
    }
    if (got == 0) break;
    // A piece that would pass `limit` is not written. With a limit of 100 and 60 bytes copied, 40
    // more still fit, while 41 return 101.
    if (got > limit - copied) return {limit + 1, {}};
    if (Error e = writeAllAt(out.get(), copied, std::string_view(buffer.get(), got), to)) {
      return {copied, e};
    }
    copied += got;
  }
  return {copied, {}};
}

Result<std::string> realDirectory(const std::string& path) {
  const Handle h(::CreateFileW(win32::apiPath(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return {{}, win32::pathError("resolve", path, ::GetLastError())};
  std::wstring buffer(512, L'\0');
  // On success the call returns the length without the terminating null, which is less than the
  // buffer's size. When the buffer is too small it returns the size needed, null included: a path
  // of 600 characters gives 601, and the second turn then returns 600 and fits.
  for (;;) {
    const DWORD n =
        ::GetFinalPathNameByHandleW(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n == 0) return {{}, win32::pathError("resolve", path, ::GetLastError())};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n);
  }
  // "\\?\C:\dir" and "\\?\UNC\server\share": the form people write.
  std::wstring_view view = buffer;
  // The eight characters of the prefix are replaced by two backslashes, giving "\\server\share".
  // This test must come before the shorter prefix below, which would match as well and leave
  // "UNC\server\share".
  if (view.starts_with(L"\\\\?\\UNC\\")) {
    return {"\\\\" + win32::narrow(view.substr(8)), {}};
  }
  if (view.starts_with(L"\\\\?\\")) view.remove_prefix(4);
  return {win32::narrow(view), {}};
}

bool sameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  if (!fileId(a, ia) || !fileId(b, ib)) return false;
  // The file index is unique only within a volume, so the serial number has to match too.
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// The handle is copied, but the flags are taken from the source, so only the new object closes and
// deletes.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : handle_(other.handle_),
      open_(std::exchange(other.open_, false)),
      pending_(std::exchange(other.pending_, false)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      size_(other.size_) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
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
  // Closed first: the handle does not share delete access, so DeleteFileW would fail while it is
  // open.
  if (open_) ::CloseHandle(handle_);
  if (pending_) ::DeleteFileW(win32::apiPath(temporary_).c_str());
  open_ = false;
  pending_ = false;
}

Result<ReplacementFile> ReplacementFile::create(const std::string& target) {
  Result<ReplacementFile> result;
  const std::size_t slash = target.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::random_device random;
  std::string temporary;
  HANDLE raw = INVALID_HANDLE_VALUE;
  for (int attempt = 0; raw == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = dir + ".skill-launcher-kit." + std::to_string(random() % 1000000000);
    raw = ::CreateFileW(win32::apiPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read at once, before another call can replace it. Only ERROR_FILE_EXISTS leads to a new
    // name, and the 101st failure is returned whatever its cause.
    const DWORD code = ::GetLastError();
    if (raw == INVALID_HANDLE_VALUE && (code != ERROR_FILE_EXISTS || attempt >= 100)) {
      result.error = win32::pathError("create", temporary, code);
      return result;
    }
  }
  ReplacementFile& file = result.value;
  // Set only once the file exists; on the error return above, both flags are still false and the
  // destructor does nothing.
  file.handle_ = raw;
  file.open_ = true;
  file.pending_ = true;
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

Error ReplacementFile::finish(std::uint32_t) {
  // On the disk before the rename, and the rename written through: a crash
  // leaves the old file or the whole new one.
  if (!::FlushFileBuffers(handle_)) {
    return win32::pathError("sync", temporary_, ::GetLastError());
  }
  // Closed here so that its own failure is seen.
  open_ = false;
  // If this fails, pending_ is still set and discard() deletes the temporary file.
  if (!::CloseHandle(handle_)) return win32::pathError("close", temporary_, ::GetLastError());
  return {};
}

Error ReplacementFile::publish() {
  // MOVEFILE_WRITE_THROUGH makes the call wait until the move is on the disk, so no directory is
  // flushed here as it is on POSIX.
  if (!::MoveFileExW(win32::apiPath(temporary_).c_str(), win32::apiPath(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return win32::pathError("rename to", target_, ::GetLastError());
  }
  pending_ = false;
  return {};
}

Error ReplacementFile::commit(std::uint32_t permissions) {
  if (Error e = finish(permissions)) return e;
  return publish();
}

Error replaceFile(const std::string& target, std::string_view bytes, std::uint32_t permissions) {
  Result<ReplacementFile> file = ReplacementFile::create(target);
  if (file.error) return file.error;
  // An early return destroys `file`, which closes and deletes the temporary file and leaves the
  // target untouched.
  if (Error e = file.value.write(bytes)) return e;
  return file.value.commit(permissions);
}

}  // namespace sl::fs
