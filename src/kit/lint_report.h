// lint's report, as text for people or as one JSON object for scripts:
// the problems that stop the check, the findings with their advice, the
// warnings and what is left to do before publishing.
#pragma once

#include <string>
#include <vector>

#include "kit/lint_warnings.h"
#include "kit/todo.h"
#include "texts/finding.h"

namespace sl::kit {

// A problem that is no stage's finding: the configuration or the platform.
// `lines` are the configuration's problems, one per line.
struct LintProblem {
  std::string what;
  std::string fix;
  std::string lines = {};
};

struct LintReport {
  std::string skillRoot;
  std::string runtimeDir;  // empty when no runtime directory was checked
  std::vector<LintProblem> problems;
  Findings findings;
  std::vector<Warning> warnings;
  std::vector<Todo> todos;
};

std::string lintText(const LintReport& report);
std::string lintJson(const LintReport& report);

}  // namespace sl::kit
