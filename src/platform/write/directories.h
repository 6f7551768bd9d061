// Making and removing directories, for the kit (the launcher never changes
// the file system): the trees `init` lays out and the scratch workspace of
// `try`. Paths are native and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::fs {

// Creates `path` and every missing directory above it; an existing
// directory is fine.
Error createDirectories(const std::string& path);

// Sets the mode bits of a file or directory (no umask; nothing on Windows).
Error setPermissions(const std::string& path, std::uint32_t permissions);

// A new, empty directory under the system's directory for temporary files,
// named `prefix` and a random suffix, readable by this user alone.
Result<std::string> makeTemporaryDirectory(std::string_view prefix);

// Removes `path` and everything below it. Links are removed, never
// followed, so nothing outside the tree is touched.
Error removeTree(const std::string& path);

// A new, empty directory beside `target` (in the directory that would hold
// it, so that renameDirectory can move it there), named "." + the target's
// last name + ".tmp-" and a random suffix.
Result<std::string> makeDirectoryBeside(const std::string& target);

// Moves the directory `from` to `to`, which must not exist; both on one
// file system.
Error renameDirectory(const std::string& from, const std::string& to);

}  // namespace sl::fs
