// Byte offsets into a text as people count them: the line (lines end at LF)
// and the column (in characters, each UTF-8 sequence one) of a byte, both
// from 1. Used for every FILE:LINE:COLUMN the kit prints.
//
// Many offsets into one text are placed in one pass over it (positionsIn),
// so a file with a problem on every line costs no more than reading it once.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace sl {

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};

// The position of one offset (offsets past the end count as the end).
TextPosition positionIn(std::string_view text, std::size_t offset);

// The positions of many offsets, in their order, from one pass over the
// text (and a sort of the offsets).
std::vector<TextPosition> positionsIn(std::string_view text, std::span<const std::size_t> offsets);

}  // namespace sl
