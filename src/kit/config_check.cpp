#include "kit/config_check.h"

#include "config/config.h"
#include "kit/args.h"
#include "platform/fs.h"

namespace sl::kit {

namespace {

// Configurations are small; anything near this is not one.
constexpr std::size_t kConfigFileLimit = 1 << 20;

}  // namespace

int runConfigCheck(std::span<const std::string> args, Output& output) {
  const Command& self = kConfigCheckCommand;
  Result<ParsedArgs> parsed = parseArgs(args, {});
  if (parsed.error) return usageError(self, parsed.error.message(), output);
  if (parsed.value.help) {
    output.out += commandHelp(self);
    return kExitFine;
  }
  if (parsed.value.positionals.size() != 1) {
    return usageError(self, "expected one argument, the configuration file", output);
  }
  const std::string& path = parsed.value.positionals[0];
  fs::ReadResult file = fs::readFileLimited(path, kConfigFileLimit + 1);
  Error readError = file.openError ? file.openError : file.readError;
  if (readError) {
    output.err += "skill-launcher-kit config check: cannot read " + path + ": " +
                  readError.message() + "\n";
    return kExitUsage;
  }
  if (file.bytes.size() > kConfigFileLimit) {
    output.err += "skill-launcher-kit config check: " + path + " is larger than 1 MiB\n";
    return kExitUsage;
  }
  Config config;
  Error problem = decodeJson(file.bytes, config);
  if (!problem) problem = config.validate();
  if (problem) {
    output.out += path + ": " + problem.message() + "\n";
    return kExitFindings;
  }
  output.out += path + ": valid\n";
  return kExitFine;
}

}  // namespace sl::kit
