#pragma once
// A program file's bytes, held as a string_view, read as unsigned bytes.

#include <cstddef>
#include <string_view>

namespace sl::image {

// The byte at `offset` and those after it; the caller has checked that they
// lie within `bytes`.
inline const unsigned char* at(std::string_view bytes, std::size_t offset) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

}  // namespace sl::image
