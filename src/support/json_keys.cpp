#include "support/json_keys.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "support/json_reader.h"
#include "support/unicode.h"

namespace sl::json {
namespace {

// Keeps, for every open container, its segment of the path and, for
// objects, the keys seen so far by their folded form. Paths are built only
// for a repeat, so deep nesting costs no more than the nesting itself.
class RepeatFinder final : public StructureVisitor {
 public:
  RepeatFinder(std::vector<DuplicateKey>& found, std::initializer_list<std::string_view> mapPaths)
      : found_(found), mapPaths_(mapPaths) {}

  void beginContainer(Kind kind) override {
    Frame frame;
    // Only a container on the way to a map path is compared with them, so
    // deep nesting costs nothing more.
    frame.onMapWay = stack_.empty() || (stack_.back().onMapWay && kind == Kind::kObject);
    if (!stack_.empty()) frame.segment = stack_.back().child;
    stack_.push_back(std::move(frame));
    if (stack_.back().onMapWay) {
      stack_.back().onMapWay = leadsToMap(false);
      stack_.back().map = leadsToMap(true);
    }
  }

  void key(const std::string& key, std::size_t offset) override {
    Frame& frame = stack_.back();
    frame.child = key;
    auto [it, fresh] =
        frame.keys.try_emplace(frame.map ? key : unicode::foldString(key), key, offset);
    if (fresh) return;
    found_.push_back({pathTo(key), it->second.first, it->second.second, key, offset});
  }

  void element() override {
    Frame& frame = stack_.back();
    frame.child = "[" + std::to_string(frame.elements++) + "]";
  }

  void endContainer() override { stack_.pop_back(); }

 private:
  struct Frame {
    bool onMapWay = false;  // its path begins a map path
    bool map = false;       // its path is one: keys taken exactly
    std::string segment;    // its own: a key or "[N]", empty for the top
    std::string child;      // the member or element being read
    std::size_t elements = 0;
    std::unordered_map<std::string, std::pair<std::string, std::size_t>> keys;
  };

  // Whether the innermost container's path begins a map path (`whole`: is
  // one), segment by segment without regard to letter case.
  bool leadsToMap(bool whole) const {
    for (std::string_view mapPath : mapPaths_) {
      std::size_t i = 1;
      std::string_view rest = mapPath;
      for (; i < stack_.size() && !rest.empty(); ++i) {
        const std::size_t dot = std::min(rest.find('.'), rest.size());
        if (!unicode::equalFold(rest.substr(0, dot), stack_[i].segment)) break;
        rest.remove_prefix(std::min(dot + 1, rest.size()));
      }
      if (i == stack_.size() && (!whole || rest.empty())) return true;
    }
    return false;
  }

  // The path of the innermost container's member `key`.
  std::string pathTo(const std::string& key) const {
    std::string path;
    auto add = [&path](const std::string& segment) {
      if (!path.empty() && (segment.empty() || segment.front() != '[')) path += '.';
      path += segment;
    };
    for (std::size_t i = 1; i < stack_.size(); ++i) add(stack_[i].segment);
    add(key);
    return path;
  }

  std::vector<DuplicateKey>& found_;
  std::initializer_list<std::string_view> mapPaths_;
  std::vector<Frame> stack_;
};

}  // namespace

std::vector<DuplicateKey> duplicateKeys(std::string_view text,
                                        std::initializer_list<std::string_view> mapPaths) {
  std::vector<DuplicateKey> found;
  RepeatFinder finder(found, mapPaths);
  Reader reader(text);
  (void)reader.visitValue(finder);  // a fault is the decoder's to report
  return found;
}

}  // namespace sl::json
