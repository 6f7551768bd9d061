// The kit's own file work (the launcher never writes a file, and reads the
// runtime without following links, in fs.h): the author's inputs, read the
// way any tool reads them, and whole files written under a temporary name
// beside their target and renamed over it, so a reader sees the old file or
// the new one and a failure leaves the target as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/native_handle.h"
#include "platform/write/interrupt.h"
#include "support/error.h"

namespace sl::fs {

// Reads an input the author names: links are followed and a pipe (a shell's
// process substitution, say) is read to its end. At most `limit` bytes are
// read; a file or pipe with more is cut there. A directory is refused.
Result<std::string> readInput(const std::string& path, std::size_t limit);

// Copies an input the author names (links followed, a pipe read to its
// end) into `to`, a new file (nothing of that name may exist), piece by
// piece: for an input that must be read at other places than its start,
// such as a ZIP archive given through a pipe. Returns the bytes copied, or
// `limit` + 1 once more than `limit` came (the rest is not read); stops
// with `watch`'s error when it notes an interrupt. A directory is refused.
// What was copied is left at `to` for the caller, who owns that place.
Result<std::uint64_t> copyInput(const std::string& from, const std::string& to, std::uint64_t limit,
                                const interrupt::Watch* watch);

// The absolute path of an existing directory with every link on the way
// resolved.
Result<std::string> realDirectory(const std::string& path);

// Whether two paths name one file (the same device and file number, links
// followed); false when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// A file written piece by piece under a temporary name beside its target,
// and renamed over the target by commit() (or finish() and then publish(),
// so that several files are all written before any is renamed). Until then
// the target is as it was; a ReplacementFile dropped before it was renamed
// removes its temporary file. For files too large to be held in memory.
class ReplacementFile {
 public:
  using NativeHandle = sl::NativeHandle;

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
  // Windows), flushes it to the disk and closes it; the target is as it was.
  Error finish(std::uint32_t permissions);
  // Renames the finished file to the target, replacing a file there, and
  // flushes the directory.
  Error publish();
  // finish(), then publish().
  Error commit(std::uint32_t permissions);

 private:
  void discard();

  NativeHandle handle_{};
  bool open_ = false;     // the handle is open
  bool pending_ = false;  // the temporary file exists and was not renamed
  std::string target_;
  std::string temporary_;
  std::uint64_t size_ = 0;
};

// Writes `bytes` to a new file beside `target`, gives it the mode bits
// `permissions` exactly (no umask; ignored on Windows), flushes it to the
// disk and renames it to `target`, replacing a file there; then flushes the
// directory, so that after a crash `target` is the old file or the whole new
// one, never an empty one. The temporary name is short whatever the
// target's, so a target name as long as the file system allows works. On
// failure the temporary file is removed and nothing else has changed.
Error replaceFile(const std::string& target, std::string_view bytes, std::uint32_t permissions);

}  // namespace sl::fs
