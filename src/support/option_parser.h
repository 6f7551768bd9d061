// A small command-line option parser with one- and two-dash options, text and
// boolean options, and fixed diagnostic texts:
//   flag provided but not defined: -NAME
//   flag needs an argument: -NAME
//   invalid boolean value "VALUE" for -NAME: parse error
//   bad flag syntax: ARGUMENT
//   flag: help requested
// Values are stored as they are read, so on a failure the options read
// before it keep their values.
//
// Kept on purpose (callers and agents depend on them; don't "fix" them): the
// boolean spellings 1 t T TRUE true True and 0 f F FALSE false False and no
// others; one and two dashes meaning the same; the diagnostic texts above,
// word for word, including their Go-style flag wording.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace sl {

class OptionParser {
 public:
  void addText(std::string name, std::string* destination);
  void addBool(std::string name, bool* destination);

  // Parses `args` (no program name, no "--" separator handling beyond the
  // rules below). Reading stops at the first argument that is not an option
  // (no leading dash, or a lone "-"); a "--" argument also ends reading and
  // is consumed. The arguments left over are in remaining().
  Error parse(const std::vector<std::string>& args);

  const std::vector<std::string>& remaining() const { return remaining_; }

 private:
  struct Option {
    std::string name;
    bool isBool;
    std::string* text;
    bool* flag;
  };
  std::vector<Option> options_;
  std::vector<std::string> remaining_;
};

// Quotes s between double quotes with a backslash before quotes and
// backslashes, C-style escapes for \a \b \f \n \r \t \v, \xNN for bytes that
// are not valid UTF-8, and \uNNNN or \UNNNNNNNN for characters that are not
// printable.
std::string quoteText(std::string_view s);

}  // namespace sl
