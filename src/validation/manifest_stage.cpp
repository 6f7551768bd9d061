#include "validation/manifest_stage.h"

#include <string>
#include <utility>

#include "platform/fs.h"
#include "protocol/plans.h"
#include "validation/runtime_path.h"

namespace sl {
namespace {

constexpr std::string_view kMissingManifestReason = "缺少运行时包清单";
constexpr std::string_view kCannotOpenMessage = "无法读取运行时包清单";
constexpr std::string_view kReadFailedMessage = "读取运行时包清单失败";
constexpr std::string_view kTooLargeText = "运行时包清单过大，请重新准备完整运行包";
constexpr std::string_view kFormatPrefix = "运行时包清单格式无效：";
constexpr std::string_view kNoProtocolText = "运行时包清单缺少有效的协议版本";
constexpr std::string_view kUnsupportedProtocolMessage =
    "运行时要求不受支持的协议，请准备兼容的完整 Skill";
constexpr std::string_view kMismatchReason = "运行时包与本次目标不匹配，需要正确的完整包";

ManifestStage finish(Outcome outcome) {
  ManifestStage stage;
  stage.finished = true;
  stage.outcome = std::move(outcome);
  return stage;
}

ManifestStage corrupt(bool reinstall, std::string text, Response response) {
  return finish(prepareCorruptRuntimeManifest(reinstall, std::move(text), std::move(response)));
}

std::string formatFault(const Error& error) {
  std::string text(kFormatPrefix);
  text += error.message();
  return text;
}

}  // namespace

ManifestStage runManifestStage(const Launcher& launcher, const Options& options,
                               std::string_view configuredEntry, Response response) {
  const bool reinstall = options.reinstall;

  Result<std::string> path = ordinaryRuntimePath(options.runtimeDir, kRuntimeManifestName);
  if (path.error) {
    if (path.error.is(ErrorKind::kNotFound)) {
      response.addMissing("required_file", std::string(kRuntimeManifestName),
                          std::string(kMissingManifestReason));
      return finish(prepareRequired(reinstall, std::move(response)));
    }
    return finish(failure(std::move(response), status::kManifestInvalid, path.error.message()));
  }

  fs::ReadResult read = fs::readFileLimited(path.value, kMaxManifestBytes + 1);
  if (read.openError) {
    return finish(
        failure(std::move(response), status::kRuntimeUnreadable, std::string(kCannotOpenMessage)));
  }
  if (read.readError) {
    return finish(
        failure(std::move(response), status::kRuntimeUnreadable, std::string(kReadFailedMessage)));
  }
  if (read.bytes.size() > kMaxManifestBytes) {
    return corrupt(reinstall, std::string(kTooLargeText), std::move(response));
  }

  // The versions are read first, leniently, so that a manifest of a newer
  // protocol (which may well hold keys this launcher doesn't know) asks for
  // a newer Skill instead of being called corrupt.
  ProtocolVersions versions;
  if (Error e = decodeProtocolVersions(read.bytes, versions)) {
    return corrupt(reinstall, formatFault(e), std::move(response));
  }
  if (versions.schemaVersion < 1 || versions.launcherProtocolVersion < 1) {
    return corrupt(reinstall, std::string(kNoProtocolText), std::move(response));
  }
  if (versions.schemaVersion != 1 || versions.launcherProtocolVersion != 1) {
    return finish(failure(std::move(response), status::kSkillUpdateRequired,
                          std::string(kUnsupportedProtocolMessage)));
  }

  ManifestStage stage;
  if (Error e = decodeJSON(read.bytes, stage.package)) {
    return corrupt(reinstall, formatFault(e), std::move(response));
  }
  const RuntimePackage& package = stage.package;

  // Every row is compared; the check goes on whatever they find.
  const struct {
    std::string_view kind;
    const std::string& actual;
    std::string_view expected;
  } identity[] = {
      {"skill_id", package.skillId, launcher.config.skillId},
      {"runtime_version", package.runtimeVersion, options.targetVersion},
      {"platform", package.platform, launcher.platform},
      {"entry", package.entry, configuredEntry},
  };
  for (const auto& row : identity) {
    if (row.actual != row.expected) {
      response.addMissing(std::string(row.kind), {}, std::string(kMismatchReason));
    }
  }

  if (Error e = validatePackageFiles(package)) {
    if (e.is(ErrorKind::kUnsafeManifestPath)) {
      return finish(failure(std::move(response), status::kManifestInvalid, e.message()));
    }
    return corrupt(reinstall, e.message(), std::move(response));
  }

  stage.outcome.response = std::move(response);
  return stage;
}

}  // namespace sl
