#include "protocol/plans.h"
#include "launcher/launcher.h"
#include "skill_package/skill_package.h"
#include "support/path_rules.h"
#include "validation/runtime_check.h"

namespace sl {
namespace {

constexpr std::string_view kReadyMessage =
    "本地检查通过；按 nextInvocation 追加原业务参数调用，真实程序仍执行原有版本门禁。";

}  // namespace

Outcome check(const Launcher& launcher, const Options& given) {
  const Config& config = launcher.config;
  Options options = given;
  if (options.targetVersion.empty()) options.targetVersion = config.skillVersion;

  Response response = baseResponse(launcher, options);
  if (Error invalid = config.validate()) {
    return failure(std::move(response), status::kManifestInvalid, invalid.message());
  }
  const auto platform = config.platforms.find(launcher.platform);
  if (platform == config.platforms.end()) {
    return failure(std::move(response), status::kUnsupportedPlatform,
                   "没有当前平台的正式运行时入口");
  }
  const std::string& entry = platform->second.entry;

  // A template that renders to an unusable address only leaves its URL out.
  Preparation preparation;
  preparation.zipUrl =
      config.archiveURL(config.runtimeArchiveUrlTemplate, options.targetVersion, launcher.platform)
          .value;
  preparation.skillZipUrl =
      config.archiveURL(config.skillArchiveUrlTemplate, options.targetVersion, launcher.platform)
          .value;
  std::string root = joinPath(kNativeFlavor, options.cacheDir, config.skillId);
  root = joinPath(kNativeFlavor, root, options.targetVersion);
  preparation.suggestedVersionRoot = joinPath(kNativeFlavor, root, launcher.platform);
  response.expectedLayout =
      ExpectedLayout{"runtime-package.json", entry, "runtime-package.json.requiredFiles"};
  response.preparation = std::move(preparation);

  if (options.targetVersion != config.skillVersion) {
    response.addMissing("skill_package_version", "",
                        "随包启动器版本与当次目标不一致，需要完整重建本 Skill 后使用新版启动器复查");
    return prepareRequired(options.reinstall, std::move(response));
  }

  Outcome package = checkSkillPackage(launcher, options, std::move(response));
  if (package.code != 0) return package;
  response = std::move(package.response);

  if (options.runtimeDir.empty()) {
    response.addMissing("runtime_directory", "", "未指定已准备的独立解压目录");
    return prepareRequired(options.reinstall, std::move(response));
  }

  Outcome runtime = checkRuntime(launcher, options, std::move(response), entry);
  if (runtime.code != 0) return runtime;
  response = std::move(runtime.response);

  if (response.hasMissingItems() || options.reinstall) {
    return prepareRequired(options.reinstall, std::move(response));
  }

  response.status = std::string(status::kReady);
  response.message = std::string(kReadyMessage);
  response.preparation.reset();
  response.nextInvocation = {
      launcher.executablePath, "run",
      "--workspace",           options.workspace,
      "--cache-dir",           options.cacheDir,
      "--target-version",      options.targetVersion,
      "--runtime-dir",         options.runtimeDir,
      "--",
  };
  return {std::move(response), 0};
}

}  // namespace sl
