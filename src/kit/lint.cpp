#include "kit/lint.h"

#include <string>
#include <utility>

#include "config/config.h"
#include "image/image.h"
#include "kit/args.h"
#include "kit/lint_report.h"
#include "kit/lint_warnings.h"
#include "kit/placeholders.h"
#include "kit/report.h"
#include "kit/skill_review.h"
#include "kit/skill_root.h"
#include "platform/fs.h"
#include "support/path_rules.h"
#include "validation/manifest.h"
#include "validation/runtime_check.h"

namespace sl::kit {
namespace {

// What lint checks with: the configuration and the platform, from a
// launcher as it will ship (its region holds both), or from a configuration
// file for the platform given (the host's by default).
struct LintInput {
  std::string source;  // the launcher or configuration file
  bool fromLauncher = false;
  ConfigReport report;
  std::string platform;
};

// Reads the launcher or the configuration; an error is one the command
// reports as an unusable input.
Result<LintInput> readLintInput(const ParsedArgs& a) {
  LintInput in;
  in.fromLauncher = a.has("launcher");
  in.source = in.fromLauncher ? a.value("launcher") : a.value("config");
  Result<std::string> bytes =
      readInput(in.source, in.fromLauncher ? kLauncherFileLimit : kConfigFileLimit);
  if (bytes.error) return {{}, bytes.error};
  in.platform = hostPlatformKey();
  if (in.fromLauncher) {
    Result<image::Launcher> launcher = image::readLauncher(bytes.value);
    if (launcher.error) return {{}, Error::wrap(in.source + ": ", launcher.error)};
    in.platform = launcher.value.region.platform;
    in.report = checkConfigText(launcher.value.region.text);
  } else {
    in.report = checkConfigJson(bytes.value);
  }
  if (a.has("platform")) in.platform = a.value("platform");
  return {std::move(in), {}};
}

// The kit's own rules for the runtime's manifest, which the launcher reads
// without them: a key repeated (the launcher takes the last), a text in
// another encoding (its finding says only that the text is malformed).
void checkManifestText(const std::string& runtimeDir, std::vector<Problem>& problems) {
  const std::string path = joinPath(kNativeFlavor, runtimeDir, kRuntimeManifestName);
  fs::ReadResult file = fs::readFileLimited(path, kMaxManifestBytes);
  if (file.openError || file.readError) return;  // the launcher's findings say why
  const std::vector<ConfigProblem> found = jsonTextProblems(file.bytes);
  if (found.empty()) return;
  problems.push_back({path, 0, 0, "the manifest's text: " + problemCount(found.size()),
                      "correct them, or write the manifest again with 'skill-launcher-kit "
                      "manifest'",
                      problemLines(found, path, "the manifest text")});
}

// The launcher's own order: its configuration, its platform, the Skill
// package, the runtime directory. A configuration it can't use ends the
// lint, as it ends the check.
void runChecks(const LintInput& in, LintReport& r) {
  const Config& config = in.report.config;
  if (!in.report.problems.empty()) {
    r.problems.push_back(
        {in.source, 0, 0,
         "the configuration is not valid: " + problemCount(in.report.problems.size()),
         in.fromLauncher
             ? "write the launchers again from a configuration that 'skill-launcher-kit "
               "config check' calls valid"
             : "correct them ('skill-launcher-kit config check " + in.source + "' says the same)",
         problemLines(in.report.problems, in.fromLauncher ? "the configuration" : in.source)});
    return;
  }
  r.config = config;
  if (config.platforms.find(in.platform) == config.platforms.end()) {
    // A launcher's configuration has no lines the author can go to.
    const TextPosition at = in.report.positionOf("platforms");
    const std::size_t line = in.fromLauncher ? 0 : at.line;
    const std::size_t column = in.fromLauncher ? 0 : at.column;
    r.problems.push_back(
        {in.source, line, column,
         "the configuration has no entry for the platform " + in.platform +
             " (the launcher answers unsupported_platform)",
         "add platforms." + in.platform + ".entry, or lint for a configured platform"});
    return;
  }
  Result<SkillReview> review = reviewSkill({r.skillRoot, &config, in.source, in.fromLauncher});
  if (review.error) {
    // No tree to look at: the launcher's own queries say what they can.
    r.findings = skillRootFindings(r.skillRoot, config);
    r.problems.push_back({r.skillRoot, 0, 0, review.error.message(),
                          "give the directory that holds SKILL.md, readable and searchable"});
  } else {
    r.problems = std::move(review.value.problems);
    r.findings = std::move(review.value.findings);
    r.warnings = std::move(review.value.warnings);
    for (Todo& t : review.value.todos) r.todos.push_back(std::move(t.problem));
  }
  // Without a runtime directory the Skill package is checked alone: the
  // launcher would ask for one, which is no fault of the package.
  if (r.runtimeDir.empty()) return;
  const std::string& entry = config.platforms.at(in.platform).entry;
  const RuntimeTarget target{r.runtimeDir, config.skillId, config.skillVersion, in.platform, entry};
  for (Finding& f : checkRuntime(target, FindingScope::kEvery)) {
    r.findings.push_back(std::move(f));
  }
  checkManifestText(r.runtimeDir, r.problems);
  warnListedNames(r.runtimeDir, r.warnings);
  const std::string entryPath =
      joinPath(kNativeFlavor, r.runtimeDir, fromSlash(kNativeFlavor, entry));
  if (isInitPlaceholder(entryPath)) {
    r.problems.push_back({entryPath, 0, 0,
                          "the runtime's entry is the placeholder program init wrote, which the "
                          "launcher would start as the Skill's program",
                          "put the business program for " + in.platform + " there"});
  }
}

}  // namespace

int runLint(const ParsedArgs& a, Output& output) {
  const Command& self = kLintCommand;
  if (a.positionals.size() != 1) {
    return usageError(self, "expected one argument, the Skill root", output);
  }
  if (a.has("launcher") && a.has("config")) {
    return usageError(self, "give --launcher or --config, not both", output);
  }
  if (!a.has("config") && !a.has("launcher")) {
    return usageError(self, "give --launcher LAUNCHER or --config CONFIG.json", output);
  }
  std::string format = a.has("json") ? "json" : "text";
  if (a.has("format")) {
    format = a.value("format");
    if (format != "text" && format != "json" && format != "github") {
      return usageError(self, "--format is text, json or github, not '" + format + "'", output);
    }
    if (a.has("json") && format != "json") {
      return usageError(self, "--json is --format json; give one format", output);
    }
  }
  Result<LintInput> in = readLintInput(a);
  if (in.error) return commandError(self, in.error.message(), output);
  if (!supportedPlatform(in.value.platform)) {
    return usageError(self, "unknown platform '" + in.value.platform + "'", output);
  }
  LintReport r;
  r.skillRoot = a.positionals[0];
  r.runtimeDir = a.value("runtime-dir");
  r.strict = a.has("strict");
  runChecks(in.value, r);
  output.out += format == "json" ? lintJson(r) : format == "github" ? lintGithub(r) : lintText(r);
  return lintPasses(r) ? kExitFine : kExitFindings;
}

}  // namespace sl::kit
