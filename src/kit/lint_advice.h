// The author's words for the findings of the launcher's stages: for each
// kind what it means, the rule it breaks and the fix, and for each finding
// where it points (SKILL.md's line, the manifest's line and column) and
// what its cause adds. The stages report findings as data; the launcher
// renders them as the agent's answer, lint in these words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "texts/finding.h"

namespace sl::kit {

// Where a finding's path is relative to.
enum class Area { kSkillRoot, kRuntimeDirectory };

// A finding as the author reads it. The stage's record and the advice row
// say what kind of finding it is; its cause, where it has one, says more
// precisely what is wrong and where.
struct Told {
  std::string where;     // the file or directory
  std::size_t line = 0;  // from 1, where the finding points at a line
  std::size_t column = 0;
  std::string what;
  std::string rule;
  std::vector<std::string> causes;  // English; none when there is nothing to add
  std::string fix;
};

// `config` is the configuration the Skill was checked with, for the line of
// SKILL.md that names another skill or version.
Told tell(const Finding& f, const std::string& skillRoot, const std::string& runtimeDir,
          const Config& config);

// The kind's name in lint's JSON ("manifest_missing").
std::string_view findingName(FindingKind kind);

// Where the kind's paths are relative to.
Area findingArea(FindingKind kind);

}  // namespace sl::kit
