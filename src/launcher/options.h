// The command-line parser of the launcher.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "launcher/invocation.h"
#include "support/error.h"
#include "support/path_rules.h"

namespace sl {

// What parseOptions needs from outside: the path flavour to apply and a way
// to ask for the current directory (only called when --workspace is absent).
struct OptionsContext {
  PathFlavor flavor = kNativeFlavor;
  std::function<Result<std::string>()> currentDirectory;
};

// Parses the arguments after the program name. On an error the record holds
// what was filled up to the failing step.
Result<Options> parseOptions(const std::vector<std::string>& args, const OptionsContext& context);

}  // namespace sl
