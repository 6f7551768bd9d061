// The author's paths as the kit compares them: the command line's relative
// paths taken against the current directory, and whether a file the kit is
// asked to write would land inside a tree it reads.
#pragma once

#include <string>

namespace sl::kit {

// The absolute, cleaned form of `path` against the current directory (links
// are not resolved); the cleaned path itself when the current directory
// can't be found.
std::string absolutePath(const std::string& path);

// True when `path` lies below `directory`. Both are made absolute and
// cleaned, and the links on their way are resolved (a link to the tree must
// not smuggle an archive into it); the last name of `path` is kept as it
// is, for the kit replaces a link of that name rather than writing through
// it.
bool inside(const std::string& path, const std::string& directory);

}  // namespace sl::kit
