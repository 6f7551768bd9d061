// zip_reader: archives as skill-launcher-kit reads them back. Whatever the
// bytes, nothing reads outside them, an entry never gives more bytes than
// its directory records, and an entry read without error gives exactly
// that many.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kit/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  sl::Result<sl::kit::ZipReader> zip = sl::kit::ZipReader::fromBytes(std::string(input), "f.zip");
  if (!zip.ok()) return 0;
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
