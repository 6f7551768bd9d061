// The kit's own command-line reading: GNU-style options for people, with
// English messages. (The launcher's option parser is a protocol with fixed
// diagnostics and is not used here.)
//
//   --name VALUE, --name=VALUE   an option that takes a value
//   -x VALUE                     its one-letter form, where it has one
//   --flag                       an option without a value
//   --                           everything after it is positional
//   -h, --help                   asks for the help text
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace sl::kit {

struct OptionSpec {
  std::string_view name;  // without dashes, e.g. "config"
  bool takesValue = false;
  bool repeatable = false;
  char letter = 0;  // one-letter form, 0 when there is none
};

struct ParsedArgs {
  bool help = false;
  std::vector<std::string> positionals;
  // How many of the positionals came before "--" (all of them without one).
  std::size_t beforeSeparator = 0;
  std::map<std::string, std::vector<std::string>, std::less<>> options;

  bool has(std::string_view name) const { return options.find(name) != options.end(); }
  // The value of an option given once; empty when absent.
  std::string value(std::string_view name) const;
  // Every value of a repeatable option, in order.
  std::vector<std::string> values(std::string_view name) const;
};

// A size an author writes: a number of bytes, or of KiB, MiB, GiB or TiB
// ("500MiB", "8GiB"; K, M, G, T and KB, MB, GB, TB are taken as the same
// powers of 1,024). The error says what is wrong, in English.
[[nodiscard]] Result<std::uint64_t> parseSize(std::string_view text);

[[nodiscard]] Result<ParsedArgs> parseArgs(std::span<const std::string> args,
                                           std::span<const OptionSpec> specs);

}  // namespace sl::kit
