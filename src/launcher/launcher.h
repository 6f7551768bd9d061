// One invocation: dispatch, the readiness check behind both commands, and
// the launch of the business program.
#pragma once

#include <string>
#include <vector>

#include "launcher/invocation.h"
#include "launcher/options.h"
#include "platform/stream.h"
#include "protocol/response.h"

namespace sl {

// What an invocation needs from the system besides the Launcher; tests
// replace it to run Execute without a real process around it.
struct LauncherServices {
  std::function<Result<std::string>()> currentDirectory;
  std::function<std::vector<std::string>()> environment;
};

LauncherServices systemServices();

// Parses the command line, runs the check and writes its answer or starts
// the business program. Returns the process's exit code.
int Execute(const Launcher& launcher, const std::vector<std::string>& args,
            const LauncherServices& services = systemServices());

// Writes the encoded response to `stream` with a single write; an absent
// stream gets nothing and a failed or short write is ignored.
void writeJson(const Stream& stream, const Response& response);

// The fresh response of an invocation.
Response baseResponse(const Launcher& launcher, const Options& options);

// The readiness check behind both commands.
Outcome check(const Launcher& launcher, const Options& options);

// Starts the business program of a ready runtime directory, waits for it
// and returns its exit code (or the code of a failure answer).
int run(const Launcher& launcher, const Options& options, const Response& ready,
        const LauncherServices& services);

}  // namespace sl
