/*
 * Turns findings into the launcher's answer through a constant table with one row per kind, read
 * by index. A row either adds a missing item or names a failure, never both, and the lookups below
 * share that row, so status, item and text agree. applyFindings walks the findings in order,
 * collects their items in the response, and at the first finding that stops hands the response to
 * failure or prepareRequired, which finish it.
 */
#include "protocol/finding_answers.h"

#include <string>
#include <utility>

#include "protocol/plans.h"
#include "texts/texts.h"

namespace sl {
namespace {

struct FindingRule {
  FindingKind kind;
  // The item the finding adds, if any; its relative path is the finding's
  // when `withPath`.
  std::optional<MissingKind> item = std::nullopt;
  // Left false where the item is not about one file, as for the platform or the runtime version;
  // its relative path is then empty and the encoder leaves the key out.
  bool withPath = false;
  // The item's reason, or with `fromCause` this prefix and the cause's text.
  std::string_view reason = {};
  // With an empty `reason` the cause's text stands alone, as in the kManifestInconsistent row.
  bool fromCause = false;
  // A finding that ends the check with a failure answer: its status and
  // message (the cause's text when the message is empty).
  std::optional<Status> failure = std::nullopt;
  std::string_view message = {};
};

// In the enumeration's order (checked below).
constexpr FindingRule kRules[] = {
    {.kind = FindingKind::kNoSkillRoot,
     .item = MissingKind::kSkillPackageMetadata,
     .withPath = true,
     .reason = text::kNoSkillRootReason},
    {.kind = FindingKind::kSkillIdentity,
     .item = MissingKind::kSkillPackageMetadata,
     .withPath = true,
     .reason = text::kSkillIdentityReason},
    {.kind = FindingKind::kLegacyContent,
     .item = MissingKind::kLegacySkillContent,
     .withPath = true,
     .reason = text::kLegacyReason},
    {.kind = FindingKind::kLegacyUnreadable,
     .failure = Status::kRuntimeUnreadable,
     .message = text::kLegacyUnreadableMessage},
    {.kind = FindingKind::kRuntimeDirectoryNotGiven,
     .item = MissingKind::kRuntimeDirectory,
     .reason = text::kNoRuntimeDirectoryReason},
    {.kind = FindingKind::kRuntimeDirectoryMissing,
     .item = MissingKind::kRuntimeDirectory,
     .reason = text::kRuntimeDirectoryMissingReason},
    {.kind = FindingKind::kRuntimeDirectoryUnreadable,
     .failure = Status::kRuntimeUnreadable,
     .message = text::kRuntimeDirectoryUnreadableMessage},
    {.kind = FindingKind::kRuntimeDirectoryNotDirectory,
     .failure = Status::kManifestInvalid,
     .message = text::kRuntimeDirectoryNotDirectoryMessage},
    {.kind = FindingKind::kUnsafeEntry, .failure = Status::kManifestInvalid},
    {.kind = FindingKind::kTreeUnreadable,
     .failure = Status::kRuntimeUnreadable,
     .message = text::kTreeUnreadableMessage},
    {.kind = FindingKind::kManifestMissing,
     .item = MissingKind::kRequiredFile,
     .withPath = true,
     .reason = text::kManifestMissingReason},
    {.kind = FindingKind::kManifestPathUnusable, .failure = Status::kManifestInvalid},
    {.kind = FindingKind::kManifestUnopenable,
     .failure = Status::kRuntimeUnreadable,
     .message = text::kManifestUnopenableMessage},
    {.kind = FindingKind::kManifestReadFailed,
     .failure = Status::kRuntimeUnreadable,
     .message = text::kManifestReadFailedMessage},
    {.kind = FindingKind::kManifestTooLarge,
     .item = MissingKind::kRuntimeManifest,
     .withPath = true,
     .reason = text::kManifestTooLargeReason},
    {.kind = FindingKind::kManifestMalformed,
     .item = MissingKind::kRuntimeManifest,
     .withPath = true,
     .reason = text::kManifestFormatPrefix,
     .fromCause = true},
    {.kind = FindingKind::kManifestNoProtocol,
     .item = MissingKind::kRuntimeManifest,
     .withPath = true,
     .reason = text::kManifestNoProtocolReason},
    {.kind = FindingKind::kManifestNewerProtocol,
     .failure = Status::kSkillUpdateRequired,
     .message = text::kNewerProtocolMessage},
    {.kind = FindingKind::kManifestSkillId,
     .item = MissingKind::kSkillId,
     .reason = text::kMismatchReason},
    {.kind = FindingKind::kManifestRuntimeVersion,
     .item = MissingKind::kRuntimeVersion,
     .reason = text::kMismatchReason},
    {.kind = FindingKind::kManifestPlatform,
     .item = MissingKind::kPlatform,
     .reason = text::kMismatchReason},
    {.kind = FindingKind::kManifestEntry,
     .item = MissingKind::kEntry,
     .reason = text::kMismatchReason},
    {.kind = FindingKind::kUnsafeManifestPath, .failure = Status::kManifestInvalid},
    {.kind = FindingKind::kManifestInconsistent,
     .item = MissingKind::kRuntimeManifest,
     .withPath = true,
     .fromCause = true},
    {.kind = FindingKind::kRequiredFileMissing,
     .item = MissingKind::kRequiredFile,
     .withPath = true,
     .reason = text::kRequiredFileMissingReason},
    {.kind = FindingKind::kRequiredPathUnusable, .failure = Status::kManifestInvalid},
    {.kind = FindingKind::kRequiredFileUnreadable,
     .failure = Status::kRuntimeUnreadable,
     .message = text::kRequiredFileUnreadableMessage},
    {.kind = FindingKind::kFileSize,
     .item = MissingKind::kFileSize,
     .withPath = true,
     .reason = text::kFileSizeReason},
    {.kind = FindingKind::kExecutePermission,
     .item = MissingKind::kExecutablePermission,
     .withPath = true,
     .reason = text::kExecutePermissionReason},
    {.kind = FindingKind::kUndeclaredFile,
     .item = MissingKind::kUnexpectedFile,
     .withPath = true,
     .reason = text::kUndeclaredReason},
    {.kind = FindingKind::kAuditUnreadable,
     .failure = Status::kRuntimeUnreadable,
     .message = text::kAuditUnreadableMessage},
};

// Evaluated at compile time. Row i has to hold the kind whose number is i, because ruleFor indexes
// by that number: two rows swapped would give each of the two kinds the other's answer.
constexpr bool rulesInOrder() {
  std::size_t i = 0;
  for (const FindingRule& rule : kRules) {
    if (static_cast<std::size_t>(rule.kind) != i++) return false;
  }
  // Catches a table cut short at its end: the remaining rows still match their indexes, but the
  // count comes out too low. The last row has to be kAuditUnreadable's.
  return i == static_cast<std::size_t>(FindingKind::kAuditUnreadable) + 1;
}
static_assert(rulesInOrder(), "one row per finding kind, in the enumeration's order");

// The index is not checked, so `kind` must have a row. The table is static, so the reference stays
// valid after the call.
const FindingRule& ruleFor(FindingKind kind) {
  return kRules[static_cast<std::size_t>(kind)];
}

}  // namespace

std::optional<MissingKind> missingItemOf(FindingKind kind) {
  return ruleFor(kind).item;
}

// A row that adds an item has no failure, so a check that ends with such a finding asks for
// preparation.
Status answerStatusOf(FindingKind kind) {
  return ruleFor(kind).failure.value_or(Status::kPrepareRequired);
}

std::string launcherText(const Finding& f) {
  const FindingRule& rule = ruleFor(f.kind);
  if (rule.item) {
    std::string reason(rule.reason);
    // For kManifestMalformed, for one, this puts the cause's message right after the format
    // prefix.
    if (rule.fromCause) reason += f.cause.message();
    return reason;
  }
  // Rows such as kUnsafeEntry leave the message empty because only the cause can say what was
  // wrong.
  return rule.message.empty() ? f.cause.message() : std::string(rule.message);
}

// With nullopt the check goes on and `response` holds the items so far. With an outcome `response`
// has been moved from, so the caller must use the outcome's copy and not read its own again.
std::optional<Outcome> applyFindings(const Findings& findings, bool reinstall, Response& response) {
  for (const Finding& f : findings) {
    const FindingRule& rule = ruleFor(f.kind);
    // The item goes in before `stops` is looked at, so the finding that ends the check is listed
    // too and counts when prepareRequired picks the plan.
    if (rule.item) {
      response.addMissing(*rule.item, rule.withPath ? f.path : std::string(), launcherText(f));
    }
    if (!f.stops) continue;
    // The answer drops the plan but keeps the items that earlier findings added.
    if (rule.failure) return failure(std::move(response), *rule.failure, launcherText(f));
    return prepareRequired(reinstall, std::move(response));
  }
  return std::nullopt;
}

}  // namespace sl
