// A Skill root looked over before it is published: what `lint` reports about
// it, what `pack-skill` refuses to pack and what `release` stops at, found
// once for all three.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "kit/problem.h"
#include "kit/skill_tree.h"
#include "texts/finding.h"

namespace sl::kit {

struct SkillReviewInputs {
  std::string root;
  // The configuration the Skill must carry (lint's --launcher or --config,
  // pack-skill's --config); null: the first usable launcher's, and the
  // others must agree with it.
  const Config* config = nullptr;
  std::string configSource;   // the file `config` came from
  bool fromLauncher = false;  // configSource is a launcher, not a JSON file
};

// What is left to do before publishing that no launcher checks.
enum class TodoKind {
  kPlaceholderUrl,   // a URL on a host reserved for examples
  kInitText,         // SKILL.md still holds the text init wrote
  kMissingLauncher,  // a configured platform without its launcher in launcher/<platform>/
};

struct Todo {
  TodoKind kind;
  Problem problem;
};

struct SkillReview {
  SkillTree tree;
  // The configuration the Skill was compared with: the given one, or the
  // first usable launcher's (`hasConfig` false when there is neither), and
  // the file it came from.
  bool hasConfig = false;
  Config config;
  std::string configSource;
  // What stops publishing: unusable launchers, launchers in another
  // platform's folder or carrying another configuration, links, special
  // files and names some platform can't hold.
  std::vector<Problem> problems;
  // The launcher's own findings about the Skill root, as every configured
  // platform's launcher makes them.
  Findings findings;
  // Runtime content inside the Skill and directories that can't be read.
  std::vector<Problem> warnings;
  std::vector<Todo> todos;
};

// Reviews the Skill root. An error: the root could not be walked at all.
Result<SkillReview> reviewSkill(const SkillReviewInputs& in);

// The command that writes the launchers again from `configFile` into the
// Skill at `root`, as the fix of a launcher carrying another configuration.
std::string launchersCommand(const std::string& configFile, const std::string& root);

}  // namespace sl::kit
