#include "support/name_twins.h"

#include "support/unicode.h"

namespace sl {
namespace {

std::string_view parentOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

std::optional<Twin> TwinFinder::add(std::string_view path) {
  // The prefixes not known yet, from the longest: in a walk, where a
  // directory comes before what it holds, only the path itself.
  std::vector<std::string_view> unknown;
  for (std::string_view prefix = path; !prefix.empty() && !classOf_.contains(prefix);
       prefix = parentOf(prefix)) {
    unknown.push_back(prefix);
  }
  std::optional<Twin> found;
  for (auto p = unknown.rbegin(); p != unknown.rend(); ++p) {
    const std::string_view prefix = *p;
    const std::string_view parent = parentOf(prefix);
    const std::size_t parentClass = parent.empty() ? 0 : classOf_.find(parent)->second;
    const std::string_view name = prefix.substr(parent.empty() ? 0 : parent.size() + 1);
    auto [it, fresh] =
        classes_.try_emplace({parentClass, unicode::nameKey(name)}, firstOfClass_.size() + 1);
    if (fresh) {
      firstOfClass_.emplace_back(prefix);
    } else if (!found && parentOf(firstOfClass_[it->second - 1]) == parent) {
      // A twin whose directory differs is below a pair of twin
      // directories, told when the second of them came.
      found = Twin{std::string(prefix), firstOfClass_[it->second - 1]};
    }
    classOf_.emplace(std::string(prefix), it->second);
  }
  return found;
}

}  // namespace sl
