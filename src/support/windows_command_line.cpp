/*
 * Turns an argument list into the one string a new Windows process receives, by two routes. The
 * plain route joins a program name and arguments quoted for the C runtime. The batch route wraps
 * the script and its arguments in a cmd.exe call; that text is read by cmd.exe first and perhaps
 * by a program the script starts, so it has quoting of its own and returns an error for text it
 * can't carry. isWindowsBatchFile tells from the name which route a program needs. The functions
 * share no state.
 */
#include "support/windows_command_line.h"

#include <cstddef>
#include <string>
#include <utility>

namespace sl {
namespace {

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v';
}

}  // namespace

std::string quoteWindowsArgument(std::string_view argument) {
  // An empty argument left bare would vanish between the separating spaces, so it is written as a
  // pair of quotes.
  bool needsQuotes = argument.empty();
  for (char c : argument) {
    if (isSeparator(c) || c == '"') needsQuotes = true;
  }
  if (!needsQuotes) return std::string(argument);

  std::string out;
  out.reserve(argument.size() + 2);
  out += '"';
  // The length of the run of backslashes read but not yet written; the character after the run
  // decides how many go out.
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
    // The first element can't go through quoteWindowsArgument: in a program name a backslash
    // escapes nothing, so doubled ones would stay doubled.
    if (i == 0) {
      line += quoteWindowsProgramName(arguments[0]);
    } else {
      line += ' ';
      line += quoteWindowsArgument(arguments[i]);
    }
  }
  return line;
}

namespace {

// `lower` must already be in lower case, as the letters of `text` alone are converted.
bool asciiLowerEquals(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Characters cmd.exe takes as themselves outside quotes, whatever their
// place in a command line.
bool plainForCmd(char c) {
  // Without the cast, a signed char would make these bytes negative and the test would fail.
  if (static_cast<unsigned char>(c) >= 0x80) return true;  // part of a non-ASCII character
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '#':
    case '$':
    case '*':
    case '+':
    case '-':
    case '.':
    case '/':
    case ':':
    case '?':
    case '@':
    case '\\':
    case '_':
      return true;
    default:
      return false;
  }
}

// Appends `text` with every "%" made one that cmd.exe does not expand.
void appendUnexpanded(std::string& out, char c) {
  if (c == '%') {
    out += "%%cd:~,%";
  } else {
    out += c;
  }
}

// Returns null when the text can be passed, otherwise the end of an error sentence.
const char* unsafeReason(std::string_view argument) {
  for (char c : argument) {
    if (c == '\r' || c == '\n') return "it holds a line break";
    if (c == '\0') return "it holds a NUL character";
  }
  return nullptr;
}

void appendBatchArgument(std::string& out, std::string_view argument) {
  bool quote = argument.empty() || argument.back() == '\\';
  for (char c : argument) {
    if (!plainForCmd(c)) quote = true;
  }
  if (!quote) {
    out += argument;
    return;
  }
  out += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    // Unlike in quoteWindowsArgument, backslashes are written as they are read, so the count says
    // how many more to add before a quote. The argument a\"b becomes "a\\""b".
    if (c == '\\') {
      ++backslashes;
      out += c;
      continue;
    }
    if (c == '"') {
      // 2n backslashes and "" read back as n backslashes and one quote, and
      // keep cmd.exe inside the quotes.
      out.append(backslashes, '\\');
      out += '"';
    }
    backslashes = 0;
    appendUnexpanded(out, c);
  }
  out.append(backslashes, '\\');
  out += '"';
}

}  // namespace

bool isWindowsBatchFile(std::string_view program) {
  // Trimmed before the extension is cut off, so "run.cmd. " is tested as "run.cmd".
  while (!program.empty() && (program.back() == '.' || program.back() == ' ')) {
    program.remove_suffix(1);
  }
  if (program.size() < 4) return false;
  const std::string_view extension = program.substr(program.size() - 4);
  return asciiLowerEquals(extension, ".bat") || asciiLowerEquals(extension, ".cmd");
}

Result<std::string> buildWindowsBatchCommandLine(const std::vector<std::string>& arguments) {
  const std::string_view script = arguments.empty() ? std::string_view() : arguments[0];
  // The path goes between quotes with no escaping, so a quote inside it would end the quoted part
  // early.
  if (script.find('"') != std::string_view::npos) {
    return {{}, Error::make("the batch file's path holds a double quote")};
  }
  if (const char* reason = unsafeReason(script)) {
    return {{},
            Error::make(std::string("the batch file's path can't be given to cmd.exe: ") + reason)};
  }
  // The first of the two quotes at the end opens the outer pair, the second opens the path. With
  // a.bat and the argument x y, the text after /c is ""a.bat" "x y"".
  std::string line = "cmd.exe /d /e:on /v:off /s /c \"\"";
  // Quotes don't stop cmd.exe from expanding %NAME%, so the path needs this treatment too.
  for (char c : script) appendUnexpanded(line, c);
  line += '"';
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (const char* reason = unsafeReason(arguments[i])) {
      return {{},
              Error::make("argument " + std::to_string(i) +
                          " can't be given to a batch file through cmd.exe: " + reason)};
    }
    line += ' ';
    appendBatchArgument(line, arguments[i]);
  }
  line += '"';
  return {std::move(line), {}};
}

}  // namespace sl
