// The path rules of both flavours. The input is one path, or two elements
// split at the first NUL byte for joinPath.
//   cleanPath: idempotent; every "/" converted (Windows); the volume name
//     kept as it is, and none made where there was none.
//   dirPath: clean, keeps the volume, and walking up reaches a fixed point.
//   joinPath: a separator after anything but a bare drive; no volume made
//     out of a first element without one.
//   isAbsolutePath: unchanged by cleaning.
// And the twin rule over the input's lines as relative paths: a twin told
// differs from the path it twins, lies in the same directory and has a name
// of the same key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "support/name_twins.h"
#include "support/path_rules.h"
#include "support/unicode.h"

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

std::string_view parentOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view nameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void checkTwins(std::string_view input) {
  sl::TwinFinder twins;
  std::size_t start = 0;
  while (start < input.size()) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view path = input.substr(start, end - start);
    start = end + 1;
    if (path.empty() || path.front() == '/' || path.back() == '/') continue;
    const std::optional<sl::Twin> twin = twins.add(path);
    if (!twin) continue;
    SL_FUZZ_CHECK(twin->path != twin->earlier, input);
    SL_FUZZ_CHECK(path.starts_with(twin->path), input);
    SL_FUZZ_CHECK(parentOf(twin->path) == parentOf(twin->earlier), input);
    SL_FUZZ_CHECK(sl::unicode::sameNameLoosely(nameOf(twin->path), nameOf(twin->earlier)), input);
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
  checkTwins(input);
  return 0;
}
