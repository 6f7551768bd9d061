// A growing buffer that hands out memory and frees it all at once, and the
// standard allocator that draws from it: containers of many small nodes
// built once and dropped together (the path sets of a check) cost one
// allocation per block instead of one per node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace sl {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Memory for `bytes` bytes aligned to `align` (a power of two no larger
  // than the alignment operator new guarantees); valid until the arena goes.
  void* allocate(std::size_t bytes, std::size_t align) {
    const std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
    if (pad + bytes > left_) return allocateSlow(bytes);
    std::byte* p = next_ + pad;
    next_ = p + bytes;
    left_ -= pad + bytes;
    return p;
  }

 private:
  void* allocateSlow(std::size_t bytes);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlockSize_ = 1024;
};

// Allocator for standard containers: memory comes from an arena, and giving
// it back does nothing (the arena frees it). Copies share the arena.
template <typename T>
class ArenaAllocator {
 public:
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  explicit ArenaAllocator(Arena* arena) noexcept : arena_(arena) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena()) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T*, std::size_t) noexcept {}

  Arena* arena() const noexcept { return arena_; }
  template <typename U>
  bool operator==(const ArenaAllocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }

 private:
  Arena* arena_;
};

// A hash set of string views whose nodes and buckets come from an arena.
using ArenaViewSet =
    std::unordered_set<std::string_view, std::hash<std::string_view>,
                       std::equal_to<std::string_view>, ArenaAllocator<std::string_view>>;

}  // namespace sl
