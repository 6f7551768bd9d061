// What is left to do before a Skill is published, beyond what the launcher
// checks: placeholders `init` wrote and launchers missing from their
// documented place. `lint` lists these after its findings; they do not
// change whether the launcher would answer ready.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace sl::kit {

struct Todo {
  std::string where;  // a file or directory
  std::string what;
  std::string fix;
};

struct TodoInputs {
  std::string skillRoot;
  const Config* config = nullptr;  // a valid configuration
  std::string configSource;        // the file it came from, for the messages
  bool fromLauncher = false;       // configSource is a launcher, not a JSON file
  std::string runtimeDir;          // empty when none was given
  std::string platform;            // the platform the runtime directory is for
};

std::vector<Todo> publishingTodos(const TodoInputs& in);

}  // namespace sl::kit
