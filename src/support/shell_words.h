// A command line written for an author to read and paste into their shell:
// each word as it is when the shell would take it so, quoted otherwise.
// POSIX shells (sh, bash, zsh) and PowerShell, the shell a Windows author
// has at hand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sl {

enum class Shell { kPosix, kPowerShell };

// One word: bare when it holds only letters, digits and _ - . / : @ % +
// (and = not at its start; \ too for PowerShell, where it separates
// names), otherwise between single quotes, a single quote inside written
// '\'' (POSIX) or doubled, as are the typographic single quotes PowerShell
// takes for ones (PowerShell). PowerShell also gets "--", "--%..." and
// words that begin with "@" quoted, which it would read otherwise.
std::string shellWord(Shell shell, std::string_view word);

// The words joined by spaces. In PowerShell a quoted program needs the
// call operator: "& 'C:\Program Files\x.exe' run".
std::string shellCommand(Shell shell, const std::vector<std::string>& words);

}  // namespace sl
