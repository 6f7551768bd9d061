/*
 * Matches a whole path against a pattern by consuming both from the front, recursing where a star
 * leaves several lengths to try.
 */
#include "kit/glob.h"

namespace sl::kit {

bool globMatch(std::string_view pattern, std::string_view path) {
  // Plain recursion on "*" and "**"; patterns are short and typed by people.
  while (!pattern.empty()) {
    const char c = pattern.front();
    if (c == '*') {
      const bool crossing = pattern.size() >= 2 && pattern[1] == '*';
      std::string_view rest = pattern.substr(crossing ? 2 : 1);
      if (crossing && !rest.empty() && rest.front() == '/' && globMatch(rest.substr(1), path)) {
        return true;
      }
      for (std::size_t i = 0; i <= path.size(); ++i) {
        if (globMatch(rest, path.substr(i))) return true;
        // Tested after the match attempt, so a single "*" may stop before a "/" but not take it.
        if (i < path.size() && path[i] == '/' && !crossing) return false;
      }
      return false;
    }
    if (path.empty()) return false;
    if (c == '?' ? path.front() == '/' : path.front() != c) return false;
    pattern.remove_prefix(1);
    path.remove_prefix(1);
  }
  return path.empty();
}

}  // namespace sl::kit
