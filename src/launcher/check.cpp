/*
 * Decides whether an invocation can start the business program, stopping at the first step that
 * can't be passed. One response travels through all the steps: it gets its preparation hints
 * early, is moved into the package and runtime steps and is taken back from their Outcomes. Only
 * when everything holds are the hints replaced by the command line for the run.
 */
#include "launcher/answer.h"
#include "launcher/launcher.h"
#include "protocol/plans.h"
#include "support/path_rules.h"
#include "texts/texts.h"

namespace sl {

Outcome check(const Launcher& launcher, const Options& given) {
  const Config& config = launcher.config;
  Options options = given;
  // Filled in before baseResponse, which copies it into runtimeVersion, and before the URLs and
  // paths below are built from it.
  if (options.targetVersion.empty()) options.targetVersion = config.skillVersion;

  Response response = baseResponse(launcher, options);
  if (Error invalid = config.validate()) {
    return failure(std::move(response), Status::kManifestInvalid, invalid.message());
  }
  const auto platform = config.platforms.find(launcher.platform);
  if (platform == config.platforms.end()) {
    return failure(std::move(response), Status::kUnsupportedPlatform,
                   std::string(text::kNoPlatformMessage));
  }
  const std::string& entry = platform->second.entry;

  // A template that renders to an unusable address only leaves its URL out.
  Preparation preparation;
  preparation.zipUrl =
      config.archiveUrl(config.runtimeArchiveUrlTemplate, options.targetVersion, launcher.platform)
          .value;
  preparation.skillZipUrl =
      config.archiveUrl(config.skillArchiveUrlTemplate, options.targetVersion, launcher.platform)
          .value;
  // Nested by skill, version and platform: /w/.skill-runtime with demo, 1.2.0 and linux-x64
  // suggests /w/.skill-runtime/demo/1.2.0/linux-x64, so versions don't share a directory.
  std::string root = joinPath(kNativeFlavor, options.cacheDir, config.skillId);
  root = joinPath(kNativeFlavor, root, options.targetVersion);
  preparation.suggestedVersionRoot = joinPath(kNativeFlavor, root, launcher.platform);
  response.expectedLayout =
      ExpectedLayout{"runtime-package.json", entry, "runtime-package.json.requiredFiles"};
  response.preparation = std::move(preparation);

  // Only an explicitly given version can differ here, since an empty one took the configured value
  // above. The package on disk is then not examined.
  if (options.targetVersion != config.skillVersion) {
    response.addMissing(MissingKind::kSkillPackageVersion, "",
                        std::string(text::kSkillVersionReason));
    return prepareRequired(options.reinstall, std::move(response));
  }

  Outcome package = skillPackageAnswer(launcher, options, std::move(response));
  if (package.code != 0) return package;
  response = std::move(package.response);

  if (options.runtimeDir.empty()) {
    // The returned Outcome is dropped because the next line answers in any case.
    applyFindings({{FindingKind::kRuntimeDirectoryNotGiven, {}, {}, {}, {}}}, options.reinstall,
                  response);
    return prepareRequired(options.reinstall, std::move(response));
  }

  Outcome runtime = runtimeAnswer(launcher, options, std::move(response), entry);
  if (runtime.code != 0) return runtime;
  response = std::move(runtime.response);

  // A requested reinstall gets the preparation answer even though both steps passed.
  if (response.hasMissingItems() || options.reinstall) {
    return prepareRequired(options.reinstall, std::move(response));
  }

  response.status = Status::kReady;
  response.message = std::string(text::kReadyMessage);
  response.preparation.reset();
  // Ends with the separator that parseOptions demands for run, so business arguments can be
  // appended directly.
  response.nextInvocation = {
      launcher.executablePath,
      "run",
      "--workspace",
      options.workspace,
      "--cache-dir",
      options.cacheDir,
      "--target-version",
      options.targetVersion,
      "--runtime-dir",
      options.runtimeDir,
      "--",
  };
  return {std::move(response), 0};
}

}  // namespace sl
