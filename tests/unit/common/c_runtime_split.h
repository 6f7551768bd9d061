// A reference split of Windows command lines, shared by the unit tests and
// the fuzz target of the command-line quoting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sl::test {

// How the Microsoft C runtime splits a command line into argv, written from
// its documented rules independently of the code under test:
// - argv[0] runs to the first space or tab outside double quotes; quotes
//   only group there and backslashes are plain characters;
// - later arguments are separated by spaces and tabs outside quotes;
// - 2n backslashes before a quote give n backslashes and the quote opens or
//   closes a quoted part; 2n+1 give n backslashes and a literal quote;
//   backslashes before anything else are literal;
// - inside a quoted part, "" gives a literal quote and the part goes on.
inline std::vector<std::string> parseLikeTheCRuntime(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) {
    return at < line.size() && (line[at] == ' ' || line[at] == '\t');
  };

  std::string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && blank(i)) {
      break;
    } else {
      program += line[i];
    }
  }
  args.push_back(program);

  for (;;) {
    while (blank(i)) ++i;
    if (i >= line.size()) break;
    std::string arg;
    quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || !blank(i))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace sl::test
