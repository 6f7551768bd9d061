// Twins: paths that differ, yet name one file on a file system that ignores
// letter case or Unicode normalization ("README.md" beside "readme.md",
// "café" written precomposed beside "café" written with a combining
// accent). Only one of each pair can exist on macOS and Windows, so a tree
// that holds both unpacks there with one file missing. The kit refuses them
// in everything it packs and unpacks; the launcher's own rules compare
// bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sl {

struct Twin {
  std::string path;     // the path added (or the directory above it) that is a twin
  std::string earlier;  // the path added before that it is a twin of
};

// Finds twins among relative "/"-separated paths added one by one: files,
// and the directories above them whether added or not. Each pair is told
// once, where it arises: "Docs" beside "docs" is one twin, and the files
// below them are not told again.
class TwinFinder {
 public:
  // Adds `path` (and the directories on its way); the twin it makes, if it
  // makes a new one. A path added again is no twin of itself.
  std::optional<Twin> add(std::string_view path);

 private:
  // Looked up by views, without a copy of the path.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  struct ClassHash {
    std::size_t operator()(const std::pair<std::size_t, std::string>& c) const {
      return std::hash<std::string>()(c.second) ^ (c.first * 0x9E3779B97F4A7C15ULL);
    }
  };

  // Twins share a class: the class of the directory that holds them and
  // the unicode::nameKey of their name. Class 0 is the top.
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> classOf_;
  std::unordered_map<std::pair<std::size_t, std::string>, std::size_t, ClassHash> classes_;
  std::vector<std::string> firstOfClass_;  // class N's first path at N - 1
};

}  // namespace sl
