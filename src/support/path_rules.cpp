#include "support/path_rules.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sl {

namespace {

bool isWindows(PathFlavor flavor) {
  return flavor == PathFlavor::kWindows;
}

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when `s` begins with `prefix`, comparing letters without regard to
// case and treating any two separators as equal, and the character after the
// prefix (if any) is a separator: "\\?" matches "//?/C:" but not "\\?x".
bool hasPrefixFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const bool prefixSep = isPathSeparator(PathFlavor::kWindows, prefix[i]);
    if (prefixSep) {
      if (!isPathSeparator(PathFlavor::kWindows, s[i])) return false;
    } else if (asciiUpper(prefix[i]) != asciiUpper(s[i])) {
      return false;
    }
  }
  return s.size() == prefix.size() || isPathSeparator(PathFlavor::kWindows, s[prefix.size()]);
}

// Length of "\\host\share" (or "\\.\UNC\host\share"): up to, not including,
// the separator that ends the share, with the host starting at `hostStart`.
std::size_t uncLength(std::string_view path, std::size_t hostStart) {
  int separators = 0;
  for (std::size_t i = hostStart; i < path.size(); ++i) {
    if (isPathSeparator(PathFlavor::kWindows, path[i]) && ++separators == 2) return i;
  }
  return path.size();
}

// A volume name that holds a ".." element is none: treating "\\host\.." as a
// volume would let a later ".." climb past what looks like a root.
std::size_t checkedVolumeLength(std::string_view path, std::size_t length) {
  std::string_view rest = path.substr(0, length);
  while (!rest.empty()) {
    std::size_t i = 0;
    while (i < rest.size() && !isPathSeparator(PathFlavor::kWindows, rest[i])) ++i;
    if (rest.substr(0, i) == "..") return 0;
    rest = i < rest.size() ? rest.substr(i + 1) : std::string_view();
  }
  return length;
}

std::size_t windowsVolumeLength(std::string_view path) {
  // A drive letter is a letter: "1:" or "/:" is a relative name with a colon.
  if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) return 2;
  if (path.empty() || !isPathSeparator(PathFlavor::kWindows, path[0])) return 0;
  if (hasPrefixFold(path, R"(\\.)") || hasPrefixFold(path, R"(\\?)") ||
      hasPrefixFold(path, R"(\??)")) {
    // Device paths: the prefix and the element after it form the volume, so
    // the root of "\\?\C:\" keeps its separator when cleaned.
    if (path.size() == 3) return 3;
    std::string_view afterPrefix = path.substr(4);
    if (hasPrefixFold(afterPrefix, "UNC")) {
      return checkedVolumeLength(path, uncLength(path, std::string_view(R"(\\.\UNC\)").size()));
    }
    std::size_t end = 4;
    while (end < path.size() && !isPathSeparator(PathFlavor::kWindows, path[end])) ++end;
    return checkedVolumeLength(path, end);
  }
  if (path.size() >= 2 && isPathSeparator(PathFlavor::kWindows, path[1])) {
    return checkedVolumeLength(path, uncLength(path, 2));
  }
  return 0;
}

// The lexical cleaning of what follows a volume name (or of a whole path
// without one); "." for an empty result. Separators are left as found: the
// caller converts the whole path at the end.
std::string cleanElements(PathFlavor flavor, std::string_view rest) {
  const auto isSep = [flavor](char c) { return isPathSeparator(flavor, c); };
  const bool rooted = !rest.empty() && isSep(rest[0]);
  const std::size_t n = rest.size();
  const char separator = pathSeparator(flavor);
  std::string out;
  std::size_t r = 0;
  // Where a ".." has to stop: after the root, or after leading ".." elements.
  std::size_t dotdot = 0;
  if (rooted) {
    out.push_back(separator);
    r = 1;
    dotdot = 1;
  }

  while (r < n) {
    if (isSep(rest[r])) {
      ++r;  // empty element
    } else if (rest[r] == '.' && (r + 1 == n || isSep(rest[r + 1]))) {
      ++r;  // "."
    } else if (rest[r] == '.' && rest[r + 1] == '.' && (r + 2 == n || isSep(rest[r + 2]))) {
      r += 2;  // "..": drop the previous element, or keep it when nothing is left to drop
      if (out.size() > dotdot) {
        std::size_t w = out.size() - 1;
        while (w > dotdot && !isSep(out[w])) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(separator);
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(separator);
      const std::size_t begin = r;
      while (r < n && !isSep(rest[r])) ++r;
      out.append(rest.substr(begin, r - begin));
    }
  }

  if (out.empty()) out.push_back('.');
  return out;
}

// Cleaning must never give a path without a volume name one: a drive
// letter brought to the front ("a\..\c:x" would become "c:x") gets ".\" in
// front, and a device prefix ("\x\..\??\y" would become "\??\y") gets "\."
// in front. Both are lexically the same path, and clean to themselves.
void guardVolumeFree(std::string& cleaned) {
  if (windowsVolumeLength(cleaned) == 0) return;
  if (isPathSeparator(PathFlavor::kWindows, cleaned[0])) {
    cleaned.insert(0, "\\.");
  } else {
    cleaned.insert(0, ".\\");
  }
}

// The cleaned form of `rest`, which follows a volume name of `volumeLength`
// bytes; a volume-free path is guarded as above.
std::string cleanAfterVolume(PathFlavor flavor, std::string_view rest, std::size_t volumeLength) {
  std::string out = cleanElements(flavor, rest);
  if (isWindows(flavor) && volumeLength == 0) guardVolumeFree(out);
  return out;
}

// "C:" alone: a drive's current directory, after which a joined element
// needs no separator.
bool isBareDrive(std::string_view path) {
  return path.size() == 2 && windowsVolumeLength(path) == 2 &&
         !isPathSeparator(PathFlavor::kWindows, path[0]);
}

}  // namespace

