// Windows command lines: the arguments (the input split at NUL bytes, the
// first being the program name) quoted into one command line and split
// again by the rules of the Microsoft C runtime come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "support/windows_command_line.h"

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The C runtime's split. The program name: up to the first blank outside
// double quotes, each double quote only toggling the quoting. Every other
// argument: 2n backslashes and a quote give n backslashes and toggle the
// quoting, 2n+1 backslashes and a quote give n backslashes and a quote,
// other backslashes are literal, and "" inside quotes gives a quote.
std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  std::string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      program += line[i];
    }
  }
  args.push_back(program);

  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string arg;
    quoted = false;
    while (i < line.size() && (quoted || !isBlank(line[i]))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || !isBlank(line[i]))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t start = 0;;) {
    const std::size_t nul = input.find('\0', start);
    args.emplace_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  // A program path holds no double quote, which its rule cannot escape.
  if (args[0].find('"') != std::string::npos) return 0;

  const std::string line = sl::buildWindowsCommandLine(args);
  SL_FUZZ_CHECK(splitCommandLine(line) == args, input);

  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::vector<std::string> one = splitCommandLine("p " + sl::quoteWindowsArgument(args[i]));
    SL_FUZZ_CHECK(one.size() == 2 && one[1] == args[i], input);
  }
  return 0;
}
