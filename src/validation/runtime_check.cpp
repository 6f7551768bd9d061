#include "validation/runtime_check.h"

#include <cstdint>
#include <string>
#include <utility>

#include "platform/fs.h"
#include "protocol/plans.h"
#include "support/path_rules.h"
#include "validation/manifest_stage.h"
#include "validation/runtime_path.h"
#include "validation/undeclared.h"
#include "validation/walk.h"

namespace sl {
namespace {

constexpr std::uint32_t kAnyExecuteBit = 0111;

// Builds whose platform has no execute bits.
bool withoutExecuteBits(std::string_view platform) {
  return platform.starts_with("windows-");
}

Outcome fail(Response response, std::string_view status, std::string_view message) {
  return failure(std::move(response), status, std::string(message));
}

}  // namespace

Outcome checkRuntime(const Launcher& launcher, const Options& options, Response response,
                     std::string_view configuredEntry) {
  const std::string& runtimeDir = options.runtimeDir;

  Result<fs::FileStatus> dir = fs::status(runtimeDir, /*followLinks=*/false);
  if (dir.error) {
    if (dir.error.is(ErrorKind::kNotFound)) {
      response.addMissing("runtime_directory", {}, "所给运行时目录不存在");
      return prepareRequired(options.reinstall, std::move(response));
    }
    return fail(std::move(response), status::kRuntimeUnreadable, "无法读取所给运行时目录");
  }
  if (dir.value.type != fs::FileType::kDirectory) {
    return fail(std::move(response), status::kManifestInvalid,
                "runtime-dir 必须是实际目录，不能是文件或链接");
  }

  if (Error e = validateRuntimeEntryTypes(runtimeDir)) {
    if (e.is(ErrorKind::kUnsafeRuntimeEntry)) {
      return fail(std::move(response), status::kManifestInvalid, e.message());
    }
    return fail(std::move(response), status::kRuntimeUnreadable, "无法检查运行目录文件类型");
  }

  ManifestStage manifest =
      runManifestStage(launcher, options, configuredEntry, std::move(response));
  if (manifest.finished) return std::move(manifest.outcome);
  response = std::move(manifest.outcome.response);
  const RuntimePackage& package = manifest.package;

  const bool checkExecuteBits = !withoutExecuteBits(launcher.platform);
  const RuntimeRoot root(runtimeDir);
  std::string path;  // reused for every file
  for (const RequiredFile& file : package.requiredFiles) {
    // The manifest stage has checked every listed path with the safe path
    // rule, so only the file-system half of ordinaryRuntimePath is left.
    if (Error e = resolveValidatedRuntimePath(root, file.path, path)) {
      if (e.is(ErrorKind::kNotFound)) {
        response.addMissing("required_file", file.path, "缺少必需文件，请准备完整包");
        continue;
      }
      return fail(std::move(response), status::kManifestInvalid, e.message());
    }
    Result<fs::FileStatus> st = fs::status(path, /*followLinks=*/false);
    if (st.error) {
      return fail(std::move(response), status::kRuntimeUnreadable, "无法读取必需文件属性");
    }
    if (st.value.size != file.bytes) {
      response.addMissing("file_size", file.path, "文件大小与本次包清单不符");
    }
    if (file.executable && checkExecuteBits && (st.value.permissions & kAnyExecuteBit) == 0) {
      response.addMissing("executable_permission", file.path,
                          "缺少执行位，请由 Agent 按环境允许方式处理");
    }
  }

  Result<std::string> unexpected = unexpectedRuntimePath(runtimeDir, package);
  if (unexpected.error) {
    if (unexpected.error.is(ErrorKind::kUnsafeRuntimeEntry)) {
      return fail(std::move(response), status::kManifestInvalid, unexpected.error.message());
    }
    return fail(std::move(response), status::kRuntimeUnreadable, "无法枚举运行时完整文件集合");
  }
  if (!unexpected.value.empty()) {
    response.addMissing(
        "unexpected_file", std::move(unexpected.value),
        "受管运行资源目录中发现未声明的旧文件，请将正确完整运行包准备到新的干净运行目录，"
        "不清空已安装 Skill");
  }

  if (response.hasMissingItems()) return prepareRequired(options.reinstall, std::move(response));

  response.entryPath =
      joinPath(kNativeFlavor, runtimeDir, fromSlash(kNativeFlavor, configuredEntry));
  return {std::move(response), 0};
}

}  // namespace sl
