// The kit's subcommands: one table, one entry per command, each with the
// help text people read and the function that does the work.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/args.h"

namespace sl::kit {

// What a command prints. The kit writes both at the end, standard output
// first, so a command never half-prints an answer.
struct Output {
  std::string out;
  std::string err;
};

// The kit's exit codes, the same for every command.
enum ExitCode : int {
  kExitFine = 0,      // done; nothing to report
  kExitFindings = 1,  // done; the input has problems, listed
  kExitUsage = 2,     // the command line or an input could not be used, or an output
                      // (standard output too) could not be written
};

struct Command {
  std::string_view name;     // one or two words: "stamp", "config check"
  std::string_view summary;  // one line for the kit's own help
  std::string_view usage;    // the synopsis lines, without "usage: "
  std::string_view help;     // what it does, its options, its exit codes
  std::span<const OptionSpec> options;
  // Runs the command on its arguments, read with `options`. The kit has
  // answered a usage error or a request for help before.
  int (*run)(const ParsedArgs& args, Output& output);
};

std::span<const Command> commands();

// Runs the kit on its arguments (without the program name).
int runKit(std::span<const std::string> args, Output& output);

// Prints "skill-launcher-kit NAME: MESSAGE" and a pointer to the help on
// standard error; returns kExitUsage.
int usageError(const Command& command, std::string_view message, Output& output);

// Prints "skill-launcher-kit NAME: MESSAGE" on standard error.
void commandMessage(const Command& command, std::string_view message, Output& output);

// commandMessage for an input that can't be used or a write that failed;
// returns kExitUsage.
int commandError(const Command& command, std::string_view message, Output& output);

// The full help text of a command.
std::string commandHelp(const Command& command);

}  // namespace sl::kit
