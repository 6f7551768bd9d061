/*
 * Starts the program at the entry path with the launcher's own three streams, a controlled
 * environment and the chosen workspace as working directory, and turns the outcome into an exit
 * code. A skill root that cannot be found, or a start that fails, becomes a JSON response on
 * standard error and that response's code; otherwise the value from process::run is returned as it
 * is.
 */
#include <string>
#include <utility>
#include <vector>

#include "launcher/environment.h"
#include "launcher/launcher.h"
#include "platform/process.h"
#include "skill_package/skill_package.h"
#include "texts/texts.h"

namespace sl {

int run(const Launcher& launcher, const Options& options, const Response& ready,
        const LauncherServices& services) {
  Result<std::string> skillRoot = locateSkillRoot(launcher.executablePath);
  if (skillRoot.error) {
    const Outcome answer = failure(ready, status::kManifestInvalid, skillRoot.error.message());
    writeJson(launcher.stderrStream, answer.response);
    return answer.code;
  }

  process::Command command;
  command.program = ready.entryPath;
  // Absent and empty business arguments come out the same: the list then holds the entry path
  // alone. With three of them, 1 + 3 = 4 slots are reserved.
  const std::size_t businessCount = options.businessArgs ? options.businessArgs->size() : 0;
  command.arguments.reserve(1 + businessCount);
  command.arguments.push_back(ready.entryPath);
  if (options.businessArgs) {
    command.arguments.insert(command.arguments.end(), options.businessArgs->begin(),
                             options.businessArgs->end());
  }
  command.workingDirectory = options.workspace;
  // Calling an empty std::function would throw, so a missing environment service stands for an
  // empty list.
  command.environment = controlledEnvironment(
      services.environment ? services.environment() : std::vector<std::string>{}, skillRoot.value,
      options.runtimeDir, options.workspace);
  command.standardInput = launcher.stdinStream;
  command.standardOutput = launcher.stdoutStream;
  command.standardError = launcher.stderrStream;
  command.endsThisProcess = true;

  // From here on the launcher writes nothing unless the start fails: the
  // streams belong to the business program.
  Result<int> ended = process::run(command);
  if (ended.error) {
    const Outcome answer = failure(ready, status::kSpawnFailed,
                                   std::string(text::kSpawnFailedPrefix) + ended.error.message());
    writeJson(launcher.stderrStream, answer.response);
    return answer.code;
  }
  return ended.value;
}

}  // namespace sl
