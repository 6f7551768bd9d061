// The embedded configuration end to end: the JSON decoding with its
// validation, and the same bytes through the base64 text the build embeds;
// the kit's reading, which refuses all the launcher refuses and places
// every problem in the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fuzz_check.h"
#include "support/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  sl::Config direct;
  const sl::Error decodeError = sl::decodeJson(input, direct);
  const sl::Error validateError = decodeError ? sl::Error() : direct.validate();

  // As embedded: the base64 text of the same bytes fails exactly when the
  // decoding or the validation fails.
  const sl::Result<sl::Config> embedded = sl::decodeConfig(sl::encodeBase64(input));
  SL_FUZZ_CHECK(embedded.ok() == (decodeError.ok() && validateError.ok()), input);
  if (validateError) SL_FUZZ_CHECK(embedded.error.message() == validateError.message(), input);

  // The kit's reading: no problem only where the launcher accepts, and every
  // problem placed on a line of the text.
  const sl::ConfigReport report = sl::checkConfigJson(input);
  if (report.problems.empty()) SL_FUZZ_CHECK(decodeError.ok() && validateError.ok(), input);
  if (decodeError || validateError) SL_FUZZ_CHECK(!report.problems.empty(), input);
  std::size_t lines = 1;
  for (char c : input) lines += c == '\n';
  for (const sl::ConfigProblem& p : report.problems) {
    SL_FUZZ_CHECK(p.line >= 1 && p.line <= lines && p.column >= 1, input);
  }

  // The input taken as the embedded text itself: mostly not base64.
  (void)sl::decodeConfig(input);
  (void)sl::checkConfigText(input);
  return 0;
}
