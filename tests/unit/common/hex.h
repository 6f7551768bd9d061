// A digest (or any bytes) as lower-case hexadecimal, to compare with
// published test vectors.
#pragma once

#include <cstdint>
#include <string>

namespace sl::test {

template <typename Bytes>
std::string hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace sl::test
