// The author's words for the findings of the launcher's stages: for each
// kind what it means, the rule it breaks and the fix, and for each finding
// where it points (SKILL.md's line, the manifest's line and column) and
// what its cause adds. The stages report findings as data; the launcher
// renders them as the agent's answer, lint in these words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "texts/finding.h"

namespace sl::kit {

// Where a finding's path is relative to.
enum class Area { kSkillRoot, kRuntimeDirectory };

// A finding as the author reads it. The stage's record and the advice row
// say what kind of finding it is; its cause, where it has one, says more
// precisely what is wrong and where.
struct Told {
  std::string where;
  std::string what;
  std::string rule;
  std::vector<std::string> causes;  // English; none when there is nothing to add
  std::string fix;
};

Told tell(const Finding& f, const std::string& skillRoot, const std::string& runtimeDir);

// The kind's name in lint's JSON ("manifest_missing").
std::string_view findingName(FindingKind kind);

// Where the kind's paths are relative to.
Area findingArea(FindingKind kind);

}  // namespace sl::kit
