// Windows hands a new process one command-line string, which the Microsoft C
// runtime of the child splits back into arguments. These functions build
// that string so that every argument comes back unchanged. They work on
// UTF-8 text: every character the rules treat specially is ASCII.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace sl {

// One argument after the program name, quoted so that the C runtime reads it
// back as it is: left bare when it is non-empty and holds no white space and
// no double quote; otherwise put between double quotes, each double quote
// escaped with a backslash and the backslashes in front of a double quote
// (or of the closing quote) doubled.
std::string quoteWindowsArgument(std::string_view argument);

// The program name, which the C runtime reads by a rule of its own:
// backslashes are taken literally and double quotes only group. It is put
// between double quotes when it is empty or holds white space. A path can't
// hold a double quote, so no escape is needed.
std::string quoteWindowsProgramName(std::string_view program);

// The whole command line: the program name and the quoted arguments,
// separated by single spaces. arguments[0] is the program name.
std::string buildWindowsCommandLine(const std::vector<std::string>& arguments);

// Whether Windows would run the program through cmd.exe: its name ends in
// ".bat" or ".cmd" in any letter case, once the trailing dots and spaces
// that Windows drops from a file name are dropped.
bool isWindowsBatchFile(std::string_view program);

// The command line that makes cmd.exe run a batch file with the given
// arguments (arguments[0] is the batch file's path), for starting cmd.exe
// itself rather than letting Windows pick the quoting:
//
//   cmd.exe /d /e:on /v:off /s /c ""PATH" ARG..."
//
// /d skips the AutoRun commands of the registry, /v:off keeps "!" plain,
// /s makes cmd take what follows /c as it is between the outer quotes, and
// the command extensions stay on as batch files expect them (%~dp0). Each
// argument comes out as cmd.exe's %1..%9 and %* see it: bare when it is
// non-empty and holds only letters, digits, non-ASCII characters and
// #$*+-./:?@\_ (and does not end in a backslash); otherwise between
// double quotes with each double quote doubled and the backslashes before a
// double quote doubled, so that no character reaches cmd.exe outside quotes
// and a program started with %* reads the argument back unchanged. A "%"
// becomes "%%cd:~,%", which cmd.exe expands to the "%" alone, so that no
// %NAME% in an argument is replaced. An argument holding a line break or a
// NUL character can't be passed without ending the command there: the
// error names its position ("argument 2 ..."), and the path is refused
// likewise when it holds a double quote.
Result<std::string> buildWindowsBatchCommandLine(const std::vector<std::string>& arguments);

}  // namespace sl
