// What lint notices beside the launcher's findings: what the launcher does
// not refuse but that breaks elsewhere (runtime content left in the Skill,
// names that only some file systems tell apart), and what lint could not
// look at. Warnings do not change lint's exit code.
#pragma once

#include <string>
#include <vector>

namespace sl::kit {

struct Warning {
  std::string where;
  std::string what;
  std::string fix;
};

// Runtime content below the Skill root that the launcher's check does not
// look for, but that a Skill must not ship: the launcher's default cache
// (left by a check run from inside the Skill) and unpacked runtime
// directories (a runtime-package.json below the top; the one at the top is
// legacy content, a finding). A directory that can't be read is said, and
// the walk goes on past it.
void warnRuntimeContent(const std::string& skillRoot, std::vector<Warning>& warnings);

// Listed paths whose names on disk differ from them only in letter case or
// Unicode normalization: found here, perhaps, and missing on a file system
// that tells them apart (or found on one that does not, and missing here).
void warnListedNames(const std::string& runtimeDir, std::vector<Warning>& warnings);

}  // namespace sl::kit
