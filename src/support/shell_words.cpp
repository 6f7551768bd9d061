#include "support/shell_words.h"

namespace sl {
namespace {

bool bare(Shell shell, std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.' || c == '/' || c == ':' || c == '@' ||
                       c == '%' || c == '+' || (c == '=' && i > 0) ||
                       (c == '\\' && shell == Shell::kPowerShell);
    if (!plain) return false;
  }
  // PowerShell reads a word that begins with "@" as a splat, and may drop a
  // bare "--" (or stop parsing at "--%") instead of passing it on.
  if (shell == Shell::kPowerShell &&
      (word.front() == '@' || word == "--" || word.starts_with("--%"))) {
    return false;
  }
  return true;
}

}  // namespace

std::string shellWord(Shell shell, std::string_view word) {
  if (bare(shell, word)) return std::string(word);
  std::string out = "'";
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '\'') {
      out += shell == Shell::kPosix ? "'\\''" : "''";
      continue;
    }
    // U+2018 to U+201B (E2 80 98 to E2 80 9B) end a PowerShell string as
    // "'" does; doubled, they stand for themselves.
    if (shell == Shell::kPowerShell && c == '\xE2' && i + 2 < word.size() &&
        word[i + 1] == '\x80' && word[i + 2] >= '\x98' && word[i + 2] <= '\x9B') {
      out.append(word.substr(i, 3)).append(word.substr(i, 3));
      i += 2;
      continue;
    }
    out += c;
  }
  out += '\'';
  return out;
}

std::string shellCommand(Shell shell, const std::vector<std::string>& words) {
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = shellWord(shell, words[i]);
    if (i == 0 && shell == Shell::kPowerShell && word.front() == '\'') line += "& ";
    if (i > 0) line += ' ';
    line += word;
  }
  return line;
}

}  // namespace sl
