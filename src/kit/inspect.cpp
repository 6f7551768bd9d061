/*
 * Shows what a launcher file carries: its format, platform, project version and configuration,
 * then the configuration's problems. The configuration text is used twice, once by checkConfigText
 * to judge it and once by decodeBase64 to display it, so one that breaks the rules can still be
 * seen. The result is one JSON object or lines for a reader, with the same exit code either way. A
 * file that can't be read, or is no launcher, ends as a command error before any field is printed.
 */
#include "kit/inspect.h"

#include "config/config.h"
#include "image/image.h"
#include "kit/args.h"
#include "kit/english.h"
#include "kit/report.h"
#include "support/base64.h"
#include "support/json_writer.h"

namespace sl::kit {

int runInspect(const ParsedArgs& a, Output& output) {
  const Command& self = kInspectCommand;
  if (a.positionals.size() != 1) {
    return usageError(self, "expected one argument, the launcher", output);
  }
  const std::string& path = a.positionals[0];
  Result<std::string> bytes = readInput(path, kLauncherFileLimit);
  if (bytes.error) return commandError(self, bytes.error.message(), output);
  Result<image::Launcher> launcher = image::readLauncher(bytes.value);
  if (launcher.error) return commandError(self, path + ": " + launcher.error.message(), output);
  const image::Executable& exe = launcher.value.executable;
  const image::Region& region = launcher.value.region;
  const ConfigReport report = checkConfigText(region.text);
  // The configuration as the launcher decodes it, when it is JSON at all.
  Result<std::string> json = decodeBase64(region.text);
  const bool valid = report.problems.empty();

  if (a.has("json")) {
    json::Writer w;
    w.beginObject()
        .key("launcher")
        .string(path)
        .key("format")
        .string(image::formatName(exe.format))
        .key("architecture")
        .string(exe.architecture)
        .key("platform")
        .string(region.platform)
        .key("projectVersion")
        .string(region.projectVersion)
        .key("capacity")
        .integer(region.capacity)
        .key("configurationText")
        .string(region.text)
        .key("configuration");
    // An empty string stands for text that is not base64 or not JSON. It becomes null below, which
    // keeps the outer object well formed.
    const std::string compact = json.error ? std::string() : reformatJSON(json.value, 0);
    if (compact.empty()) {
      w.null();
    } else {
      // Inserted as a JSON value and not as a quoted string, so a script can reach its fields
      // without parsing a second time.
      w.raw(compact);
    }
    w.key("valid").boolean(valid).key("problems");
    writeProblems(w, report.problems);
    w.endObject();
    output.out += w.text() + "\n";
    // Problems in the configuration are a finding, not a failure of the command: the object is
    // printed in full in both cases.
    return valid ? kExitFine : kExitFindings;
  }

  std::string& out = output.out;
  // Every field comes from the file: shown escaped, so that a launcher
  // can't send escape sequences to the author's terminal.
  out += "launcher:        " + shown(path) + "\n";
  out += "format:          " + std::string(image::formatName(exe.format)) + " " +
         std::string(exe.architecture) + (exe.codeSignature ? ", code-signed" : "") + "\n";
  out += "platform:        " + shown(region.platform) + "\n";
  out += "project version: " + shown(region.projectVersion) + "\n";
  out += "configuration:   " + std::to_string(region.text.size()) + " of " +
         std::to_string(region.capacity) + " bytes of text\n";
  const std::string pretty = json.error ? std::string() : reformatJSON(json.value, 2);
  if (!pretty.empty()) {
    out += pretty + "\n";
  } else {
    // Not JSON (or not even base64): the text itself, for the reader to see.
    out += "(not a JSON text) " + shown(json.error ? region.text : json.value) + "\n";
  }
  if (valid) {
    out += "valid\n";
    return kExitFine;
  }
  out += "invalid: " + problemCount(report.problems.size()) + "\n";
  // The configuration has no file of its own here, so a phrase goes where readConfigReport in
  // identity.cpp passes the path.
  out += problemLines(report.problems, "the configuration");
  return kExitFindings;
}

}  // namespace sl::kit
