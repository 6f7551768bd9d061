#include "kit/stamp.h"

#include "config/config.h"
#include "image/image.h"
#include "image/macho_codesign.h"
#include "image/macho_uuid.h"
#include "kit/args.h"
#include "kit/report.h"
#include "platform/fs.h"
#include "platform/write/file_write.h"
#include "support/base64.h"

namespace sl::kit {

namespace {

int fail(const std::string& message, Output& output) {
  output.err += "skill-launcher-kit stamp: " + message + "\n";
  return kExitUsage;
}

}  // namespace

int runStamp(const ParsedArgs& a, Output& output) {
  const Command& self = kStampCommand;
  if (a.has("config") == a.has("base64")) {
    return usageError(self, "give the configuration with exactly one of --config and --base64",
                      output);
  }
  const bool inPlace = a.has("in-place");
  if (a.positionals.size() != (inPlace ? 1u : 2u)) {
    return usageError(self,
                      inPlace ? "expected one argument with --in-place, the launcher"
                              : "expected two arguments, the launcher and the output file",
                      output);
  }
  const std::string& launcherPath = a.positionals[0];
  const std::string& outPath = inPlace ? launcherPath : a.positionals[1];

  // The configuration and its text.
  const std::string configPath = a.has("config") ? a.value("config") : a.value("base64");
  Result<std::string> configFile = readInput(configPath, kConfigFileLimit);
  if (configFile.error) return fail(configFile.error.message(), output);
  std::string text;
  ConfigReport report;
  if (a.has("config")) {
    text = encodeBase64(configFile.value);
    report = checkConfigJson(configFile.value);
  } else {
    text = std::move(configFile.value);
    report = checkConfigText(text);
  }

  // The launcher.
  Result<std::string> bytes = readInput(launcherPath, kLauncherFileLimit);
  if (bytes.error) return fail(bytes.error.message(), output);
  Result<image::Launcher> launcher = image::readLauncher(bytes.value);
  if (launcher.error) return fail(launcherPath + ": " + launcher.error.message(), output);
  const std::string& platform = launcher.value.region.platform;

  // Everything wrong with the configuration for this launcher, at once.
  if (report.decoded && !hasPlatformEntry(report.config, platform)) {
    report.problems.push_back(
        {"platforms." + platform, "must exist: the launcher is for " + platform, "", {}});
  }
  if (text.size() > launcher.value.region.capacity) {
    report.problems.push_back({"",
                               "must be at most " + std::to_string(launcher.value.region.capacity) +
                                   " bytes of configuration text (base64), the launcher's "
                                   "capacity; it is " +
                                   std::to_string(text.size()),
                               "",
                               {}});
  }
  if (!report.problems.empty()) {
    output.err += "skill-launcher-kit stamp: " + configPath + ": " +
                  problemCount(report.problems.size()) + "; nothing was written\n";
    output.err +=
        problemLines(report.problems, a.has("config") ? configPath : configPath + " (decoded)");
    return kExitFindings;
  }

  if (!inPlace) {
    if (fs::sameFile(launcherPath, outPath)) {
      return fail(outPath + " is the launcher itself; to replace it, use --in-place", output);
    }
  }
  Result<fs::FileStatus> st = fs::status(launcherPath, true);
  if (st.error) return fail(st.error.message(), output);
  // A Mach-O UUID the linker derived from the file's bytes is derived again
  // from the new ones, as a build with this configuration does; one made any
  // other way is kept. Before the signature, which hashes the UUID's page.
  const bool linkerUuid = launcher.value.executable.format == image::Format::kMachO &&
                          image::hasLinkerUuid(bytes.value);
  if (Error e = image::replaceText(bytes.value, launcher.value, text)) {
    return fail(e.message(), output);
  }
  if (linkerUuid) {
    if (Error e = image::renewLinkerUuid(bytes.value)) return fail(e.message(), output);
  }
  // A Mach-O code signature hashes the pages the region lies in. An ad-hoc
  // one (what the linker makes) holds nothing but those hashes: renewed, it
  // is the signature a build with this configuration gets. One made with an
  // identity cannot be renewed here, and macOS refuses to start the file
  // until it is signed again.
  Error signature;
  if (launcher.value.executable.codeSignature) {
    signature = image::refreshAdhocSignature(bytes.value);
  }
  if (Error e = fs::replaceFile(outPath, bytes.value, st.value.permissions)) {
    return fail("cannot write " + outPath + ": " + e.message(), output);
  }
  output.out += outPath + ": " + platform + " launcher with the configuration of " + configPath +
                " (" + std::to_string(text.size()) + " of " +
                std::to_string(launcher.value.region.capacity) + " bytes)\n";
  if (signature) {
    output.err += "skill-launcher-kit stamp: " + outPath + ": " + signature.message() +
                  "; macOS will refuse to start it until it is signed again on a Mac, with that "
                  "identity or ad hoc: codesign --force --sign - " +
                  outPath + "\n";
    return kExitFindings;
  }
  return kExitFine;
}

}  // namespace sl::kit
