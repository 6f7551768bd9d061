// The files of a tree the kit has walked, opened again by the
// "/"-separated paths the walk gave them: each through the open directory
// that holds it, as the walk reached it, so a tree deeper than the system's
// whole-path limit is read as a shallow one (runs of files in one directory
// share their directories; see RuntimeResolver). Nothing is reached through
// a link.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_read.h"
#include "support/error.h"
#include "validation/runtime_path.h"

namespace sl::kit {

class TreeReader {
 public:
  explicit TreeReader(std::string root);

  // The regular file at `relativePath` below the root. A link or anything
  // but a directory on its way, or anything but a regular file at its end,
  // is refused (the tree changed since it was walked). Errors read "cannot
  // read PATH: REASON", in English.
  Result<fs::InputFile> open(std::string_view relativePath);

  // The file's native path, as the last open() built it.
  const std::string& nativePath() const { return native_; }

 private:
  RuntimeResolver resolver_;
  std::string native_;
};

}  // namespace sl::kit
