#include "skill_package/skill_package.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/fs.h"
#include "protocol/plans.h"
#include "support/path_rules.h"

namespace sl {
namespace {

constexpr std::string_view kSkillFile = "SKILL.md";
constexpr std::string_view kMetadataKind = "skill_package_metadata";
constexpr std::string_view kLegacyKind = "legacy_skill_content";

constexpr std::string_view kRootNotFoundMessage = "无法从启动器位置定位 Skill 根目录";
constexpr std::string_view kNotRegularMessage = "SKILL.md 必须是普通文件";
constexpr std::string_view kIncompleteReadMessage = "无法读取完整的 Skill frontmatter";

constexpr std::string_view kNoRootReason =
    "无法从启动器位置定位完整 Skill，请使用本次完整 Skill 包重建";
constexpr std::string_view kIdentityReason =
    "SKILL.md 必须包含唯一且匹配当前 Skill 和目标版本的 "
    "name/version；请完整重装，不得伪改版本或仅替换启动器";
constexpr std::string_view kLegacyReason =
    "轻量 Skill 根存在旧运行内容，请按完整清理重建步骤处理，不能覆盖合并或保留旧运行资源";
constexpr std::string_view kLegacyUnreadableMessage = "无法检查 Skill 根的旧安装残留";

// SKILL.md is read through this limit plus one byte: the extra byte tells a
// file that is too large from one of exactly this size.
constexpr std::size_t kSkillFileLimit = 2 * 1024 * 1024;

// What older, heavy packages kept directly in the Skill root, in the order
// they are looked for.
constexpr std::array<std::string_view, 11> kLegacyNames = {
    "bin",
    "assets",
    "scripts",
    "config",
    "internal",
    "runtime",
    "node_modules",
    "licenses",
    "runtime-config.json",
    "runtime-package.json",
    "runtime-manifest.json",
};

bool isRegularFile(const std::string& path, bool followLinks) {
  const Result<fs::FileStatus> st = fs::status(path, followLinks);
  return st.ok() && st.value.type == fs::FileType::kRegular;
}

}  // namespace

Result<std::string> locateSkillRoot(const std::string& executablePath) {
  std::string dir = dirPath(kNativeFlavor, executablePath);
  for (;;) {
    if (isRegularFile(joinPath(kNativeFlavor, dir, kSkillFile), /*followLinks=*/true)) {
      return {std::move(dir), {}};
    }
    std::string parent = dirPath(kNativeFlavor, dir);
    if (parent == dir) return {{}, Error::make(std::string(kRootNotFoundMessage))};
    dir = std::move(parent);
  }
}

Result<SkillIdentity> readSkillIdentity(const std::string& path) {
  // A link is refused even when it leads to a regular file: SKILL.md belongs
  // to the package itself.
  if (!isRegularFile(path, /*followLinks=*/false)) {
    return {{}, Error::make(std::string(kNotRegularMessage))};
  }
  fs::ReadResult read = fs::readFileLimited(path, kSkillFileLimit + 1);
  if (read.openError) return {{}, read.openError};
  if (read.readError || read.bytes.size() > kSkillFileLimit) {
    return {{}, Error::make(std::string(kIncompleteReadMessage))};
  }
  return parseSkillFrontMatter(read.bytes);
}

Outcome checkSkillPackage(const Launcher& launcher, const Options& options, Response response) {
  const Result<std::string> root = locateSkillRoot(launcher.executablePath);
  if (!root.ok()) {
    response.addMissing(std::string(kMetadataKind), std::string(kSkillFile),
                        std::string(kNoRootReason));
    return prepareRequired(options.reinstall, std::move(response));
  }

  const Result<SkillIdentity> identity =
      readSkillIdentity(joinPath(kNativeFlavor, root.value, kSkillFile));
  if (!identity.ok() || identity.value.name != launcher.config.skillId ||
      identity.value.version != launcher.config.skillVersion ||
      identity.value.version != options.targetVersion) {
    response.addMissing(std::string(kMetadataKind), std::string(kSkillFile),
                        std::string(kIdentityReason));
  }

  for (const std::string_view name : kLegacyNames) {
    const Result<fs::FileStatus> st =
        fs::status(joinPath(kNativeFlavor, root.value, name), /*followLinks=*/false);
    if (st.ok()) {
      response.addMissing(std::string(kLegacyKind), std::string(name), std::string(kLegacyReason));
    } else if (!st.error.is(ErrorKind::kNotFound)) {
      return failure(std::move(response), status::kRuntimeUnreadable,
                     std::string(kLegacyUnreadableMessage));
    }
  }

  if (response.hasMissingItems()) return prepareRequired(options.reinstall, std::move(response));
  return {std::move(response), 0};
}

}  // namespace sl
