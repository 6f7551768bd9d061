#include "support/path_rules.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sl {

namespace {

bool isWindows(PathFlavor flavor) {
  return flavor == PathFlavor::kWindows;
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
  if (path.size() >= 2 && path[1] == ':') return 2;  // drive letter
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

// The cleaned output together with whether it has stopped being a copy of
// the input; the Windows fix-up below only applies to rewritten paths.
class CleanBuffer {
 public:
  explicit CleanBuffer(std::string_view input) : input_(input) {}

  void append(char c) {
    if (!rewritten_ && (out_.size() >= input_.size() || input_[out_.size()] != c)) {
      rewritten_ = true;
    }
    out_.push_back(c);
  }
  void truncate(std::size_t size) { out_.resize(size); }
  void prepend(std::string_view prefix) { out_.insert(0, prefix); }

  std::size_t size() const { return out_.size(); }
  char at(std::size_t i) const { return out_[i]; }
  bool rewritten() const { return rewritten_; }
  const std::string& text() const { return out_; }

 private:
  std::string_view input_;
  std::string out_;
  bool rewritten_ = false;
};

// Cleaning must not turn a relative Windows path into one with a volume: a
// colon in the first element ("a/../c:x" would become "c:x") gets ".\" in
// front, and a leading "\??" (a device prefix) gets "\." in front.
void guardWindowsRelative(CleanBuffer& out) {
  if (!out.rewritten()) return;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out.at(i);
    if (isPathSeparator(PathFlavor::kWindows, c)) break;
    if (c == ':') {
      out.prepend(".\\");
      return;
    }
  }
  if (out.size() >= 3 && isPathSeparator(PathFlavor::kWindows, out.at(0)) && out.at(1) == '?' &&
      out.at(2) == '?') {
    out.prepend("\\.");
  }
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
  const std::string_view volume = path.substr(0, volumeLength);
  const std::string_view rest = path.substr(volumeLength);
  const auto isSep = [flavor](char c) { return isPathSeparator(flavor, c); };

  if (rest.empty()) {
    // A UNC volume alone ("\\host\share") is complete; anything else without
    // a path ("", "C:") means the current directory there.
    if (volumeLength > 1 && isSep(path[0]) && isSep(path[1])) return fromSlash(flavor, path);
    return std::string(path) + ".";
  }

  const bool rooted = isSep(rest[0]);
  const std::size_t n = rest.size();
  const char separator = pathSeparator(flavor);
  CleanBuffer out(rest);
  std::size_t r = 0;
  // Where a ".." has to stop: after the root, or after leading ".." elements.
  std::size_t dotdot = 0;
  if (rooted) {
    out.append(separator);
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
        while (w > dotdot && !isSep(out.at(w))) --w;
        out.truncate(w);
      } else if (!rooted) {
        if (out.size() > 0) out.append(separator);
        out.append('.');
        out.append('.');
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && out.size() != 0)) out.append(separator);
      for (; r < n && !isSep(rest[r]); ++r) out.append(rest[r]);
    }
  }

  if (out.size() == 0) out.append('.');
  if (isWindows(flavor) && volumeLength == 0) guardWindowsRelative(out);

  std::string result(volume);
  result += out.text();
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
    if (joined.empty()) {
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
    } else if (joined.back() == ':') {
      // "C:" + "x" stays relative to the drive's current directory.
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
  const std::string dir = cleanPath(flavor, path.substr(volumeLength, end - volumeLength));
  // "\\host\share\x" has the directory "\\host\share\", and the bare share
  // is its own directory.
  if (dir == "." && volumeLength > 2) return volume;
  return volume + dir;
}

}  // namespace sl
