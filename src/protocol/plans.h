// The prepare_required answer: the plan the agent carries out before it
// checks again. The launcher never carries out any of it.
#pragma once

#include <string>
#include <vector>

#include "protocol/response.h"

namespace sl {

std::vector<Action> runtimePreparationActions();
std::vector<Action> permissionRepairActions();
std::vector<Action> skillRebuildActions();

// Picks the plan from the kinds of the missing items (adding the
// "skill_reinstall_requested" item first when asked) and finishes the answer
// with status prepare_required and code 20.
Outcome prepareRequired(bool reinstall, Response response);

// Adds the "runtime_manifest" item for runtime-package.json with `reason`,
// then prepareRequired.
Outcome prepareCorruptRuntimeManifest(bool reinstall, std::string reason, Response response);

}  // namespace sl
