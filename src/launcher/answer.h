// The check's two readiness steps: each runs its stage and answers the
// stage's findings through the one finding-to-answer table
// (protocol/finding_answers.h).
#pragma once

#include <string_view>

#include "launcher/invocation.h"
#include "protocol/finding_answers.h"
#include "protocol/response.h"

namespace sl {

// The Skill package step of the check: code 0 with `response` unchanged
// when the package is sound, else the final answer. `options` carries the
// effective target version.
Outcome skillPackageAnswer(const Launcher& launcher, const Options& options, Response response);

// The runtime step: code 0 with entryPath set when the runtime directory is
// ready, else the final answer.
Outcome runtimeAnswer(const Launcher& launcher, const Options& options, Response response,
                      std::string_view configuredEntry);

}  // namespace sl
