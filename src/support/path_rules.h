// Lexical path rules for the two path flavours the launcher meets: POSIX
// ("/" only) and Windows (drive letters, UNC and device prefixes, "\" and
// "/" both separators, "\" native). Nothing here touches the file system, so
// both flavours are tested on every host; the launcher uses kNativeFlavor.
//
// Kept on purpose: the clean is lexical ("a/../b" is "b" whatever "a" is on
// disk), as the answers' paths are; the Windows flavour applies on every host
// so that a package checked here is safe where it will run.
#pragma once

#include <string>
#include <string_view>

namespace sl {

enum class PathFlavor { kPosix, kWindows };

#if defined(_WIN32)
inline constexpr PathFlavor kNativeFlavor = PathFlavor::kWindows;
#else
inline constexpr PathFlavor kNativeFlavor = PathFlavor::kPosix;
#endif

// "/" or "\".
char pathSeparator(PathFlavor flavor);
bool isPathSeparator(PathFlavor flavor, char c);

// Length of the volume name at the start of a Windows path ("C:" with an
// ASCII letter, "\\host\share", "\\?\C:" and the like); always 0 for POSIX.
std::size_t volumeNameLength(PathFlavor flavor, std::string_view path);

// Shortest equivalent path by lexical processing: separators made native and
// collapsed, "." elements removed, each ".." removing the element before it
// (a ".." at a root is dropped), no trailing separator except at a root, and
// "." for an empty result. Windows: the volume name is kept as it is (slashes
// converted), a path without one never gains one (".\" or "\." is put in
// front instead), and cleaning a clean path changes nothing.
std::string cleanPath(PathFlavor flavor, std::string_view path);

// Joins two elements with one separator and cleans the result; an empty
// element is ignored, and two empty ones give "". Windows: after a bare drive
// ("C:") no separator is put, so the element stays drive-relative.
std::string joinPath(PathFlavor flavor, std::string_view a, std::string_view b);

// POSIX: begins with "/". Windows: a drive letter, a colon and a separator,
// or two separators (UNC and device paths); "\x", "x" and "C:x" are not.
bool isAbsolutePath(PathFlavor flavor, std::string_view path);

// Everything but the last element, cleaned; "." when there is no separator.
// The directory part of a root is the root itself. The volume name is kept.
std::string dirPath(PathFlavor flavor, std::string_view path);

// Replaces each "/" by the flavour's separator (no change on POSIX).
std::string fromSlash(PathFlavor flavor, std::string_view path);

}  // namespace sl
