// The path rules of both flavours. The input is one path, or two elements
// split at the first NUL byte for joinPath.
//   cleanPath: idempotent; every "/" converted (Windows); the volume name
//     kept as it is, and none made where there was none.
//   dirPath: clean, keeps the volume, and walking up reaches a fixed point.
//   joinPath: a separator after anything but a bare drive; no volume made
//     out of a first element without one.
//   isAbsolutePath: unchanged by cleaning.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "support/path_rules.h"

namespace {

using sl::PathFlavor;

constexpr std::size_t kWalkLimit = 256;

std::string volumeOf(PathFlavor flavor, std::string_view path) {
  return sl::fromSlash(flavor, path.substr(0, sl::volumeNameLength(flavor, path)));
}

void checkPath(PathFlavor flavor, std::string_view path, std::string_view input) {
  const bool windows = flavor == PathFlavor::kWindows;
  const std::string clean = sl::cleanPath(flavor, path);
  SL_FUZZ_CHECK(!clean.empty(), input);
  SL_FUZZ_CHECK(sl::cleanPath(flavor, clean) == clean, input);
  if (windows) SL_FUZZ_CHECK(clean.find('/') == std::string::npos, input);
  SL_FUZZ_CHECK(volumeOf(flavor, clean) == volumeOf(flavor, path), input);
  SL_FUZZ_CHECK(sl::isAbsolutePath(flavor, clean) == sl::isAbsolutePath(flavor, path), input);

  std::string dir = sl::dirPath(flavor, path);
  SL_FUZZ_CHECK(sl::cleanPath(flavor, dir) == dir, input);
  SL_FUZZ_CHECK(volumeOf(flavor, dir) == volumeOf(flavor, path), input);
  // Each step up removes an element or stops: never more steps than bytes.
  // The walk costs the square of the length, so long inputs skip it.
  if (path.size() > kWalkLimit) return;
  for (std::size_t steps = 0;; ++steps) {
    SL_FUZZ_CHECK(steps <= path.size() + 2, input);
    const std::string up = sl::dirPath(flavor, dir);
    SL_FUZZ_CHECK(sl::cleanPath(flavor, up) == up, input);
    if (up == dir) break;
    dir = up;
  }
}

bool isBareDrive(std::string_view path) {
  return path.size() == 2 && sl::volumeNameLength(PathFlavor::kWindows, path) == 2 &&
         path[0] != '\\' && path[0] != '/';
}

void checkJoin(PathFlavor flavor, std::string_view a, std::string_view b, std::string_view input) {
  const std::string joined = sl::joinPath(flavor, a, b);
  if (a.empty() && b.empty()) {
    SL_FUZZ_CHECK(joined.empty(), input);
    return;
  }
  SL_FUZZ_CHECK(sl::cleanPath(flavor, joined) == joined, input);
  if (a.empty()) {
    SL_FUZZ_CHECK(joined == sl::cleanPath(flavor, b), input);
    return;
  }
  if (b.empty()) {
    SL_FUZZ_CHECK(joined == sl::cleanPath(flavor, a), input);
    return;
  }
  if (flavor == PathFlavor::kWindows && sl::volumeNameLength(flavor, a) == 0) {
    SL_FUZZ_CHECK(sl::volumeNameLength(flavor, joined) == 0, input);
  }
  const auto isSep = [flavor](char c) { return sl::isPathSeparator(flavor, c); };
  if (!isSep(a.back()) && !isSep(b.front())) {
    std::string expected(a);
    if (flavor == PathFlavor::kPosix || !isBareDrive(a)) expected += sl::pathSeparator(flavor);
    expected += b;
    SL_FUZZ_CHECK(joined == sl::cleanPath(flavor, expected), input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  for (const PathFlavor flavor : {PathFlavor::kPosix, PathFlavor::kWindows}) {
    if (nul == std::string_view::npos) {
      checkPath(flavor, input, input);
      checkJoin(flavor, input, "x", input);
    } else {
      checkJoin(flavor, input.substr(0, nul), input.substr(nul + 1), input);
    }
  }
  return 0;
}
