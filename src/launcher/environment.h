// The environment the business program gets: the launcher's own, without
// any variable the launcher sets itself, followed by the launcher's values.
#pragma once

#include <string>
#include <vector>

namespace sl {

// `inherited` holds NAME=VALUE entries in the system's order (an entry
// without "=" is all name). Entries named SKILL_PACKAGE_ROOT,
// SKILL_RUNTIME_ROOT or SKILL_WORKSPACE_ROOT in any letter case (simple case
// folding) are dropped, every other entry is kept unchanged and in order,
// and the three variables follow with the given values.
std::vector<std::string> controlledEnvironment(std::vector<std::string> inherited,
                                               const std::string& skillRoot,
                                               const std::string& runtimeDir,
                                               const std::string& workspace);

}  // namespace sl
