/*
 * Runs the stamp command: checks the arguments, reads the configuration and the launcher, gathers
 * the problems of the two together, and only then stamps in memory and replaces the output file.
 * Nothing is written before fs::replaceFile, so each earlier return leaves the output as it was.
 * Unusable arguments or inputs end in usageError or commandError, while problems of the
 * configuration are listed together and give kExitFindings.
 */
#include "kit/stamp.h"

#include "config/config.h"
#include "image/image.h"
#include "kit/args.h"
#include "kit/report.h"
#include "kit/stamping.h"
#include "platform/fs.h"
#include "platform/write/file_write.h"
#include "support/base64.h"

namespace sl::kit {

int runStamp(const ParsedArgs& a, Output& output) {
  const Command& self = kStampCommand;
  // Equal means both were given or neither was.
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
  // Asked before anything is read: a pipe can be read once.
  Result<fs::FileStatus> st = fs::status(launcherPath, true);
  if (st.error) return commandError(self, st.error.message(), output);
  // Kept for two later uses: in-place stamping needs a regular file, and only a regular file has
  // mode bits worth giving to the output.
  const bool regular = st.value.type == fs::FileType::kRegular;
  if (inPlace && !regular) {
    return commandError(
        self,
        launcherPath + " must be a regular file to be stamped in place (it is " +
            (st.value.type == fs::FileType::kDirectory ? "a directory"
                                                       : "a pipe or another special file") +
            "); give an output file instead",
        output);
  }

  // The configuration and its text.
  const std::string configPath = a.has("config") ? a.value("config") : a.value("base64");
  Result<std::string> configFile = readInput(configPath, kConfigFileLimit);
  if (configFile.error) return commandError(self, configFile.error.message(), output);
  std::string text;
  ConfigReport report;
  if (a.has("config")) {
    // The text is what goes into the region and what is measured against its capacity, not the
    // JSON: 300 bytes of JSON make 400 of base64. The check reads the JSON itself, so its problems
    // can be placed in the author's file.
    text = encodeBase64(configFile.value);
    report = checkConfigJson(configFile.value);
  } else {
    text = std::move(configFile.value);
    // Checks `text`, not configFile.value, which was moved from on the line before.
    report = checkConfigText(text);
  }

  // The launcher.
  Result<std::string> bytes = readInput(launcherPath, kLauncherFileLimit);
  if (bytes.error) return commandError(self, bytes.error.message(), output);
  Result<image::Launcher> launcher = image::readLauncher(bytes.value);
  if (launcher.error) {
    return commandError(self, launcherPath + ": " + launcher.error.message(), output);
  }
  // Asked before the configuration's problems are listed, since the platform and capacity used
  // below come from this launcher's region.
  if (Error e = sameRelease(launcherPath, launcher.value.region,
                            "stamp the launcher of release " SL_PROJECT_VERSION
                            " (the release set has it beside this kit, and 'skill-launcher-kit "
                            "launchers' writes them all), or use the kit of the launcher's "
                            "release")) {
    return commandError(self, e.message(), output);
  }
  const std::string& platform = launcher.value.region.platform;

  // Everything wrong with the configuration for this launcher, at once.
  if (report.decoded && !hasPlatformEntry(report.config, platform)) {
    report.add({"platforms." + platform, "must exist: the launcher is for " + platform, "", {}});
  }
  if (std::optional<ConfigProblem> p =
          capacityProblem(text.size(), launcher.value.region.capacity, "the launcher's")) {
    report.add(std::move(*p));
  }
  if (!report.problems.empty()) {
    commandMessage(
        self, configPath + ": " + problemCount(report.problems.size()) + "; nothing was written",
        output);
    // With --base64 the problems lie in the decoded JSON, not in the file as the author sees it,
    // hence the "(decoded)" after its name.
    output.err +=
        problemLines(report.problems, a.has("config") ? configPath : configPath + " (decoded)");
    return kExitFindings;
  }

  // Without --in-place the launcher is an input to be kept, so naming it as the output too is
  // refused rather than taken as a wish to replace it.
  if (!inPlace && fs::sameFile(launcherPath, outPath)) {
    return commandError(self, outPath + " is the launcher itself; to replace it, use --in-place",
                        output);
  }
  Result<StampedLauncher> stamped = stampLauncher(std::move(bytes.value), launcher.value, text);
  if (stamped.error) return commandError(self, stamped.error.message(), output);
  // A launcher keeps its mode bits; one read from a pipe gets a launcher's.
  if (Error e = fs::replaceFile(outPath, stamped.value.bytes,
                                regular ? st.value.permissions : kLauncherMode)) {
    return commandError(self, "cannot write " + outPath + ": " + e.message(), output);
  }
  output.out +=
      stampedLine(outPath, platform, configPath, text.size(), launcher.value.region.capacity);
  // The file has been written by now; the exit code still tells a script that it needs signing
  // before macOS will start it.
  if (stamped.value.signatureKept) {
    commandMessage(self, resignAdvice(outPath, stamped.value.signatureKept), output);
    return kExitFindings;
  }
  return kExitFine;
}

}  // namespace sl::kit
