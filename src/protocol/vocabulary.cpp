/*
 * Turns the protocol's enumeration values into their output words and exit codes, and a command
 * word back into its value. Each enumeration has a constant table whose row position equals the
 * numeric value it describes, so going from value to word is a cast and one array access. The
 * static_asserts prove that order at compile time, and the lookups rely on it without a range
 * check of their own. Only the way back from a word compares text. The names are string literals,
 * so the returned views stay valid for the whole run.
 */
#include "protocol/vocabulary.h"

#include <cstddef>

namespace sl {
namespace {

struct StatusRow {
  Status status;
  std::string_view name;
  // Stored rather than computed, because the codes have gaps: the row at index 4 has 23, the one
  // at index 5 has 27.
  int exitCode;
};

// In the enumeration's order; the static_asserts below keep it so.
constexpr StatusRow kStatuses[] = {
    {Status::kReady, "ready", 0},
    {Status::kPrepareRequired, "prepare_required", 20},
    {Status::kUnsupportedPlatform, "unsupported_platform", 21},
    {Status::kManifestInvalid, "manifest_invalid", 22},
    {Status::kRuntimeUnreadable, "runtime_unreadable", 23},
    {Status::kSpawnFailed, "spawn_failed", 27},
    {Status::kInvalidArguments, "invalid_arguments", 28},
    {Status::kLauncherError, "launcher_error", 29},
    {Status::kSkillUpdateRequired, "skill_update_required", 31},
};

struct KindRow {
  MissingKind kind;
  std::string_view name;
};

// A new kind needs its row at the same position as in the enumeration; appending it here while
// inserting it in the middle there breaks the build.
constexpr KindRow kMissingKinds[] = {
    {MissingKind::kSkillPackageVersion, "skill_package_version"},
    {MissingKind::kSkillPackageMetadata, "skill_package_metadata"},
    {MissingKind::kLegacySkillContent, "legacy_skill_content"},
    {MissingKind::kSkillReinstallRequested, "skill_reinstall_requested"},
    {MissingKind::kRuntimeDirectory, "runtime_directory"},
    {MissingKind::kRuntimeManifest, "runtime_manifest"},
    {MissingKind::kRequiredFile, "required_file"},
    {MissingKind::kFileSize, "file_size"},
    {MissingKind::kExecutablePermission, "executable_permission"},
    {MissingKind::kUnexpectedFile, "unexpected_file"},
    {MissingKind::kSkillId, "skill_id"},
    {MissingKind::kRuntimeVersion, "runtime_version"},
    {MissingKind::kPlatform, "platform"},
    {MissingKind::kEntry, "entry"},
};

struct ActionRow {
  ActionType type;
  std::string_view name;
};

constexpr ActionRow kActionTypes[] = {
    {ActionType::kPrepareRuntimeInCleanDirectory, "prepare_runtime_in_clean_directory"},
    {ActionType::kRecheckRuntimeAndResumeExistingTask, "recheck_runtime_and_resume_existing_task"},
    {ActionType::kRepairExecutablePermissions, "repair_executable_permissions"},
    {ActionType::kStageMaterialsOutsideInstallation, "stage_materials_outside_installation"},
    {ActionType::kPreserveUserStateOutsideInstallation, "preserve_user_state_outside_installation"},
    {ActionType::kStopSkillProcesses, "stop_skill_processes"},
    {ActionType::kVerifySkillDirectories, "verify_skill_directories"},
    {ActionType::kCleanAndRebuildSkill, "clean_and_rebuild_skill"},
    {ActionType::kRestoreUserStateAndPermissions, "restore_user_state_and_permissions"},
    {ActionType::kRecheckAndResumeExistingTask, "recheck_and_resume_existing_task"},
};

struct CommandRow {
  Command command;
  std::string_view name;
};

constexpr CommandRow kCommands[] = {
    {Command::kCheck, "check"},
    {Command::kRun, "run"},
};

// Every table lists each value once, at the value's own index, so a lookup
// is an index and a value added to an enumeration without its row fails to
// compile.
template <typename Row, typename Enum, std::size_t N>
constexpr bool inOrder(const Row (&rows)[N], Enum Row::*member, Enum last) {
  // `last` must be the enumeration's final value, because the row count is measured against it:
  // kSkillUpdateRequired is 8, so kStatuses needs 9 rows. When a value is appended to an
  // enumeration, the matching assert below has to name it.
  if (N != static_cast<std::size_t>(last) + 1) return false;
  for (std::size_t i = 0; i < N; ++i) {
    // Swapped or repeated rows fail here: with rows 1 and 2 exchanged, row 1 holds value 2.
    if (static_cast<std::size_t>(rows[i].*member) != i) return false;
  }
  return true;
}

static_assert(inOrder(kStatuses, &StatusRow::status, Status::kSkillUpdateRequired));
static_assert(inOrder(kMissingKinds, &KindRow::kind, MissingKind::kEntry));
static_assert(inOrder(kActionTypes, &ActionRow::type, ActionType::kRecheckAndResumeExistingTask));
static_assert(inOrder(kCommands, &CommandRow::command, Command::kRun));

// Works as a table position because the enumerators have no explicit values and so count up from
// 0.
template <typename E>
constexpr std::size_t index(E value) {
  return static_cast<std::size_t>(value);
}

}  // namespace

// The argument must be a declared enumerator; kSpawnFailed is 5, which selects "spawn_failed".
std::string_view statusName(Status s) {
  return kStatuses[index(s)].name;
}
int exitCode(Status s) {
  return kStatuses[index(s)].exitCode;
}
std::string_view missingKindName(MissingKind k) {
  return kMissingKinds[index(k)].name;
}
std::string_view actionTypeName(ActionType t) {
  return kActionTypes[index(t)].name;
}
std::string_view commandName(Command c) {
  return kCommands[index(c)].name;
}

// The comparison is exact, with no trimming or case folding: "run" gives kRun, while "Run" and an
// empty word give nullopt.
std::optional<Command> commandNamed(std::string_view word) {
  for (const CommandRow& row : kCommands) {
    if (row.name == word) return row.command;
  }
  return std::nullopt;
}

}  // namespace sl
