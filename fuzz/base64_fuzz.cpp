// base64: encoding then decoding gives the bytes back, and a text that
// decodes has the length of the encoding of what it decodes to (line breaks
// aside; unused bits of the last group may be anything).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "support/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string encoded = sl::encodeBase64(input);
  SL_FUZZ_CHECK(encoded.size() % 4 == 0, input);
  const sl::Result<std::string> back = sl::decodeBase64(encoded);
  SL_FUZZ_CHECK(back.ok() && back.value == input, input);

  const sl::Result<std::string> decoded = sl::decodeBase64(input);
  if (decoded.ok()) {
    std::string withoutBreaks;
    for (char c : input) {
      if (c != '\n' && c != '\r') withoutBreaks += c;
    }
    SL_FUZZ_CHECK(sl::encodeBase64(decoded.value).size() == withoutBreaks.size(), input);
  }
  return 0;
}
