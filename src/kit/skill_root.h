// The Skill-root rules as every launcher a configuration names applies
// them, whatever the file system of the host the kit runs on: a Skill packed
// on Linux must pass the Windows and macOS launchers' check too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/config.h"
#include "texts/finding.h"

namespace sl::kit {

// The launcher's findings about the Skill root `root` (SKILL.md and the
// names reserved for old runtime content), with the names compared as the
// strictest file system among the configured platforms' compares them:
// without letter case and Unicode normalization when a Windows or macOS
// launcher is configured (their usual file systems find "Bin" when asked
// for "bin"), byte for byte otherwise; and SKILL.md must be spelt exactly
// so when a Linux launcher is configured (Linux finds no "skill.md" by that
// name). A reserved name found only so is reported under its name on disk.
Findings skillRootFindings(const std::string& root, const Config& config);

// The line (from 1) of a SKILL.md text that a finding about its identity
// points at: the name line when the name is not the configuration's, the
// version line when the version is not; 0 when the front matter can't be
// read or names both as the configuration does.
std::size_t identityLine(std::string_view skillFile, const Config& config);

}  // namespace sl::kit
