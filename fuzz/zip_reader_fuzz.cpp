// zip_reader: archives as skill-launcher-kit reads them back, and the
// structure checks try's unpacking makes of them before writing anything.
// Whatever the bytes, nothing reads outside them, an entry never gives more
// bytes than its directory records, and an entry read without error gives
// exactly that many. An archive whose layout passes has entries whose bytes
// lie apart; a plan that passes writes only names the member rule accepts,
// each once (letter case and normalization aside), each directory before
// what it holds, never a file where a directory goes, and within the cap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "kit/unpack_plan.h"
#include "kit/zip_reader.h"
#include "support/unicode.h"

namespace {

void checkLayout(const sl::kit::ZipReader& zip, std::string_view input) {
  struct Span {
    std::uint64_t start, end;
  };
  std::vector<Span> spans;
  for (const sl::kit::ZipEntry& e : zip.entries()) {
    SL_FUZZ_CHECK(e.dataOffset >= e.localHeaderOffset + 30 + e.name.size(), input);
    SL_FUZZ_CHECK(e.dataOffset <= input.size() && e.compressedSize <= input.size() - e.dataOffset,
                  input);
    spans.push_back({e.localHeaderOffset, e.dataOffset + e.compressedSize});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < spans.size(); ++i)
    SL_FUZZ_CHECK(spans[i - 1].end <= spans[i].start, input);
}

void checkPlan(const std::vector<sl::kit::ZipEntry>& entries, std::string_view input) {
  sl::kit::UnpackLimits limits;
  limits.cap = 1 << 20;
  sl::Result<sl::kit::UnpackPlan> plan = sl::kit::planUnpack(entries, limits);
  if (!plan.ok()) return;
  std::set<std::string> made;
  std::set<std::string> directories;
  std::uint64_t total = 0;
  for (const sl::kit::UnpackStep& step : plan.value.steps) {
    SL_FUZZ_CHECK(step.entry < entries.size(), input);
    SL_FUZZ_CHECK(!step.path.empty() && step.path.back() != '/', input);
    sl::kit::ZipMemberInfo info;
    info.name = step.path;
    SL_FUZZ_CHECK(sl::kit::memberRefusal(info).empty(), input);
    const std::string key = sl::unicode::nameKey(step.path);
    SL_FUZZ_CHECK(made.insert(key).second, input);  // each name made once
    const std::size_t slash = step.path.rfind('/');
    if (slash != std::string::npos) {
      // Its directory was made before it, as a directory.
      SL_FUZZ_CHECK(directories.count(sl::unicode::nameKey(step.path.substr(0, slash))) == 1,
                    input);
    }
    if (step.directory) {
      directories.insert(key);
    } else {
      total += entries[step.entry].size;
    }
  }
  SL_FUZZ_CHECK(total == plan.value.totalBytes && total <= limits.cap, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  sl::Result<sl::kit::ZipReader> zip = sl::kit::ZipReader::fromBytes(std::string(input), "f.zip");
  if (!zip.ok()) return 0;
  checkPlan(zip.value.entries(), input);
  const bool laidOut = zip.value.verifyLayout().ok();
  if (laidOut) checkLayout(zip.value, input);
  for (const sl::kit::ZipEntry& entry : zip.value.entries()) {
    // A few bytes may claim gigabytes: stop early rather than inflate them.
    std::uint64_t given = 0;
    sl::Error e = zip.value.extract(entry, [&](std::string_view piece) -> sl::Error {
      given += piece.size();
      SL_FUZZ_CHECK(given <= entry.size, input);
      if (given > (1u << 24)) return sl::Error::make("enough");
      return {};
    });
    if (e.ok()) SL_FUZZ_CHECK(given == entry.size, input);
  }
  return 0;
}
