#include "support/windows_command_line.h"

#include <cstddef>

namespace sl {
namespace {

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v';
}

}  // namespace

std::string quoteWindowsArgument(std::string_view argument) {
  bool needsQuotes = argument.empty();
  for (char c : argument) {
    if (isSeparator(c) || c == '"') needsQuotes = true;
  }
  if (!needsQuotes) return std::string(argument);

  std::string out;
  out.reserve(argument.size() + 2);
  out += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n+1 backslashes and a quote read back as n backslashes and a
      // literal quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing quote follows: backslashes before it must come in pairs.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string quoteWindowsProgramName(std::string_view program) {
  bool needsQuotes = program.empty();
  for (char c : program) {
    if (c == ' ' || c == '\t') needsQuotes = true;
  }
  if (!needsQuotes) return std::string(program);
  std::string out;
  out.reserve(program.size() + 2);
  out += '"';
  out += program;
  out += '"';
  return out;
}

std::string buildWindowsCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0) {
      line += quoteWindowsProgramName(arguments[0]);
    } else {
      line += ' ';
      line += quoteWindowsArgument(arguments[i]);
    }
  }
  return line;
}

}  // namespace sl
