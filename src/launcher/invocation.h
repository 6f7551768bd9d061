// The two records every step of an invocation reads: the Launcher (what the
// build and the process give) and the parsed Options (what the caller asked).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/stream.h"

namespace sl {

struct Launcher {
  Config config;
  std::string platform;        // the build's platform key
  std::string executablePath;  // native path of the launcher's own executable
  // The process's standard streams (named so because stdin/stdout/stderr are
  // macros of the C library).
  Stream stdinStream;
  Stream stdoutStream;
  Stream stderrStream;
};

struct Options {
  std::string command;
  std::string workspace;
  std::string cacheDir;
  std::string runtimeDir;
  std::string targetVersion;
  bool reinstall = false;
  std::optional<std::vector<std::string>> businessArgs;  // set only for a parsed run
};

}  // namespace sl
