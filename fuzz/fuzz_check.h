// What every fuzz target shares: a property that does not hold is a
// finding, reported like a crash so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace sl::fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "property failed: %s\ninput (%zu bytes): ", what, input.size());
  for (unsigned char c : input) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  std::fputc('\n', stderr);
  std::abort();
}

#define SL_FUZZ_CHECK(condition, input)                    \
  do {                                                     \
    if (!(condition)) ::sl::fuzz::fail(#condition, input); \
  } while (0)

// The input as a list of arguments: split at every NUL byte.
inline std::vector<std::string> splitAtNul(std::string_view input) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t nul = input.find('\0', start);
    parts.emplace_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) return parts;
    start = nul + 1;
  }
}

}  // namespace sl::fuzz
