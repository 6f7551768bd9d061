// image: executables as skill-launcher-kit reads them (identify, the
// configuration region, the Mach-O UUID and code signature). Whatever the
// bytes, nothing reads outside them, and:
// - a launcher takes a new text into its region and reads it back, at the
//   same size (PE aside: its checksum may lie anywhere in a made-up file);
// - a renewed linker UUID is recognised, and changes nothing but itself;
// - a renewed ad-hoc signature renews again to the same bytes;
// - every refusal leaves the bytes as they were.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "image/image.h"
#include "image/macho_codesign.h"
#include "image/macho_uuid.h"

namespace {

std::size_t differingBytes(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)sl::image::identify(input);

  const sl::Result<sl::image::Launcher> launcher = sl::image::readLauncher(input);
  if (launcher.ok()) {
    std::string bytes(input);
    const std::string text = launcher.value.region.capacity >= 4 ? "e30=" : "";
    SL_FUZZ_CHECK(!sl::image::replaceText(bytes, launcher.value, text), input);
    SL_FUZZ_CHECK(bytes.size() == input.size(), input);
    if (launcher.value.executable.format != sl::image::Format::kPE) {
      const sl::Result<sl::image::Launcher> again = sl::image::readLauncher(bytes);
      SL_FUZZ_CHECK(again.ok() && again.value.region.text == text, input);
    }
    const std::string tooLong(launcher.value.region.capacity + std::size_t{1}, 'x');
    std::string unchanged(input);
    SL_FUZZ_CHECK(sl::image::replaceText(unchanged, launcher.value, tooLong), input);
    SL_FUZZ_CHECK(unchanged == input, input);
  }

  {
    std::string bytes(input);
    const bool had = sl::image::hasLinkerUuid(input);
    if (!sl::image::renewLinkerUuid(bytes)) {
      SL_FUZZ_CHECK(bytes.size() == input.size() && differingBytes(bytes, input) <= 16, input);
      SL_FUZZ_CHECK(sl::image::hasLinkerUuid(bytes), input);
      SL_FUZZ_CHECK(!had || bytes == input, input);
    } else {
      SL_FUZZ_CHECK(bytes == input && !had, input);
    }
  }

  {
    std::string bytes(input);
    if (!sl::image::refreshAdhocSignature(bytes)) {
      SL_FUZZ_CHECK(bytes.size() == input.size(), input);
      std::string twice = bytes;
      SL_FUZZ_CHECK(!sl::image::refreshAdhocSignature(twice) && twice == bytes, input);
    } else {
      SL_FUZZ_CHECK(bytes == input, input);
    }
  }
  return 0;
}
