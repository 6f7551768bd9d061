#include "support/arena.h"

#include <algorithm>

namespace sl {

void* Arena::allocateSlow(std::size_t bytes) {
  // Blocks double, so a container that grows to n bytes of nodes costs
  // about log2(n) allocations; a request larger than the next block gets a
  // block of its own and leaves the current one in use.
  if (bytes > nextBlockSize_ / 2) {
    blocks_.emplace_back(new std::byte[bytes]);
    return blocks_.back().get();
  }
  const std::size_t size = nextBlockSize_;
  nextBlockSize_ = std::min<std::size_t>(size * 2, std::size_t{1} << 20);
  blocks_.emplace_back(new std::byte[size]);
  // A new block starts at operator new's alignment, enough for any request.
  next_ = blocks_.back().get() + bytes;
  left_ = size - bytes;
  return blocks_.back().get();
}

}  // namespace sl
