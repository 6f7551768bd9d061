// The Skill package check: the launcher finds the Skill root above its own
// executable, confirms that SKILL.md names this skill and version, and that
// the root holds none of the runtime content older, heavy packages kept
// there. It only inspects the file system.
#pragma once

#include <string>

#include "protocol/invocation.h"
#include "protocol/response.h"
#include "skill_package/frontmatter.h"
#include "support/error.h"

namespace sl {

// The nearest directory at or above the directory of `executablePath` (native)
// that holds an entry "SKILL.md" which, with links followed, is a regular
// file.
Result<std::string> locateSkillRoot(const std::string& executablePath);

// Name and version from the front matter of the SKILL.md at `path` (native).
// The file itself must be a regular file (a link is refused) of at most 2 MiB.
Result<SkillIdentity> readSkillIdentity(const std::string& path);

// Code 0 with `response` unchanged when the Skill package is sound; otherwise
// the finished answer: prepare_required (20) with the findings, or
// runtime_unreadable (23) when the root could not be examined. `options`
// must carry the effective target version.
Outcome checkSkillPackage(const Launcher& launcher, const Options& options, Response response);

}  // namespace sl
