// Starting one child process, waiting for its end and taking its exit code.
// While the child runs, the signals meant for it that reach this process are
// passed on to it instead of ending this process, and neither the child nor
// what it started outlives this process.
#pragma once

#include <string>
#include <vector>

#include "platform/stream.h"
#include "support/error.h"

namespace sl::process {

struct Command {
  // Native absolute path of the program; used as it is, no search path is
  // consulted.
  std::string program;
  // The complete argument list; arguments[0] is the program name.
  std::vector<std::string> arguments;
  // Native path of the child's working directory; empty: this process's.
  std::string workingDirectory;
  // NAME=VALUE entries in the order the child gets them.
  std::vector<std::string> environment;
  // The child's standard streams, handed over as they are. An absent stream
  // leaves the child whatever this process has in that place.
  Stream standardInput = Stream::standardInput();
  Stream standardOutput = Stream::standardOutput();
  Stream standardError = Stream::standardError();
  // This process ends as soon as the child has (the launcher's run): what
  // is sent for the child after its end is then held until this process
  // exits and dropped with it, instead of ending this process in place of
  // the child's exit code.
  bool endsThisProcess = false;
};

// Starts the child, waits for it and returns its exit code. The error is set
// only when the child could not be started; its text names the step that
// failed and the system's reason ("exec PATH: permission denied", "chdir
// DIR: no such file or directory"; an exec's ENOENT adds "(the program, or
// the interpreter its first line names)", as the system says the same for
// both). Once the child runs the result is its exit code, or 1 when it has
// none (it was ended by a signal) or the wait failed.
//
// The child starts with the signal mask and signal dispositions this process
// had when it called, whatever is changed here to watch over it.
//
// How the child lives and dies with this process (its process group, the
// signals passed on to it, job control, the watcher that ends it and what
// it started when this process is gone, orphans reaped as pid 1; on Windows
// the job object and Ctrl+C) is what the launcher's users rely on, told
// once in README.md ("How the business program lives and dies with run")
// and in docs/protocol.md ("Hosting the launcher"); process_posix.cpp and
// process_win32.cpp say how.
Result<int> run(const Command& command);

}  // namespace sl::process
