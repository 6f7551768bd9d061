/*
 * Matches arguments one by one against the registered options and writes each value straight
 * through the caller's pointer, so options must be registered before parse() and their
 * destinations must still exist when it runs. An error returns at once and leaves remaining_
 * empty, since it is cleared first and filled only on success. quoteText() escapes text one UTF-8
 * sequence at a time and also renders the refused value in the boolean diagnostic.
 */
#include "support/option_parser.h"

#include <utility>

#include "support/unicode.h"

namespace sl {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// The boolean spellings callers have long used in scripts; anything else is
// refused rather than guessed.
bool parseBool(std::string_view value, bool* out) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (value == yes) {
      *out = true;
      return true;
    }
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (value == no) {
      *out = false;
      return true;
    }
  }
  // *out is left alone here, so a refused spelling keeps the flag's earlier value.
  return false;
}

// Writes the highest digit first and drops bits above the width asked for: 0x1B in two digits
// starts at shift 4 and gives "1b".
void appendHex(std::string& out, char32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kLowerHex[(value >> shift) & 0xF];
  }
}

void appendEscapedRune(std::string& out, char32_t rune) {
  // Both characters print, so this has to come before the isPrint test, which would copy them
  // without a backslash.
  if (rune == U'"' || rune == U'\\') {
    out += '\\';
    out += static_cast<char>(rune);
    return;
  }
  if (unicode::isPrint(rune)) {
    unicode::appendUtf8(out, rune);
    return;
  }
  switch (rune) {
    case U'\a':
      out += "\\a";
      return;
    case U'\b':
      out += "\\b";
      return;
    case U'\f':
      out += "\\f";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (rune < U' ' || rune == 0x7F) {
    out += "\\x";
    appendHex(out, rune, 2);
  } else if (rune < 0x10000) {
    out += "\\u";
    appendHex(out, rune, 4);
  } else {
    out += "\\U";
    appendHex(out, rune, 8);
  }
}

}  // namespace

void OptionParser::addText(std::string name, std::string* destination) {
  options_.push_back(Option{std::move(name), false, destination, nullptr});
}

void OptionParser::addBool(std::string name, bool* destination) {
  options_.push_back(Option{std::move(name), true, nullptr, destination});
}

Error OptionParser::parse(const std::vector<std::string>& args) {
  remaining_.clear();
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;  // a word or a lone "-"
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is not left over
        ++next;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Error::make("bad flag syntax: " + arg);
    }
    ++next;

    bool hasValue = false;
    std::string_view value;
    // The name cannot begin with "=", so the search starts after its first
    // character.
    if (std::size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      // Only the first "=" splits: "--out=a=b" gives the value "a=b". "--out=" gives an empty
      // value that still counts as one, so a text option does not take the next argument.
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }

    const Option* option = nullptr;
    // With a name registered twice, the first registration wins.
    for (const Option& candidate : options_) {
      if (candidate.name == name) {
        option = &candidate;
        break;
      }
    }
    if (option == nullptr) {
      // Reached only when the caller has not registered the name itself.
      if (name == "help" || name == "h") return Error::make("flag: help requested");
      return Error::make("flag provided but not defined: -" + std::string(name));
    }

    if (option->isBool) {
      // A boolean never takes the next argument: in "-v false" the flag becomes true and "false"
      // ends the options as a word.
      if (!hasValue) {
        *option->flag = true;
      } else if (!parseBool(value, option->flag)) {
        return Error::make("invalid boolean value " + quoteText(value) + " for -" +
                           std::string(name) + ": parse error");
      }
      continue;
    }
    if (!hasValue) {
      // The next argument is the value whatever it holds, a leading dash
      // included.
      if (next >= args.size()) {
        return Error::make("flag needs an argument: -" + std::string(name));
      }
      value = args[next];
      ++next;
    }
    *option->text = std::string(value);
  }
  remaining_.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return {};
}

std::string quoteText(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < s.size()) {
    unicode::Decoded d = unicode::decodeAt(s, pos);
    if (!d.valid) {
      // One byte at a time, so a valid sequence right after a bad byte is still decoded.
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[pos]), 2);
      pos += 1;
      continue;
    }
    appendEscapedRune(out, d.rune);
    pos += d.width;
  }
  out += '"';
  return out;
}

}  // namespace sl
