// What a readiness stage found: a record per problem, in the order the stage
// met them. The stages (Skill package, runtime directory, manifest,
// required files, undeclared files) report findings and say nothing of how
// they are answered; one table (protocol/finding_answers.h) turns them into
// the agent's answer and the kit's lint into advice for the Skill's author
// beside that answer, so the two never disagree.
#pragma once

#include <string>
#include <vector>

#include "support/error.h"

namespace sl {

enum class FindingKind {
  // The Skill package (paths relative to the Skill root).
  kNoSkillRoot,       // no SKILL.md above the launcher
  kSkillIdentity,     // SKILL.md unreadable or naming another skill or version
  kLegacyContent,     // a name older, heavy packages kept in the Skill root
  kLegacyUnreadable,  // a legacy name whose status could not be queried
  // The runtime directory (paths relative to it).
  kRuntimeDirectoryNotGiven,
  kRuntimeDirectoryMissing,
  kRuntimeDirectoryUnreadable,
  kRuntimeDirectoryNotDirectory,  // a file or a link
  kUnsafeEntry,                   // a link or special file anywhere below it
  kTreeUnreadable,                // the entry-type walk failed
  // The manifest, runtime-package.json.
  kManifestMissing,
  kManifestPathUnusable,  // its path holds a link or is not a regular file
  kManifestUnopenable,
  kManifestReadFailed,
  kManifestTooLarge,
  kManifestMalformed,
  kManifestNoProtocol,
  kManifestNewerProtocol,
  kManifestSkillId,  // expected/found: the four identity fields
  kManifestRuntimeVersion,
  kManifestPlatform,
  kManifestEntry,
  kUnsafeManifestPath,    // an unsafe or case-clashing listed path
  kManifestInconsistent,  // another rule of the file list
  // The listed files.
  kRequiredFileMissing,
  kRequiredPathUnusable,  // a link, a parent that is no directory, no regular file
  kRequiredFileUnreadable,
  kFileSize,           // expected/found: byte counts
  kExecutePermission,  // an executable file without execute bits
  // The undeclared-file audit.
  kUndeclaredFile,
  kAuditUnreadable,
};

struct Finding {
  FindingKind kind;
  std::string path;      // "/"-separated and relative; empty when none applies
  std::string expected;  // where the rule has an expected value
  std::string found;     // and the value found
  Error cause;           // the underlying error, when there is one
  bool stops = false;    // the check ends with this finding
};

using Findings = std::vector<Finding>;

// How far a stage goes. The launcher's check stops at the first finding that
// ends the check (and reports only the first undeclared file); the kit's
// lint goes on wherever going on is safe and reports every finding.
enum class FindingScope {
  kUntilStop,
  kEvery,
};

inline bool stopped(const Findings& findings) {
  return !findings.empty() && findings.back().stops;
}

}  // namespace sl
