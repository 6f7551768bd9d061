// Reading a file piece by piece, for the kit (the runtime ZIP is packed and
// read back in bounded memory, whatever the size of its files). The file
// is opened as readFileLimited opens it: a final link is never followed, a
// named pipe never waited on, and anything but a regular file is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/native_handle.h"
#include "support/error.h"

namespace sl::fs {

class Directory;

class InputFile {
 public:
  using NativeHandle = sl::NativeHandle;

  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  static Result<InputFile> open(const std::string& path);
  // Opens a file the author names: the same, but a final link is followed
  // (the author's own links are theirs to use).
  static Result<InputFile> openFollowingLinks(const std::string& path);
  // Opens entry `name` of an open directory, whose whole path is `path` (as
  // Directory's queries take them): one name's lookup, whatever the depth.
  static Result<InputFile> openIn(const Directory& directory, const std::string& name,
                                  const std::string& path);

  bool isOpen() const { return open_; }
  const std::string& path() const { return path_; }
  // The size when it was opened.
  std::uint64_t size() const { return size_; }

  // Reads up to `count` bytes from `offset`: fewer only at the end of the
  // file (0 there). Errors read "read PATH: REASON".
  Result<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t count) const;

 private:
  void close();
#if defined(_WIN32)
  static Result<InputFile> openPath(const std::string& path, bool followLinks);
#else
  static Result<InputFile> openAt(int directory, const char* name, const std::string& path,
                                  bool followLinks = false);
#endif

  NativeHandle handle_{};
  bool open_ = false;
  std::string path_;
  std::uint64_t size_ = 0;
};

}  // namespace sl::fs
