// Entry point: decode the embedded configuration before anything else, find
// the launcher's own executable, then hand the command line to Execute.
#include <string>
#include <vector>

#include "build_inputs.h"
#include "config/config.h"
#include "launcher/launcher.h"
#include "platform/self.h"
#include "protocol/response.h"
#include "texts/texts.h"

namespace {

int launch(const std::vector<std::string>& args) {
  using namespace sl;
  const std::string_view first = args.empty() ? std::string_view() : std::string_view(args[0]);
  const bool toStdout = commandNamed(first) == Command::kCheck;

  Result<Config> config = decodeConfig(build::embeddedConfig());
  if (config.error) {
    const std::string_view command = commandNamed(first) ? first : "";
    writeJson(toStdout ? Stream::standardOutput() : Stream::standardError(),
              startupFailure(command, Status::kManifestInvalid, config.error.message()));
    return exitCode(Status::kManifestInvalid);
  }

  Result<std::string> executable = self::executablePath();
  if (executable.error) {
    writeJson(Stream::standardError(),
              startupFailure("", Status::kLauncherError,
                             std::string(sl::text::kLauncherNotLocatedMessage)));
    return exitCode(Status::kLauncherError);
  }

  const Launcher launcher{std::move(config.value),     std::string(build::platformKey()),
                          std::move(executable.value), Stream::standardInput(),
                          Stream::standardOutput(),    Stream::standardError()};
  return Execute(launcher, args);
}

}  // namespace

#if defined(_WIN32)
// The wide entry point, so that no argument passes through a code page; the
// arguments are taken from the wide command line itself.
int wmain(int, wchar_t**) {
  return launch(sl::self::arguments());
}
#else
int main(int argc, char** argv) {
  return launch(sl::self::arguments(argc, argv));
}
#endif
