// The one walk of a directory tree, by directory handles: the launcher's
// audits of a runtime directory, and the kit's manifest, pack, pack-skill
// and lint. The directory itself first, then depth first with each
// directory's entries in ascending byte order of their names and a
// subdirectory's contents right after its own entry (so bin/zz.exe comes
// before bin.txt). Links are never followed: an entry is entered only when
// its listing reports a directory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "support/error.h"

namespace sl {

// Directories held open at once by one walk or one path resolution
// (runtime_path.h). Deeper directories close their oldest open ancestor,
// which is opened again when the walk comes back to it; a tree thousands of
// levels deep is walked with this many descriptors.
inline constexpr std::size_t kOpenDirectories = 16;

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

  // Set by the visitor of a directory to leave its contents out of the
  // walk.
  mutable bool skipContents = false;
};

// What a walk does with a directory it can't open or list: returning no
// error leaves it out and goes on; returning one ends the walk with it.
using UnreadableDirectory = std::function<Error(const WalkEntry& directory, const Error& why)>;

// Calls `visit` for every entry below and including `root`, in walk order,
// and stops at the first error, its own (a status that can't be queried, a
// directory that can't be listed) or the visitor's, returning it unchanged;
// with `unreadable`, a directory that can't be opened or listed is handed to
// it instead. Iterative, and every query names one entry of an open
// directory, so neither the depth of a tree nor the length of its paths is
// bounded (on Windows, whose queries take whole paths, a path is bounded by
// the system's 32,767 UTF-16 units). At most kOpenDirectories directories
// are held open at once, however deep the tree.
Error walkTree(const std::string& root, const std::function<Error(const WalkEntry&)>& visit,
               const UnreadableDirectory& unreadable = nullptr);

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
