// The walk shared by both audits of a runtime directory: the directory
// itself first, then depth first with each directory's entries in ascending
// byte order of their names and a subdirectory's contents right after its
// own entry (so bin/zz.exe comes before bin.txt). Links are never followed:
// an entry is entered only when its listing reports a directory.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "support/error.h"

namespace sl {

struct WalkEntry {
  const std::string& nativePath;
  // Relative to the walked directory, "/"-separated; "." for the directory
  // itself.
  std::string_view relativePath;
  // The type as the listing reports it (for the walked directory itself, as
  // its status without following links reports it).
  fs::FileType type;
  // The open directory that holds the entry and the entry's name in it;
  // null for the walked directory itself.
  const fs::Directory* parent = nullptr;
  const std::string* name = nullptr;

  // The entry's own status, without following a link: asked of its
  // directory, so it costs one name's lookup whatever the depth.
  Result<fs::FileStatus> status() const {
    if (parent == nullptr) return fs::status(nativePath, /*followLinks=*/false);
    return parent->status(*name, nativePath);
  }
};

// Calls `visit` for every entry in walk order and stops at the first error,
// its own (a status that can't be queried, a directory that can't be
// listed) or the visitor's, returning it unchanged. Iterative, and every
// query names one entry of an open directory, so neither the depth of a tree
// nor the length of its paths is bounded (on Windows, whose queries take
// whole paths, a path is bounded by the system's 32,767 UTF-16 units). At
// most a few directories are held open at once, however deep the tree.
Error walkRuntimeTree(const std::string& runtimeDir,
                      const std::function<Error(const WalkEntry&)>& visit);

// Kind kUnsafeRuntimeEntry; the detail is `relative`.
Error unsafeRuntimeEntryError(std::string relative);

// Walks the runtime directory and refuses the first entry that is neither a
// directory nor a regular file with unsafeRuntimeEntryError; a failure of
// the walk or of a status query is returned unchanged.
Error validateRuntimeEntryTypes(const std::string& runtimeDir);

// The same walk going on past refused entries: appends the relative path of
// every entry that is neither a directory nor a regular file to `unsafe`.
Error listUnsafeRuntimeEntries(const std::string& runtimeDir, std::vector<std::string>& unsafe);

}  // namespace sl
