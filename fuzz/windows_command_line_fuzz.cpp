// Windows command lines: the arguments (the input split at NUL bytes, the
// first being the program name) quoted into one command line and split
// again by the rules of the Microsoft C runtime come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/c_runtime_split.h"
#include "fuzz_check.h"
#include "support/windows_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = sl::fuzz::splitAtNul(input);
  // A program path holds no double quote, which its rule cannot escape.
  if (args[0].find('"') != std::string::npos) return 0;

  const std::string line = sl::buildWindowsCommandLine(args);
  SL_FUZZ_CHECK(sl::test::parseLikeTheCRuntime(line) == args, input);

  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::vector<std::string> one =
        sl::test::parseLikeTheCRuntime("p " + sl::quoteWindowsArgument(args[i]));
    SL_FUZZ_CHECK(one.size() == 2 && one[1] == args[i], input);
  }
  return 0;
}
