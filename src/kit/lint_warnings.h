// What lint notices about a runtime directory beside the launcher's
// findings: names that only some file systems tell apart. (The Skill's own
// warnings are kit/skill_review.h's.) Warnings fail only `lint --strict`.
#pragma once

#include <string>
#include <vector>

#include "kit/problem.h"

namespace sl::kit {

// Listed paths whose names on disk differ from them only in letter case or
// Unicode normalization: found here, perhaps, and missing on a file system
// that tells them apart (or found on one that does not, and missing here).
void warnListedNames(const std::string& runtimeDir, std::vector<Problem>& warnings);

}  // namespace sl::kit
