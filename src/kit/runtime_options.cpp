/*
 * Turns parsed command-line options into a ManifestRequest. The launcher identity comes from a
 * built launcher or from a configuration plus a platform, and the runtime version and executable
 * patterns are added to it. The first problem met ends the work with an error and an empty
 * request.
 */
#include "kit/runtime_options.h"

#include "config/rules.h"

namespace sl::kit {

Result<ManifestRequest> readManifestRequest(const ParsedArgs& args) {
  const bool byLauncher = args.has("launcher");
  const bool byConfig = args.has("config");
  // Equal flags mean both sources were given or neither was; past this point exactly one is set.
  if (byLauncher == byConfig) {
    return {{},
            Error::make("give either --launcher LAUNCHER or --config CONFIG.json with "
                        "--platform KEY")};
  }
  Result<LauncherIdentity> identity;
  if (byLauncher) {
    if (args.has("platform")) {
      return {{}, Error::make("--platform goes with --config; a launcher knows its platform")};
    }
    identity = identityFromLauncher(args.value("launcher"));
  } else {
    if (!args.has("platform")) {
      return {{}, Error::make("--config needs --platform KEY")};
    }
    identity = identityFromConfig(args.value("config"), args.value("platform"));
  }
  if (identity.error) return {{}, identity.error};
  ManifestRequest request;
  request.identity = std::move(identity.value);
  // The default needs the identity, so this comes after the identity's error check.
  request.runtimeVersion =
      args.has("runtime-version") ? args.value("runtime-version") : request.identity.skillVersion;
  if (!validVersion(request.runtimeVersion)) {
    return {{},
            Error::make("--runtime-version '" + request.runtimeVersion +
                        "' is not a semantic version such as 1.2.3")};
  }
  request.executablePatterns = args.values("executable");
  return {std::move(request), {}};
}

}  // namespace sl::kit
