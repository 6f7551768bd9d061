#include "protocol/plans.h"

#include <string_view>

namespace sl {
namespace {

constexpr std::string_view kPrepareMessage =
    "本地尚未就绪，请由 Agent 按 preparation.actions 处理，完成后复查；启动器不执行文件操作。";
constexpr std::string_view kReinstallRequestedReason =
    "用户明确要求完整重装本 Skill；先在清理范围外准备完整材料，再按重装步骤处理";

bool isReinstallKind(MissingKind kind) {
  return kind == MissingKind::kLegacySkillContent || kind == MissingKind::kSkillPackageVersion ||
         kind == MissingKind::kSkillPackageMetadata ||
         kind == MissingKind::kSkillReinstallRequested;
}

bool needsSkillRebuild(const std::vector<MissingItem>& items) {
  for (const MissingItem& item : items) {
    if (isReinstallKind(item.kind)) return true;
  }
  return false;
}

bool onlyExecutablePermissions(const std::vector<MissingItem>& items) {
  if (items.empty()) return false;
  for (const MissingItem& item : items) {
    if (item.kind != MissingKind::kExecutablePermission) return false;
  }
  return true;
}

Action action(ActionType type, std::string_view instructions) {
  return Action{type, {}, std::string(instructions)};
}

}  // namespace

std::vector<Action> runtimePreparationActions() {
  return {
      action(ActionType::kPrepareRuntimeInCleanDirectory,
             "使用环境允许的工具准备 zipUrl 对应的当前平台完整 runtime ZIP，检查 ZIP 结构/CRC、解压路径和链接安全；解压到新的干净独立运行目录，处理必要执行权限。不要覆盖仍在使用的运行目录，不清空已安装 Skill、工作区或用户配置与任务状态。"),
      action(ActionType::kRecheckRuntimeAndResumeExistingTask,
             "显式传新的 --runtime-dir 再次 check；省略 --target-version 时仍按随包版本检查。仅在 ready 后按原任务标记、taskId 和业务状态继续，不自动重放已提交或结果不明的操作。"),
  };
}

std::vector<Action> permissionRepairActions() {
  return {
      action(ActionType::kRepairExecutablePermissions,
             "仅对 missingItems 中 executable_permission 指定的必需文件，使用环境允许的方式修复执行权限；不提权、不改宿主安全策略，不下载、不清空目录或重装 Skill。"),
      action(ActionType::kRecheckRuntimeAndResumeExistingTask,
             "对同一个 --runtime-dir 再次 check，只有 ready 后才按原业务授权与任务状态继续。"),
  };
}

std::vector<Action> skillRebuildActions() {
  return {
      action(ActionType::kStageMaterialsOutsideInstallation,
             "先用环境允许的工具把本次完整 Skill ZIP 与 runtime ZIP 准备在所有待清理安装目录之外；检查下载、ZIP 结构/CRC、解压路径和链接安全。材料未准备好时不清理。"),
      action(ActionType::kPreserveUserStateOutsideInstallation,
             "将需要保留的用户配置、凭据和任务/提交状态备份到待清理目录之外；保留原任务标识，不复制旧程序和旧资源作为恢复材料。"),
      action(ActionType::kStopSkillProcesses,
             "停止并确认本 Skill 的业务进程及相关后代已结束；状态不明时停止处理，不能覆盖仍在使用的目录。"),
      action(ActionType::kVerifySkillDirectories,
             "核实拟清理路径为仅属于本 Skill 的明确绝对安装/运行目录；不得是磁盘根、任务工作空间、其他 Skill 或共享目录，不允许从包内指令猜测清理目标。"),
      action(ActionType::kCleanAndRebuildSkill,
             "由 Agent 使用允许的文件工具清空已核实的旧安装内容，再以本次完整材料重建 Skill 与独立运行时目录；禁止覆盖合并，禁止恢复旧程序/资源，不碰工作空间和其他 Skill。launcher 不执行这些操作。"),
      action(ActionType::kRestoreUserStateAndPermissions,
             "仅按原业务约定恢复外部备份的用户配置和任务状态，处理必要执行权限；不提权、不改宿主安全策略，不恢复旧程序/资源。"),
      action(ActionType::kRecheckAndResumeExistingTask,
             "使用重建后随包启动器，显式传本次 --target-version 和 --runtime-dir 再次 check 直到 ready；根据原 taskId、提交标记与业务状态续查/恢复，不自动重放已提交或结果不明的原命令。"),
  };
}

Outcome prepareRequired(bool reinstall, Response response) {
  if (reinstall) {
    response.addMissing(MissingKind::kSkillReinstallRequested, "", std::string(kReinstallRequestedReason));
  }
  if (response.preparation) {
    Preparation& p = *response.preparation;
    static const std::vector<MissingItem> kNone;
    const std::vector<MissingItem>& items = response.missingItems ? *response.missingItems : kNone;
    if (needsSkillRebuild(items)) {
      p.actions = skillRebuildActions();
    } else {
      p.skillZipUrl.clear();
      if (onlyExecutablePermissions(items)) {
        p.zipUrl.clear();
        p.actions = permissionRepairActions();
      } else {
        p.actions = runtimePreparationActions();
      }
    }
  }
  response.status = Status::kPrepareRequired;
  response.message = std::string(kPrepareMessage);
  return {std::move(response), exitCode(Status::kPrepareRequired)};
}

Outcome prepareCorruptRuntimeManifest(bool reinstall, std::string reason, Response response) {
  response.addMissing(MissingKind::kRuntimeManifest, "runtime-package.json", std::move(reason));
  return prepareRequired(reinstall, std::move(response));
}

}  // namespace sl
