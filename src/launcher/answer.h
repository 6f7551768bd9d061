// The one place where readiness findings become the agent's answer: each
// finding kind has one row saying which missing item it adds (with which
// reason) or which failure answer it ends the check with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/invocation.h"
#include "protocol/response.h"
#include "support/finding.h"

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

// The Skill package step of the check: code 0 with `response` unchanged
// when the package is sound, else the final answer. `options` carries the
// effective target version.
Outcome skillPackageAnswer(const Launcher& launcher, const Options& options, Response response);

// The runtime step: code 0 with entryPath set when the runtime directory is
// ready, else the final answer.
Outcome runtimeAnswer(const Launcher& launcher, const Options& options, Response response,
                      std::string_view configuredEntry);

}  // namespace sl
