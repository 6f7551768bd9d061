// The protocol's words: statuses with their exit codes, missing-item kinds,
// action types and commands. Each is an enumeration with one table that
// gives its text (and, for a status, its exit code); nothing else spells
// these words.
#pragma once

#include <optional>
#include <string_view>

namespace sl {

enum class Status {
  kReady,
  kPrepareRequired,
  kUnsupportedPlatform,
  kManifestInvalid,
  kRuntimeUnreadable,
  kSpawnFailed,
  kInvalidArguments,
  kLauncherError,
  kSkillUpdateRequired,
};

std::string_view statusName(Status status);
int exitCode(Status status);

enum class MissingKind {
  kSkillPackageVersion,
  kSkillPackageMetadata,
  kLegacySkillContent,
  kSkillReinstallRequested,
  kRuntimeDirectory,
  kRuntimeManifest,
  kRequiredFile,
  kFileSize,
  kExecutablePermission,
  kUnexpectedFile,
  kSkillId,
  kRuntimeVersion,
  kPlatform,
  kEntry,
};

std::string_view missingKindName(MissingKind kind);

enum class ActionType {
  kPrepareRuntimeInCleanDirectory,
  kRecheckRuntimeAndResumeExistingTask,
  kRepairExecutablePermissions,
  kStageMaterialsOutsideInstallation,
  kPreserveUserStateOutsideInstallation,
  kStopSkillProcesses,
  kVerifySkillDirectories,
  kCleanAndRebuildSkill,
  kRestoreUserStateAndPermissions,
  kRecheckAndResumeExistingTask,
};

std::string_view actionTypeName(ActionType type);

enum class Command {
  kCheck,
  kRun,
};

std::string_view commandName(Command command);
// The command a word names, exactly; none for any other word.
std::optional<Command> commandNamed(std::string_view word);

// The old spelling of the statuses, kept so that callers read the same.
namespace status {
inline constexpr Status kReady = Status::kReady;
inline constexpr Status kPrepareRequired = Status::kPrepareRequired;
inline constexpr Status kUnsupportedPlatform = Status::kUnsupportedPlatform;
inline constexpr Status kManifestInvalid = Status::kManifestInvalid;
inline constexpr Status kRuntimeUnreadable = Status::kRuntimeUnreadable;
inline constexpr Status kSpawnFailed = Status::kSpawnFailed;
inline constexpr Status kInvalidArguments = Status::kInvalidArguments;
inline constexpr Status kLauncherError = Status::kLauncherError;
inline constexpr Status kSkillUpdateRequired = Status::kSkillUpdateRequired;
}  // namespace status

}  // namespace sl
