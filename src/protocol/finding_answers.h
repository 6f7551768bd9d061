// The one place where readiness findings become the agent's answer: each
// finding kind has one row saying which missing item it adds (with which
// reason) or which failure answer it ends the check with. The launcher
// answers by it, and the kit's lint shows authors from it what the launcher
// will say, so the two never disagree.
#pragma once

#include <optional>
#include <string>

#include "protocol/response.h"
#include "texts/finding.h"

namespace sl {

// Adds the items of `findings` to `response` in order. When a finding ends
// the check, returns the final answer: the failure its row names, or
// prepare_required with the items so far.
std::optional<Outcome> applyFindings(const Findings& findings, bool reinstall, Response& response);

// How the launcher answers a finding of `kind`: the missing item it adds
// (if any) and the status of the answer when it is the finding that the
// check ends with (prepare_required unless the finding's row names a
// failure).
std::optional<MissingKind> missingItemOf(FindingKind kind);
Status answerStatusOf(FindingKind kind);

// The text the launcher's answer gives for a finding: its missing item's
// reason, or the message of the failure it ends the check with.
std::string launcherText(const Finding& finding);

}  // namespace sl
