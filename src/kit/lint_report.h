// lint's report, as text for people, as one JSON object for scripts, or as
// GitHub Actions workflow commands for a CI's annotations: the problems
// that stop publishing, the launcher's findings with their advice, the
// warnings and what is left to do, each with its file, line and column.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "kit/problem.h"
#include "texts/finding.h"

namespace sl::kit {

struct LintReport {
  std::string skillRoot;
  std::string runtimeDir;  // empty when no runtime directory was checked
  Config config;           // what the Skill was checked with (valid when there are findings)
  bool strict = false;     // warnings and to-do items fail too
  std::vector<Problem> problems;
  Findings findings;
  std::vector<Problem> warnings;
  std::vector<Problem> todos;
};

// Whether the lint passes: nothing the launcher would refuse and no
// problem; with `strict`, no warning and nothing left to do either.
bool lintPasses(const LintReport& report);

std::string lintText(const LintReport& report);
std::string lintJson(const LintReport& report);
std::string lintGithub(const LintReport& report);

}  // namespace sl::kit