char pathSeparator(PathFlavor flavor) {
  return isWindows(flavor) ? '\\' : '/';
}

bool isPathSeparator(PathFlavor flavor, char c) {
  return c == '/' || (isWindows(flavor) && c == '\\');
}

std::size_t volumeNameLength(PathFlavor flavor, std::string_view path) {
  return isWindows(flavor) ? windowsVolumeLength(path) : 0;
}

std::string fromSlash(PathFlavor flavor, std::string_view path) {
  std::string out(path);
  if (isWindows(flavor)) {
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
  }
  return out;
}

std::string cleanPath(PathFlavor flavor, std::string_view path) {
  const std::size_t volumeLength = volumeNameLength(flavor, path);
  const std::string_view rest = path.substr(volumeLength);

  if (rest.empty()) {
    // A UNC or device volume alone ("\\host\share", "\\?\C:") is complete;
    // a drive ("C:") or nothing at all means the current directory there.
    if (volumeLength > 0 && isPathSeparator(flavor, path[0])) return fromSlash(flavor, path);
    return std::string(path) + ".";
  }

  std::string result(path.substr(0, volumeLength));
  result += cleanAfterVolume(flavor, rest, volumeLength);
  return fromSlash(flavor, result);
}

std::string joinPath(PathFlavor flavor, std::string_view a, std::string_view b) {
  if (!isWindows(flavor)) {
    if (a.empty()) return b.empty() ? std::string() : cleanPath(flavor, b);
    std::string joined(a);
    joined += '/';
    joined += b;
    return cleanPath(flavor, joined);
  }

  std::string joined;
  for (std::string_view element : {a, b}) {
    if (element.empty()) {
      continue;  // no separator for it: "\\host" + "" must not become "\\host\"
    } else if (joined.empty()) {
      // The first non-empty element is taken as it is.
    } else if (isPathSeparator(flavor, joined.back())) {
      // No new leading separators: "\" joined with "\x" must not become the
      // UNC-looking "\\x", nor "\" with "??" the device prefix "\??".
      while (!element.empty() && isPathSeparator(flavor, element.front())) {
        element.remove_prefix(1);
      }
      if (joined.size() == 1 && element.substr(0, 2) == "??" &&
          (element.size() == 2 || isPathSeparator(flavor, element[2]))) {
        joined += ".\\";
      }
    } else if (isBareDrive(joined)) {
      // "C:" + "x" stays relative to the drive's current directory; any
      // other name ending in a colon ("\??\C:", "dir\a:") is a path element
      // like another and takes a separator.
    } else {
      joined += '\\';
    }
    joined += element;
  }
  return joined.empty() ? std::string() : cleanPath(flavor, joined);
}

bool isAbsolutePath(PathFlavor flavor, std::string_view path) {
  if (!isWindows(flavor)) return !path.empty() && path[0] == '/';
  const std::size_t volumeLength = volumeNameLength(flavor, path);
  if (volumeLength == 0) return false;
  if (isPathSeparator(flavor, path[0]) && isPathSeparator(flavor, path[1])) return true;
  const std::string_view rest = path.substr(volumeLength);
  return !rest.empty() && isPathSeparator(flavor, rest[0]);
}

std::string dirPath(PathFlavor flavor, std::string_view path) {
  const std::size_t volumeLength = volumeNameLength(flavor, path);
  const std::string volume = fromSlash(flavor, path.substr(0, volumeLength));
  std::size_t end = path.size();
  while (end > volumeLength && !isPathSeparator(flavor, path[end - 1])) --end;
  // The part after the volume is cleaned as what it is, the rest of a path:
  // cleaned alone, the "\\" of "C:\\a" would pass for a UNC volume.
  const std::string dir =
      cleanAfterVolume(flavor, path.substr(volumeLength, end - volumeLength), volumeLength);
  // "\\host\share\x" has the directory "\\host\share\", and the bare share
  // (or device volume) is its own directory.
  if (dir == "." && volumeLength > 0 && isPathSeparator(flavor, path[0])) return volume;
  return fromSlash(flavor, volume + dir);
}

}  // namespace sl
