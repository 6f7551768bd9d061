// The option parser: the input split at NUL bytes into arguments, parsed
// with the launcher's options: what is left over is a tail of the
// arguments, and the diagnostics quoting gives valid UTF-8 for any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "support/option_parser.h"
#include "support/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> args = sl::fuzz::splitAtNul(input);

  std::string workspace;
  std::string cacheDir;
  std::string runtimeDir;
  std::string targetVersion;
  bool reinstall = false;
  sl::OptionParser parser;
  parser.addText("workspace", &workspace);
  parser.addText("cache-dir", &cacheDir);
  parser.addText("runtime-dir", &runtimeDir);
  parser.addText("target-version", &targetVersion);
  parser.addBool("reinstall", &reinstall);
  const sl::Error e = parser.parse(args);

  // What is left over is a tail of the arguments.
  const auto& remaining = parser.remaining();
  if (!e) {
    SL_FUZZ_CHECK(remaining.size() <= args.size(), input);
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      SL_FUZZ_CHECK(remaining[i] == args[args.size() - remaining.size() + i], input);
    }
  }

  // Quoted text is valid UTF-8 whatever it quotes.
  for (const std::string& arg : args) {
    SL_FUZZ_CHECK(sl::unicode::isValidUtf8(sl::quoteText(arg)), input);
  }
  return 0;
}
