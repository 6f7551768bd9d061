// Writing whole files, for the kit (the launcher never writes a file). A
// file is written under a temporary name beside its target and renamed over
// it, so a reader sees the old file or the new one and a failure leaves the
// target as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::fs {

// Whether two paths name one file (the same device and file number, links
// followed); false when either does not exist.
Result<bool> sameFile(const std::string& a, const std::string& b);

// A file written piece by piece under a temporary name beside its target,
// and renamed over the target by commit(). Until then the target is as it
// was; a ReplacementFile dropped without commit() removes its temporary
// file. For files too large to be held in memory.
class ReplacementFile {
 public:
#if defined(_WIN32)
  using NativeHandle = void*;
#else
  using NativeHandle = int;
#endif

  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ~ReplacementFile();

  // Creates the temporary file beside `target`.
  static Result<ReplacementFile> create(const std::string& target);

  // Appends `bytes`.
  Error write(std::string_view bytes);
  // Writes `bytes` over what was written at `offset` (within the file so far).
  Error writeAt(std::uint64_t offset, std::string_view bytes);
  // Gives the file the mode bits `permissions` exactly (no umask; ignored on
  // Windows), closes it and renames it to the target, replacing a file there.
  Error commit(std::uint32_t permissions);

 private:
  void discard();

  NativeHandle handle_{};
  bool open_ = false;
  std::string target_;
  std::string temporary_;
  std::uint64_t size_ = 0;
};

// Writes `bytes` to a new file beside `target`, gives it the mode bits
// `permissions` exactly (no umask; ignored on Windows), and renames it to
// `target`, replacing a file there. On failure the temporary file is removed
// and nothing else has changed.
Error replaceFile(const std::string& target, std::string_view bytes, std::uint32_t permissions);

}  // namespace sl::fs
