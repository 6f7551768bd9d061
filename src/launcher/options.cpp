#include "launcher/options.h"

#include <algorithm>
#include <string_view>

#include "config/rules.h"
#include "support/option_parser.h"
#include "texts/texts.h"

namespace sl {
namespace {

constexpr std::string_view kCacheDirName = ".skill-runtime";

Result<Options> fail(Options options, std::string_view message) {
  return Result<Options>{std::move(options), Error::make(std::string(message))};
}

}  // namespace

Result<Options> parseOptions(const std::vector<std::string>& args, const OptionsContext& context) {
  Options options;
  if (args.empty() || (args[0] != "check" && args[0] != "run")) {
    return fail(std::move(options), text::kCommandMessage);
  }
  options.command = args[0];
  const bool isRun = options.command == "run";

  // Only the first "--" separates; any later one belongs to the business
  // program and is passed on untouched.
  const auto rest = args.begin() + 1;
  const auto separator = std::find(rest, args.end(), std::string("--"));
  const bool hasSeparator = separator != args.end();
  const std::vector<std::string> optionArgs(rest, separator);

  // The option table is also the order in which the options are listed; a
  // check-only option doesn't exist for run, so giving it there is an unknown
  // option like any other.
  OptionParser parser;
  parser.addText("workspace", &options.workspace);
  parser.addText("cache-dir", &options.cacheDir);
  parser.addText("runtime-dir", &options.runtimeDir);
  parser.addText("target-version", &options.targetVersion);
  if (!isRun) parser.addBool("reinstall", &options.reinstall);
  if (Error err = parser.parse(optionArgs)) {
    return Result<Options>{std::move(options), Error::wrap(text::kParserPrefix, err)};
  }

  if (!parser.remaining().empty()) return fail(std::move(options), text::kBusinessArgsMessage);
  if (!isRun && hasSeparator) return fail(std::move(options), text::kBusinessArgsMessage);
  if (isRun && (!hasSeparator || options.runtimeDir.empty())) {
    return fail(std::move(options), text::kRunNeedsMessage);
  }

  if (options.workspace.empty()) {
    Result<std::string> cwd = context.currentDirectory
                                  ? context.currentDirectory()
                                  : Result<std::string>{{}, Error::make("no current directory")};
    if (!cwd.ok()) return fail(std::move(options), text::kWorkingDirectoryMessage);
    options.workspace = std::move(cwd.value);
  }
  // Derived from the workspace as given; it is cleaned together with it
  // below, so C:\w\x\..\y yields C:\w\y\.skill-runtime either way.
  if (options.cacheDir.empty()) {
    options.cacheDir = joinPath(context.flavor, options.workspace, kCacheDirName);
  }

  const PathFlavor flavor = context.flavor;
  if (!isAbsolutePath(flavor, options.workspace) || !isAbsolutePath(flavor, options.cacheDir) ||
      (!options.runtimeDir.empty() && !isAbsolutePath(flavor, options.runtimeDir))) {
    return fail(std::move(options), text::kAbsolutePathMessage);
  }

  options.workspace = cleanPath(flavor, options.workspace);
  options.cacheDir = cleanPath(flavor, options.cacheDir);
  if (!options.runtimeDir.empty()) options.runtimeDir = cleanPath(flavor, options.runtimeDir);

  if (!options.targetVersion.empty() && !validVersion(options.targetVersion)) {
    return fail(std::move(options), text::kTargetVersionMessage);
  }

  if (isRun) {
    options.businessArgs = std::vector<std::string>(separator + 1, args.end());
  }
  return Result<Options>{std::move(options), {}};
}

}  // namespace sl
