/*
 * Sorts a command line into positionals and options against a table of specs, and turns size texts
 * into byte counts. parseArgs walks the arguments once from left to right and stops at the first
 * error, and the lookup methods then read the map it filled. Flags and options with a value share
 * that map, a flag being stored as an empty string.
 */
#include "kit/args.h"

#include <cstdint>
#include <string>
#include <utility>

namespace sl::kit {

// The last value given wins. An absent option, a flag and "--name=" all give the empty string
// here, so ask has() where absence matters.
std::string ParsedArgs::value(std::string_view name) const {
  auto it = options.find(name);
  return it == options.end() || it->second.empty() ? std::string() : it->second.back();
}

std::vector<std::string> ParsedArgs::values(std::string_view name) const {
  auto it = options.find(name);
  return it == options.end() ? std::vector<std::string>() : it->second;
}

namespace {

const OptionSpec* findLong(std::span<const OptionSpec> specs, std::string_view name) {
  for (const OptionSpec& s : specs) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const OptionSpec* findLetter(std::span<const OptionSpec> specs, char letter) {
  for (const OptionSpec& s : specs) {
    if (s.letter != 0 && s.letter == letter) return &s;
  }
  return nullptr;
}

}  // namespace

Result<ParsedArgs> parseArgs(std::span<const std::string> args, std::span<const OptionSpec> specs) {
  Result<ParsedArgs> r;
  ParsedArgs& out = r.value;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are too short to be options and count as positionals.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out.positionals.push_back(arg);
      // For "a -- b" this stays at 1 while positionals grows to 2.
      if (!optionsEnded) out.beforeSeparator = out.positionals.size();
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Parsing goes on after a request for help, so a later bad option is still reported as an
    // error.
    if (arg == "-h" || arg == "--help") {
      out.help = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::string shown;
    std::string inlineValue;
    bool hasInline = false;
    if (arg[1] == '-') {
      std::string_view body = std::string_view(arg).substr(2);
      const std::size_t eq = body.find('=');
      if (eq != std::string_view::npos) {
        inlineValue = std::string(body.substr(eq + 1));
        hasInline = true;
        body = body.substr(0, eq);
      }
      shown = "--" + std::string(body);
      spec = findLong(specs, body);
    } else if (arg.size() == 2) {
      shown = arg;
      spec = findLetter(specs, arg[1]);
    } else {
      // Letters are not bundled and "-xVALUE" is not split: spec stays null and the whole argument
      // is refused as unknown.
      shown = arg;
    }
    if (spec == nullptr) {
      r.error = Error::make("unknown option " + shown);
      return r;
    }
    std::string name(spec->name);
    if (!spec->takesValue) {
      if (hasInline) {
        r.error = Error::make("option " + shown + " takes no value");
        return r;
      }
      out.options[name].push_back("");
      continue;
    }
    if (!hasInline) {
      if (i + 1 >= args.size()) {
        r.error = Error::make("option " + shown + " needs a value");
        return r;
      }
      // The next argument is taken whatever it looks like, even "--" or "-h"; the increment keeps
      // the loop from reading it again.
      inlineValue = args[++i];
    }
    auto& list = out.options[name];
    // Only options with a value get here, so a repeated flag is accepted.
    if (!list.empty() && !spec->repeatable) {
      r.error = Error::make("option " + shown + " given more than once");
      return r;
    }
    list.push_back(std::move(inlineValue));
  }
  return r;
}

Result<std::uint64_t> parseSize(std::string_view text) {
  const auto bad = [text]() {
    return Result<std::uint64_t>{
        0, Error::make("'" + std::string(text) +
                       "' is no size: write a number of bytes, or one with KiB, MiB, GiB or TiB "
                       "after it, such as 500MiB or 16GiB")};
  };
  std::size_t digits = 0;
  std::uint64_t number = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const unsigned digit = static_cast<unsigned>(text[digits] - '0');
    // Tests before multiplying, so the number can't wrap: 18446744073709551615 passes and
    // 18446744073709551616 is refused.
    if (number > (UINT64_MAX - digit) / 10) return bad();
    number = number * 10 + digit;
  }
  if (digits == 0) return bad();
  std::string unit;
  // A space is kept in the unit, so "500 MiB" matches no entry and is refused.
  for (char c : text.substr(digits)) unit += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  const std::pair<std::string_view, unsigned> units[] = {
      {"", 0},     {"B", 0},  {"K", 10},  {"KB", 10},  {"KIB", 10}, {"M", 20},  {"MB", 20},
      {"MIB", 20}, {"G", 30}, {"GB", 30}, {"GIB", 30}, {"T", 40},   {"TB", 40}, {"TIB", 40},
  };
  for (const auto& [name, shift] : units) {
    if (unit != name) continue;
    // The shift must lose no bits: 16777215TiB fits, 16777216TiB would be 2^64 and is refused.
    if (shift > 0 && number > (UINT64_MAX >> shift)) return bad();
    return {number << shift, {}};
  }
  return bad();
}

}  // namespace sl::kit
