#include "kit/args.h"

namespace sl::kit {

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
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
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
      inlineValue = args[++i];
    }
    auto& list = out.options[name];
    if (!list.empty() && !spec->repeatable) {
      r.error = Error::make("option " + shown + " given more than once");
      return r;
    }
    list.push_back(std::move(inlineValue));
  }
  return r;
}

}  // namespace sl::kit
