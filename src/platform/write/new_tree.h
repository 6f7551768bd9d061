// A new directory tree written in one go: the kit's unpacking of an archive
// into a directory that did not exist. The caller has checked every name
// and the order before (each directory made once, before what it holds);
// these calls create and never replace anything (a name that exists
// already fails). Nothing is flushed to the disk: the trees written here
// are thrown away after use, and a failure leaves what was written for the
// caller to remove.
//
// On POSIX the tree is written through open directories, so neither its
// depth nor its paths' length is bounded, and at most kHeldDirectories are
// open at once; on Windows by whole paths ("\\?\" form, up to the system's
// 32,767 UTF-16 units).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/native_handle.h"
#include "support/error.h"

namespace sl::fs {

// What the file systems the kit writes to allow of the names below a new
// tree; checked before anything is written.
struct NameLimits {
  // One name: 255 bytes on POSIX systems, 255 UTF-16 units on Windows.
  std::size_t name = 255;
  bool utf16 = false;
  // A whole native path, root included, in the same units; 0 when there is
  // no limit (POSIX, through open directories).
  std::size_t path = 0;
};
NameLimits nameLimits();

class NewFile;

class NewTree {
 public:
  NewTree() = default;
  NewTree(NewTree&&) noexcept = default;
  NewTree& operator=(NewTree&&) noexcept = default;
  NewTree(const NewTree&) = delete;
  NewTree& operator=(const NewTree&) = delete;

  // Makes the directory `root`, which must not exist (its parent must).
  static Result<NewTree> create(const std::string& root);

  const std::string& root() const { return root_; }

  // Makes the directory `relative` ("/"-separated, below the root; the
  // directory that holds it made before).
  Error makeDirectory(std::string_view relative);
  // Creates the file `relative` (the same), empty and readable and writable
  // by its owner alone until NewFile::finish gives it its mode.
  Result<NewFile> createFile(std::string_view relative);

  // The native path of `relative`, for messages.
  std::string nativePath(std::string_view relative) const;

 private:
#if !defined(_WIN32)
  // Makes `directory` ("" for the root) the one the next call works in.
  Result<const Directory*> enter(std::string_view directory);

  // The directories entered last, from the root down; the deepest
  // kHeldDirectories hold their handle.
  struct Level {
    std::string name;
    Directory dir;
  };
  Directory rootDir_;
  std::vector<Level> chain_;
#endif
  std::string root_;
};

// Directories a NewTree holds open at once.
inline constexpr std::size_t kHeldDirectories = 8;

class NewFile {
 public:
  using NativeHandle = sl::NativeHandle;
  NewFile() = default;
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Closes a file never finished (its bytes stay for the caller to remove).
  ~NewFile();

  Error write(std::string_view bytes);
  // Gives the file the mode bits `permissions` exactly (no umask; nothing
  // on Windows) and closes it; a failed close fails.
  Error finish(std::uint32_t permissions);

 private:
  friend class NewTree;
  void close();
  NativeHandle handle_{};
  bool open_ = false;
  std::string path_;
};

}  // namespace sl::fs
