// Windows hands a new process one command-line string, which the Microsoft C
// runtime of the child splits back into arguments. These functions build
// that string so that every argument comes back unchanged. They work on
// UTF-8 text: every character the rules treat specially is ASCII.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace sl
