/*
 * Runs one validation stage each and folds its findings into the caller's response. That response
 * is taken by value and comes back inside the Outcome, where code 0 tells check() to go on with
 * it.
 */
#include "launcher/answer.h"

#include <optional>
#include <string>
#include <utility>

#include "protocol/plans.h"
#include "skill_package/skill_package.h"
#include "support/path_rules.h"
#include "validation/runtime_check.h"

namespace sl {

Outcome skillPackageAnswer(const Launcher& launcher, const Options& options, Response response) {
  const Findings findings = checkSkillPackage(launcher.executablePath, launcher.config,
                                              options.targetVersion, FindingScope::kUntilStop);
  if (std::optional<Outcome> ended = applyFindings(findings, options.reinstall, response)) {
    return std::move(*ended);
  }
  // Any finding about the Skill package ends the check.
  if (!findings.empty()) return prepareRequired(options.reinstall, std::move(response));
  return {std::move(response), 0};
}

Outcome runtimeAnswer(const Launcher& launcher, const Options& options, Response response,
                      std::string_view configuredEntry) {
  const RuntimeTarget target{options.runtimeDir, launcher.config.skillId, options.targetVersion,
                             launcher.platform, configuredEntry};
  const Findings findings = checkRuntime(target, FindingScope::kUntilStop);
  if (std::optional<Outcome> ended = applyFindings(findings, options.reinstall, response)) {
    return std::move(*ended);
  }
  // Findings alone don't end this step, unlike the package step: one that applyFindings neither
  // answers nor turns into a missing item lets it go on.
  if (response.hasMissingItems()) return prepareRequired(options.reinstall, std::move(response));
  // The configured entry is written with slashes, so it is converted before joining: on Windows,
  // bin/app.exe under C:\rt gives C:\rt\bin\app.exe.
  response.entryPath =
      joinPath(kNativeFlavor, options.runtimeDir, fromSlash(kNativeFlavor, configuredEntry));
  return {std::move(response), 0};
}

}  // namespace sl
