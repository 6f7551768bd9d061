/*
 * Renders a Problem as terminal text: placeText builds the location, leaving out a zero line or
 * column, and problemText adds the rest.
 */
#include "kit/problem.h"

#include "kit/english.h"

namespace sl::kit {

std::string placeText(const std::string& file, std::size_t line, std::size_t column) {
  std::string text = shown(file);
  if (line > 0) {
    text += ':' + std::to_string(line);
    if (column > 0) text += ':' + std::to_string(column);
  }
  return text;
}

std::string problemText(const Problem& p) {
  return placeText(p) + ": " + p.what + "\n" + p.details + "  fix: " + p.fix + "\n";
}

}  // namespace sl::kit
