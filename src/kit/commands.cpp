/*
 * Holds the table of commands and carries a command line from its first word to the chosen
 * command's function. runKit answers help and version requests itself, lets matchCommand find the
 * entry, hands the remaining arguments to parseArgs and calls run only when parsing succeeded and
 * no help was asked for. Text is appended to the caller's Output and nothing is printed here; the
 * return value is the exit code. The message helpers give commands the same wording for their
 * errors.
 */
#include <string>

#include "kit/command.h"
#include "kit/config_check.h"
#include "kit/init.h"
#include "kit/inspect.h"
#include "kit/launchers.h"
#include "kit/lint.h"
#include "kit/manifest.h"
#include "kit/pack.h"
#include "kit/pack_skill.h"
#include "kit/release.h"
#include "kit/stamp.h"
#include "kit/try.h"

namespace sl::kit {

namespace {

// Every command of the kit, in the order the kit's help lists them.
constexpr Command kCommands[] = {
    kInitCommand,        kStampCommand,    kLaunchersCommand, kInspectCommand,
    kConfigCheckCommand, kManifestCommand, kPackCommand,      kPackSkillCommand,
    kLintCommand,        kTryCommand,      kReleaseCommand,
};

constexpr std::string_view kKitUsage =
    "usage: skill-launcher-kit COMMAND [OPTIONS] [ARGUMENTS]\n"
    "       skill-launcher-kit --help | --version\n";

std::string kitHelp() {
  std::string text =
      "skill-launcher-kit: the Skill author's tool for skill-launcher.\n"
      "\n";
  text += kKitUsage;
  text += "\ncommands:\n";
  std::size_t width = 0;
  for (const Command& c : kCommands) width = std::max(width, c.name.size());
  for (const Command& c : kCommands) {
    text += "  ";
    text += c.name;
    // Pads each name to the longest one plus two spaces, so that the summaries line up.
    text.append(width - c.name.size() + 2, ' ');
    text += c.summary;
    text += '\n';
  }
  text +=
      "\n"
      "Run 'skill-launcher-kit COMMAND --help' for a command's options.\n"
      "\n"
      "exit codes:\n"
      "  0  done, nothing to report\n"
      "  1  done, the input has problems (they are listed)\n"
      "  2  the command line or an input could not be used, or an output\n"
      "     (standard output too) could not be written\n";
  return text;
}

// How many leading arguments name the command (0 when none does). Two-word
// names win over one-word ones.
std::size_t matchCommand(std::span<const std::string> args, const Command*& found) {
  // The pointer handed back refers to the static table, so it stays valid after the return. It is
  // null exactly when the result is 0.
  found = nullptr;
  std::size_t best = 0;
  for (const Command& c : kCommands) {
    const std::size_t space = c.name.find(' ');
    std::size_t words = 1;
    bool match = false;
    if (space == std::string_view::npos) {
      match = !args.empty() && args[0] == c.name;
    } else {
      words = 2;
      match = args.size() >= 2 && args[0] == c.name.substr(0, space) &&
              args[1] == c.name.substr(space + 1);
    }
    // A strict comparison: a longer name replaces a shorter match, whatever their order in the
    // table.
    if (match && words > best) {
      best = words;
      found = &c;
    }
  }
  return best;
}

// The help of a word that begins two-word commands ("config"): its
// commands and their summaries; empty when `word` begins none.
std::string groupHelp(std::string_view word) {
  std::string lines;
  for (const Command& c : kCommands) {
    const std::size_t space = c.name.find(' ');
    // One-word commands begin no group, so a word such as "stamp" gives an empty result here.
    if (space == std::string_view::npos || c.name.substr(0, space) != word) continue;
    lines += "  ";
    lines += c.name;
    lines += "  ";
    lines += c.summary;
    lines += '\n';
  }
  if (lines.empty()) return {};
  return "usage: skill-launcher-kit " + std::string(word) + " COMMAND [OPTIONS] [ARGUMENTS]\n\n" +
         "commands:\n" + lines + "\nRun 'skill-launcher-kit " + std::string(word) +
         " COMMAND --help' for a command's options.\n";
}

}  // namespace

// The span views the static table, so callers may keep it and pointers into it.
std::span<const Command> commands() {
  return kCommands;
}

std::string commandHelp(const Command& command) {
  std::string text;
  text += "usage: ";
  // Every synopsis line after the first is indented under the first.
  for (char ch : command.usage) {
    text += ch;
    if (ch == '\n') text += "       ";
  }
  while (!text.empty() && (text.back() == ' ')) text.pop_back();
  // The text can't be empty here, as it began with "usage: ". When the usage ends in a newline,
  // the loop above has just removed the indentation added after it, so no second newline is
  // needed.
  if (text.back() != '\n') text += '\n';
  text += '\n';
  text += command.help;
  return text;
}

void commandMessage(const Command& command, std::string_view message, Output& output) {
  output.err += "skill-launcher-kit ";
  output.err += command.name;
  output.err += ": ";
  output.err += message;
  output.err += '\n';
}

int commandError(const Command& command, std::string_view message, Output& output) {
  commandMessage(command, message, output);
  return kExitUsage;
}

// For a wrong command line; commandError leaves out the pointer to the help, since the usage would
// not explain an unreadable input.
int usageError(const Command& command, std::string_view message, Output& output) {
  commandMessage(command, message, output);
  output.err += "Run 'skill-launcher-kit ";
  output.err += command.name;
  output.err += " --help' for its usage.\n";
  return kExitUsage;
}

// The order of the checks matters: the kit's own words "help", "--help" and "--version" are tried
// before the table is searched.
int runKit(std::span<const std::string> args, Output& output) {
  if (args.empty()) {
    output.err += kKitUsage;
    output.err += "Run 'skill-launcher-kit --help' for the commands.\n";
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    if (args[0] == "help" && args.size() > 1) {
      const Command* c = nullptr;
      // The whole rest must name the command: "help config check" matches two of two words, while
      // "help stamp extra" matches one of two and ends in the message below.
      if (matchCommand(args.subspan(1), c) == args.size() - 1 && c != nullptr) {
        output.out += commandHelp(*c);
        return kExitFine;
      }
      // A single word may still begin a group, as in "help config".
      if (args.size() == 2) {
        if (const std::string group = groupHelp(args[1]); !group.empty()) {
          output.out += group;
          return kExitFine;
        }
      }
      output.err += "skill-launcher-kit: no command named '";
      for (std::size_t i = 1; i < args.size(); ++i) {
        if (i > 1) output.err += ' ';
        output.err += args[i];
      }
      output.err += "'\n";
      return kExitUsage;
    }
    output.out += kitHelp();
    return kExitFine;
  }
  if (args[0] == "--version") {
    // The literals are joined at compile time, so SL_PROJECT_VERSION must expand to a string
    // literal.
    output.out += "skill-launcher-kit " SL_PROJECT_VERSION "\n";
    return kExitFine;
  }
  const Command* command = nullptr;
  const std::size_t words = matchCommand(args, command);
  if (command == nullptr) {
    if (const std::string group = groupHelp(args[0]); !group.empty()) {
      // "config --help" asks for the word's commands; "config" alone, or
      // with a word that is none of them, is a usage error that lists them.
      if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        output.out += group;
        return kExitFine;
      }
      // After an option, as in "config --base64", no unknown command is named; the list of the
      // group's commands follows alone.
      if (args.size() > 1 && !args[1].starts_with("-")) {
        output.err += "skill-launcher-kit: unknown command '" + args[0] + " " + args[1] + "'\n";
      }
      output.err += group;
      return kExitUsage;
    }
    output.err += "skill-launcher-kit: unknown command '" + args[0] + "'\n";
    output.err += "Run 'skill-launcher-kit --help' for the commands.\n";
    return kExitUsage;
  }
  // Drops the one or two words of the name, so that they don't turn up as positionals.
  Result<ParsedArgs> parsed = parseArgs(args.subspan(words), command->options);
  // The error is tested before help, so "stamp --help --bogus" is a usage error rather than a help
  // text.
  if (parsed.error) return usageError(*command, parsed.error.message(), output);
  if (parsed.value.help) {
    output.out += commandHelp(*command);
    return kExitFine;
  }
  return command->run(parsed.value, output);
}

}  // namespace sl::kit
