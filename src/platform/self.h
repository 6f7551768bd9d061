// What the process knows about itself: its executable, its current
// directory, its command line and its environment.
#pragma once

#include <string>
#include <vector>

#include "support/error.h"

namespace sl::self {

// Native path of the running executable as the system reports it.
Result<std::string> executablePath();

Result<std::string> currentDirectory();

#if defined(_WIN32)
// The command-line arguments after the program name, UTF-8, split from the
// process's wide command line by the system's own rules.
std::vector<std::string> arguments();
#else
// The command-line arguments after the program name, UTF-8.
std::vector<std::string> arguments(int argc, char** argv);
#endif

// The environment as NAME=VALUE entries in the system's order.
std::vector<std::string> environment();

}  // namespace sl::self
