/*
 * Turns byte offsets into line and column numbers in one pass over the text: the offsets are
 * visited in ascending order, and each result is stored at its offset's original index.
 */
#include "support/text_position.h"

#include <algorithm>
#include <numeric>

namespace sl {

TextPosition positionIn(std::string_view text, std::size_t offset) {
  const std::size_t one[] = {offset};
  return positionsIn(text, one).front();
}

std::vector<TextPosition> positionsIn(std::string_view text, std::span<const std::size_t> offsets) {
  std::vector<std::size_t> order(offsets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<TextPosition> positions(offsets.size());
  TextPosition at;
  std::size_t i = 0;
  for (std::size_t k : order) {
    // An offset past the end gets the position of the end.
    const std::size_t offset = std::min(offsets[k], text.size());
    for (; i < offset; ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b == '\n') {
        ++at.line;
        at.column = 1;
      } else if ((b & 0xC0) != 0x80) {
        ++at.column;  // the first byte of a character
      }
    }
    // Equal offsets skip the scan and share one position.
    positions[k] = at;
  }
  return positions;
}

}  // namespace sl
