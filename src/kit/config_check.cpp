#include "kit/config_check.h"

#include "config/config.h"
#include "kit/args.h"
#include "kit/report.h"

namespace sl::kit {

namespace {

constexpr OptionSpec kOptions[] = {{"base64"}};

}  // namespace

int runConfigCheck(std::span<const std::string> args, Output& output) {
  const Command& self = kConfigCheckCommand;
  Result<ParsedArgs> parsed = parseArgs(args, kOptions);
  if (parsed.error) return usageError(self, parsed.error.message(), output);
  if (parsed.value.help) {
    output.out += commandHelp(self);
    return kExitFine;
  }
  if (parsed.value.positionals.size() != 1) {
    return usageError(self, "expected one argument, the configuration file", output);
  }
  const std::string& path = parsed.value.positionals[0];
  Result<std::string> file = readInput(path, kConfigFileLimit);
  if (file.error) {
    output.err += "skill-launcher-kit config check: " + file.error.message() + "\n";
    return kExitUsage;
  }
  const ConfigReport report =
      parsed.value.has("base64") ? checkConfigText(file.value) : checkConfigJSON(file.value);
  if (!report.problems.empty()) {
    output.out += path + ": " + problemCount(report.problems.size()) + "\n";
    output.out += problemLines(report.problems);
    return kExitFindings;
  }
  output.out += path + ": valid\n";
  return kExitFine;
}

}  // namespace sl::kit
