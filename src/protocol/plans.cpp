/*
 * Builds the prepare_required answer from the missing items collected in a response.
 * prepareRequired picks one of three fixed action lists, the widest need first: a skill rebuild if
 * one item calls for it, a permission repair if nothing else is wrong, otherwise a new runtime.
 * The order within a list is the order of the agent's steps, and each list ends with the recheck.
 */
#include "protocol/plans.h"

#include <string_view>

#include "texts/texts.h"

namespace sl {
namespace {

// A single item of one of these kinds outweighs all others in the choice of plan, so a kind added
// here changes the answer even when the runtime also has faults.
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
  // An empty list would pass the loop and be taken for a permission repair; with false it gets the
  // runtime plan.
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
      action(ActionType::kPrepareRuntimeInCleanDirectory, text::kPrepareRuntimeStep),
      action(ActionType::kRecheckRuntimeAndResumeExistingTask, text::kRecheckRuntimeStep),
  };
}

std::vector<Action> permissionRepairActions() {
  return {
      action(ActionType::kRepairExecutablePermissions, text::kRepairPermissionsStep),
      action(ActionType::kRecheckRuntimeAndResumeExistingTask, text::kRecheckSameRuntimeStep),
  };
}

std::vector<Action> skillRebuildActions() {
  return {
      action(ActionType::kStageMaterialsOutsideInstallation, text::kStageMaterialsStep),
      action(ActionType::kPreserveUserStateOutsideInstallation, text::kPreserveUserStateStep),
      action(ActionType::kStopSkillProcesses, text::kStopProcessesStep),
      action(ActionType::kVerifySkillDirectories, text::kVerifyDirectoriesStep),
      action(ActionType::kCleanAndRebuildSkill, text::kCleanAndRebuildStep),
      action(ActionType::kRestoreUserStateAndPermissions, text::kRestoreUserStateStep),
      action(ActionType::kRecheckAndResumeExistingTask, text::kRecheckAndResumeStep),
  };
}

Outcome prepareRequired(bool reinstall, Response response) {
  if (reinstall) {
    // Added before the plan is picked: its kind is a reinstall kind, so the request alone is
    // enough to choose the rebuild.
    response.addMissing(MissingKind::kSkillReinstallRequested, "",
                        std::string(text::kReinstallRequestedReason));
  }
  if (response.preparation) {
    Preparation& p = *response.preparation;
    // A named empty list lets `items` be a reference in both cases, without a copy. It may point
    // into `response`, so it is used only before the move at the end.
    static const std::vector<MissingItem> kNone;
    const std::vector<MissingItem>& items = response.missingItems ? *response.missingItems : kNone;
    if (needsSkillRebuild(items)) {
      p.actions = skillRebuildActions();
    } else {
      // Only the rebuild keeps both addresses. A cleared one is left out of the encoded answer, so
      // the agent is not offered a download its plan does not use; a permission repair needs
      // neither.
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
  response.message = std::string(text::kPrepareMessage);
  return {std::move(response), exitCode(Status::kPrepareRequired)};
}

Outcome prepareCorruptRuntimeManifest(bool reinstall, std::string reason, Response response) {
  response.addMissing(MissingKind::kRuntimeManifest, "runtime-package.json", std::move(reason));
  return prepareRequired(reinstall, std::move(response));
}

}  // namespace sl
