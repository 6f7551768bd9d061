/*
 * Carries an invocation from its arguments to an exit code. Execute parses them, puts both
 * commands through the same check and goes on to run only when that gave code 0. The JSON it
 * writes itself goes to stdout for check and otherwise to stderr.
 */
#include "launcher/launcher.h"

#include "platform/self.h"

namespace sl {

LauncherServices systemServices() {
  return {self::currentDirectory, self::environment};
}

void writeJson(const Stream& stream, const Response& response) {
  if (!stream.present()) return;
  // The result is deliberately ignored: a caller that closed its end gets
  // nothing, and the exit code still tells the outcome.
  (void)stream.writeAll(encodeResponse(response));
}

Response baseResponse(const Launcher& launcher, const Options& options) {
  Response r;
  r.schemaVersion = 1;
  r.source = std::string(kSource);
  r.command = options.command;
  r.skillId = launcher.config.skillId;
  r.skillVersion = launcher.config.skillVersion;
  r.runtimeVersion = options.targetVersion;
  r.platform = launcher.platform;
  r.workspace = options.workspace;
  r.runtimeRoot = options.cacheDir;
  r.runtimeDir = options.runtimeDir;
  r.installDocUrl = launcher.config.installDocUrl;
  // Makes the list present but empty, so that later steps can add to it.
  r.missingItems.emplace();
  return r;
}

int Execute(const Launcher& launcher, const std::vector<std::string>& args,
            const LauncherServices& services) {
  Result<Options> parsed = parseOptions(args, {kNativeFlavor, services.currentDirectory});
  // Readable even after an error, because parseOptions returns what it had filled in so far. An
  // unknown command leaves the command empty, so its answer goes to stderr.
  const Options& options = parsed.value;
  if (parsed.error) {
    Outcome answer =
        failure(baseResponse(launcher, options), Status::kInvalidArguments, parsed.error.message());
    writeJson(options.command == "check" ? launcher.stdoutStream : launcher.stderrStream,
              answer.response);
    return answer.code;
  }
  Outcome checked = check(launcher, options);
  if (options.command == "check") {
    writeJson(launcher.stdoutStream, checked.response);
    return checked.code;
  }
  if (checked.code != 0) {
    writeJson(launcher.stderrStream, checked.response);
    return checked.code;
  }
  return run(launcher, options, checked.response, services);
}

}  // namespace sl
