// The Skill package check: the launcher finds the Skill root above its own
// executable, confirms that SKILL.md names this skill and version, and that
// the root holds none of the runtime content older, heavy packages kept
// there. It only inspects the file system.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/config.h"
#include "skill_package/frontmatter.h"
#include "support/error.h"
#include "texts/finding.h"

namespace sl {

// The nearest directory at or above the directory of `executablePath` (native)
// that holds an entry "SKILL.md" which, with links followed, is a regular
// file.
Result<std::string> locateSkillRoot(const std::string& executablePath);

// What older, heavy packages kept directly in the Skill root, in the order
// the check looks for them. The check asks for each by name, so a file
// system that ignores letter case (Windows, macOS by default) finds "Bin"
// as "bin".
inline constexpr std::array<std::string_view, 11> kLegacyNames = {
    "bin",
    "assets",
    "scripts",
    "config",
    "internal",
    "runtime",
    "node_modules",
    "licenses",
    "runtime-config.json",
    "runtime-package.json",
    "runtime-manifest.json",
};

// The most bytes of SKILL.md the launcher reads (2 MiB).
inline constexpr std::size_t kMaxSkillFileBytes = 2 * 1024 * 1024;

// Name and version from the front matter of the SKILL.md at `path` (native).
// The file itself must be a regular file (a link is refused) of at most
// kMaxSkillFileBytes.
Result<SkillIdentity> readSkillIdentity(const std::string& path);

// The findings about the Skill root `root` (native): SKILL.md must name the
// configured skill and version, and `targetVersion`; no legacy name may be
// there. With kUntilStop, a legacy name that can't be queried ends the list.
Findings checkSkillRoot(const std::string& root, const Config& config,
                        std::string_view targetVersion, FindingScope scope);

// checkSkillRoot on the root located above the launcher's executable, or the
// single kNoSkillRoot finding.
Findings checkSkillPackage(const std::string& executablePath, const Config& config,
                           std::string_view targetVersion, FindingScope scope);

}  // namespace sl
