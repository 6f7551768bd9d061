/*
 * Checks the mapping from byte offsets to one-based lines and columns. Fixed cases pin down
 * positionIn, which then serves as the reference for the batch form, positionsIn.
 */
#include "support/text_position.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sl {
namespace {

TEST(TextPosition, LinesEndAtLineFeedsAndColumnsCountCharacters) {
  // The lines start at bytes 0, 3, 8 and 9; the carriage return at 6 takes a column, and the text
  // ends at 16.
  const std::string text = "ab\n\xC3\xA9x\r\n\n\xE4\xB8\xAD\xE6\x96\x87z";
  const struct {
    std::size_t offset, line, column;
  } cases[] = {
      {0, 1, 1},  {2, 1, 3}, {3, 2, 1}, {5, 2, 2},               // after é, one character
      {6, 2, 3},  {8, 3, 1}, {9, 4, 1}, {15, 4, 3}, {16, 4, 4},  // the end
      {99, 4, 4},                                                // past the end counts as the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const TextPosition p = positionIn(text, c.offset);
    EXPECT_EQ(p.line, c.line);
    EXPECT_EQ(p.column, c.column);
  }
}

// Many offsets in any order, each placed as alone.
TEST(TextPosition, ManyOffsetsInOnePass) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "\"k" + std::to_string(i) + "\": 1,\n";
  std::vector<std::size_t> offsets;
  // The text has 10*9 + 90*10 + 400*11 = 5390 bytes, a multiple of 7, so the unsigned counter
  // stops exactly at 0 instead of wrapping.
  for (std::size_t at = text.size(); at > 0; at -= 7) offsets.push_back(at);
  offsets.push_back(0);
  // Repeats 5369 after 0, giving a duplicate that is also out of order.
  offsets.push_back(offsets[3]);
  const std::vector<TextPosition> placed = positionsIn(text, offsets);
  ASSERT_EQ(placed.size(), offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const TextPosition alone = positionIn(text, offsets[i]);
    EXPECT_EQ(placed[i].line, alone.line) << offsets[i];
    EXPECT_EQ(placed[i].column, alone.column) << offsets[i];
  }
  EXPECT_TRUE(positionsIn(text, {}).empty());
}

}  // namespace
}  // namespace sl
