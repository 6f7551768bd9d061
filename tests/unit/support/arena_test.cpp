/*
 * Checks an arena's raw allocations and a set that takes its memory from one. The first test fills
 * many blocks and only afterwards verifies them all, so a later allocation that damages an earlier
 * one is noticed. The second test fills a set of string views and looks names up by content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/arena.h"

namespace sl {
namespace {

// Small and large requests (past the block size, past the largest block)
// of several alignments: every one is aligned, none overlaps another, and
// what was written stays until the arena goes.
TEST(Arena, AlignedDisjointLastingAllocations) {
  Arena arena;
  struct Piece {
    unsigned char* p;
    std::size_t size;
  };
  std::vector<Piece> pieces;
  // Eight sizes cycle against four alignments, so each size keeps one alignment; 200 rounds give
  // 25 requests of each, the largest being 3 MiB.
  const std::size_t sizes[] = {1, 3, 8, 24, 100, 700, 5000, 3 << 20};
  const std::size_t aligns[] = {1, 2, 8, 16};
  for (int round = 0; round < 200; ++round) {
    const std::size_t size = sizes[round % std::size(sizes)];
    const std::size_t align = aligns[round % std::size(aligns)];
    auto* p = static_cast<unsigned char*>(arena.allocate(size, align));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u) << round;
    std::memset(p, round & 0xff, size);
    pieces.push_back({p, size});
  }
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    // Piece i was filled with its round number, and 200 rounds fit a byte, so each piece has its
    // own pattern.
    EXPECT_TRUE(std::all_of(piece.p, piece.p + piece.size, [i](unsigned char c) {
      return c == (i & 0xff);
    })) << i;
    const auto begin = reinterpret_cast<std::uintptr_t>(piece.p);
    spans.emplace_back(begin, begin + piece.size);
  }
  std::sort(spans.begin(), spans.end());
  // Ends are exclusive, so neighbours may touch.
  for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
}

TEST(Arena, SetOfViews) {
  Arena arena;
  ArenaViewSet set{ArenaViewSet::allocator_type(&arena)};
  std::vector<std::string> names;
  // Filled completely before the first insert, so the strings stay put while the set is in use.
  for (int i = 0; i < 5000; ++i) names.push_back("assets/f" + std::to_string(i));
  for (const std::string& name : names) EXPECT_TRUE(set.insert(name).second);
  EXPECT_FALSE(set.insert("assets/f42").second);
  EXPECT_EQ(set.size(), 5000u);
  EXPECT_TRUE(set.contains("assets/f4999"));
  EXPECT_FALSE(set.contains("assets/f5000"));
}

}  // namespace
}  // namespace sl
