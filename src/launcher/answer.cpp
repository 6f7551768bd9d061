#include "launcher/answer.h"

#include <string>
#include <utility>

#include "protocol/plans.h"
#include "protocol/texts.h"
#include "skill_package/skill_package.h"
#include "support/path_rules.h"
#include "validation/runtime_check.h"

namespace sl {
namespace {

struct FindingRule {
  FindingKind kind;
  // The item the finding adds, if any; its relative path is the finding's
  // when `withPath`.
  std::optional<MissingKind> item;
  bool withPath;
  // The item's reason, or with `fromCause` this prefix and the cause's text.
  std::string_view reason;
  bool fromCause;
  // A finding that ends the check with a failure answer: its status and
  // message (the cause's text when the message is empty).
  std::optional<Status> failure;
  std::string_view message;
};

constexpr std::nullopt_t kNone = std::nullopt;

// In the enumeration's order (checked below).
constexpr FindingRule kRules[] = {
    {FindingKind::kNoSkillRoot,
     MissingKind::kSkillPackageMetadata,
     true,
     text::kNoSkillRootReason,
     false,
     kNone,
     {}},
    {FindingKind::kSkillIdentity,
     MissingKind::kSkillPackageMetadata,
     true,
     text::kSkillIdentityReason,
     false,
     kNone,
     {}},
    {FindingKind::kLegacyContent,
     MissingKind::kLegacySkillContent,
     true,
     text::kLegacyReason,
     false,
     kNone,
     {}},
    {FindingKind::kLegacyUnreadable,
     kNone,
     false,
     {},
     false,
     Status::kRuntimeUnreadable,
     text::kLegacyUnreadableMessage},
    {FindingKind::kRuntimeDirectoryNotGiven,
     MissingKind::kRuntimeDirectory,
     false,
     text::kNoRuntimeDirectoryReason,
     false,
     kNone,
     {}},
    {FindingKind::kRuntimeDirectoryMissing,
     MissingKind::kRuntimeDirectory,
     false,
     text::kRuntimeDirectoryMissingReason,
     false,
     kNone,
     {}},
    {FindingKind::kRuntimeDirectoryUnreadable,
     kNone,
     false,
     {},
     false,
     Status::kRuntimeUnreadable,
     text::kRuntimeDirectoryUnreadableMessage},
    {FindingKind::kRuntimeDirectoryNotDirectory,
     kNone,
     false,
     {},
     false,
     Status::kManifestInvalid,
     text::kRuntimeDirectoryNotDirectoryMessage},
    {FindingKind::kUnsafeEntry, kNone, false, {}, false, Status::kManifestInvalid, {}},
    {FindingKind::kTreeUnreadable,
     kNone,
     false,
     {},
     false,
     Status::kRuntimeUnreadable,
     text::kTreeUnreadableMessage},
    {FindingKind::kManifestMissing,
     MissingKind::kRequiredFile,
     true,
     text::kManifestMissingReason,
     false,
     kNone,
     {}},
    {FindingKind::kManifestPathUnusable, kNone, false, {}, false, Status::kManifestInvalid, {}},
    {FindingKind::kManifestUnopenable,
     kNone,
     false,
     {},
     false,
     Status::kRuntimeUnreadable,
     text::kManifestUnopenableMessage},
    {FindingKind::kManifestReadFailed,
     kNone,
     false,
     {},
     false,
     Status::kRuntimeUnreadable,
     text::kManifestReadFailedMessage},
    {FindingKind::kManifestTooLarge,
     MissingKind::kRuntimeManifest,
     true,
     text::kManifestTooLargeReason,
     false,
     kNone,
     {}},
    {FindingKind::kManifestMalformed,
     MissingKind::kRuntimeManifest,
     true,
     text::kManifestFormatPrefix,
     true,
     kNone,
     {}},
    {FindingKind::kManifestNoProtocol,
     MissingKind::kRuntimeManifest,
     true,
     text::kManifestNoProtocolReason,
     false,
     kNone,
     {}},
    {FindingKind::kManifestNewerProtocol,
     kNone,
     false,
     {},
     false,
     Status::kSkillUpdateRequired,
     text::kNewerProtocolMessage},
    {FindingKind::kManifestSkillId,
     MissingKind::kSkillId,
     false,
     text::kMismatchReason,
     false,
     kNone,
     {}},
    {FindingKind::kManifestRuntimeVersion,
     MissingKind::kRuntimeVersion,
     false,
     text::kMismatchReason,
     false,
     kNone,
     {}},
    {FindingKind::kManifestPlatform,
     MissingKind::kPlatform,
     false,
     text::kMismatchReason,
     false,
     kNone,
     {}},
    {FindingKind::kManifestEntry,
     MissingKind::kEntry,
     false,
     text::kMismatchReason,
     false,
     kNone,
     {}},
    {FindingKind::kUnsafeManifestPath, kNone, false, {}, false, Status::kManifestInvalid, {}},
    {FindingKind::kManifestInconsistent, MissingKind::kRuntimeManifest, true, {}, true, kNone, {}},
    {FindingKind::kRequiredFileMissing,
     MissingKind::kRequiredFile,
     true,
     text::kRequiredFileMissingReason,
     false,
     kNone,
     {}},
    {FindingKind::kRequiredPathUnusable, kNone, false, {}, false, Status::kManifestInvalid, {}},
    {FindingKind::kRequiredFileUnreadable,
     kNone,
     false,
     {},
     false,
     Status::kRuntimeUnreadable,
     text::kRequiredFileUnreadableMessage},
    {FindingKind::kFileSize, MissingKind::kFileSize, true, text::kFileSizeReason, false, kNone, {}},
    {FindingKind::kExecutePermission,
     MissingKind::kExecutablePermission,
     true,
     text::kExecutePermissionReason,
     false,
     kNone,
     {}},
    {FindingKind::kUndeclaredFile,
     MissingKind::kUnexpectedFile,
     true,
     text::kUndeclaredReason,
     false,
     kNone,
     {}},
    {FindingKind::kAuditUnreadable,
     kNone,
     false,
     {},
     false,
     Status::kRuntimeUnreadable,
     text::kAuditUnreadableMessage},
};

constexpr bool rulesInOrder() {
  std::size_t i = 0;
  for (const FindingRule& rule : kRules) {
    if (static_cast<std::size_t>(rule.kind) != i++) return false;
  }
  return i == static_cast<std::size_t>(FindingKind::kAuditUnreadable) + 1;
}
static_assert(rulesInOrder(), "one row per finding kind, in the enumeration's order");

const FindingRule& ruleFor(FindingKind kind) {
  return kRules[static_cast<std::size_t>(kind)];
}

}  // namespace

std::optional<MissingKind> missingItemOf(FindingKind kind) {
  return ruleFor(kind).item;
}

Status answerStatusOf(FindingKind kind) {
  return ruleFor(kind).failure.value_or(Status::kPrepareRequired);
}

std::optional<Outcome> applyFindings(const Findings& findings, bool reinstall, Response& response) {
  for (const Finding& f : findings) {
    const FindingRule& rule = ruleFor(f.kind);
    if (rule.item) {
      std::string reason(rule.reason);
      if (rule.fromCause) reason += f.cause.message();
      response.addMissing(*rule.item, rule.withPath ? f.path : std::string(), std::move(reason));
    }
    if (!f.stops) continue;
    if (rule.failure) {
      std::string message = rule.message.empty() ? f.cause.message() : std::string(rule.message);
      return failure(std::move(response), *rule.failure, std::move(message));
    }
    return prepareRequired(reinstall, std::move(response));
  }
  return std::nullopt;
}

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
  if (response.hasMissingItems()) return prepareRequired(options.reinstall, std::move(response));
  response.entryPath =
      joinPath(kNativeFlavor, options.runtimeDir, fromSlash(kNativeFlavor, configuredEntry));
  return {std::move(response), 0};
}

}  // namespace sl
