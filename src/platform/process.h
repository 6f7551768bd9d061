// Starting one child process, waiting for its end and taking its exit code.
// While the child runs, interrupt and terminate meant for this process are
// passed on to the child instead of ending this process.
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
};

// Starts the child, waits for it and returns its exit code. The error is set
// only when the child could not be started; its text names the step that
// failed and the system's reason ("exec PATH: permission denied", "chdir
// DIR: no such file or directory"). Once the child runs the result is its
// exit code, or 1 when it has none (it was ended by a signal) or the wait
// failed.
//
// The child starts with the signal mask and signal dispositions this process
// had when it called, whatever is changed here to watch over the child.
// From the start (fork included) until the end of the wait, SIGINT and
// SIGTERM are taken from this process and reach the child once: a signal
// sent to this process alone is passed on, one that went to the whole
// process group (the terminal's Ctrl+C, killpg) reached the child already
// and is not sent again (Linux tells the two apart exactly; elsewhere a
// signal from the terminal counts as the group's and one from kill() as
// this process's own). A signal this process was given as ignored is
// neither watched nor passed on.
//
// The child never outlives this process on Linux: it gets SIGKILL when this
// process dies, however it dies. macOS has no such request, and a child
// there outlives a launcher killed with SIGKILL. On Windows the child runs
// in a job object that ends it with the launcher, and Ctrl+C and Ctrl+Break,
// which reach every process of the console, are kept from ending this
// process.
Result<int> run(const Command& command);

}  // namespace sl::process
