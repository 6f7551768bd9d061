/*
 * Checks one configuration file and reports on standard output what must be changed in it. The
 * file is read with a size limit, checked as JSON or as base64 text, and then searched for
 * placeholder URLs. Problems and placeholders are listed separately, yet either one makes the
 * result kExitFindings.
 */
#include "kit/config_check.h"

#include "config/config.h"
#include "kit/args.h"
#include "kit/placeholders.h"
#include "kit/report.h"

namespace sl::kit {

int runConfigCheck(const ParsedArgs& a, Output& output) {
  const Command& self = kConfigCheckCommand;
  if (a.positionals.size() != 1) {
    return usageError(self, "expected one argument, the configuration file", output);
  }
  const std::string& path = a.positionals[0];
  Result<std::string> file = readInput(path, kConfigFileLimit);
  if (file.error) return commandError(self, file.error.message(), output);
  const ConfigReport report =
      a.has("base64") ? checkConfigText(file.value) : checkConfigJson(file.value);
  // The label marks positions as lying in the decoded text; the heading lines keep the plain path.
  const std::string source = a.has("base64") ? path + " (decoded)" : path;
  if (!report.problems.empty()) {
    output.out += path + ": " + problemCount(report.problems.size()) + "\n";
    output.out += problemLines(report.problems, source);
  }
  // A valid configuration may still send agents to an example host.
  const std::vector<PlaceholderUrl> placeholders =
      report.decoded ? placeholderUrls(report.config) : std::vector<PlaceholderUrl>();
  if (!placeholders.empty()) {
    output.out += path + ": " + std::to_string(placeholders.size()) +
                  (placeholders.size() == 1 ? " placeholder" : " placeholders") +
                  " left to replace before publishing\n";
    for (const PlaceholderUrl& p : placeholders) {
      const TextPosition at = report.positionOf(p.field);
      output.out += "  placeholder ";
      // Without a line above 0 the placeholder is listed with no position.
      if (at.line > 0) {
        output.out +=
            source + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
      }
      output.out += placeholderLine(p) + "\n";
    }
  }
  if (!report.problems.empty() || !placeholders.empty()) return kExitFindings;
  output.out += path + ": valid\n";
  return kExitFine;
}

}  // namespace sl::kit
