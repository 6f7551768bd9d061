// Starting one child process, waiting for its end and taking its exit code.
// While the child runs, interrupt and terminate meant for this process are
// passed on to the child instead of ending this process, and the child does
// not outlive this process.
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
// DIR: no such file or directory"; an exec's ENOENT adds "(the program, or
// the interpreter its first line names)", as the system says the same for
// both). Once the child runs the result is its exit code, or 1 when it has
// none (it was ended by a signal) or the wait failed.
//
// The child starts with the signal mask and signal dispositions this process
// had when it called, whatever is changed here to watch over the child.
//
// On POSIX systems a guardian, a second small process of this process's
// group started before the child, keeps SIGINT and SIGTERM blocked, so a
// signal sent to the whole group (the terminal's Ctrl+C, killpg,
// kill(-pgid)) waits in its pending set and one sent to this process alone
// never reaches it. From the start until the end of the wait SIGINT and
// SIGTERM are taken from this process and reach the child once: one sent to
// this process alone is passed on; one the guardian also holds reached the
// child already (unless the child left the group) and is not sent again. A
// signal this process was given as ignored is neither watched nor passed on.
// What is assumed where:
//  - Linux gives a group signal to every member before the sender's call
//    returns, newest first, so the guardian holds it before this process
//    can take its own copy: the answer is exact.
//  - macOS may not (unknown): the guardian waits up to 20 ms for a copy it
//    lacks, so a late copy errs towards one delivery, and a signal sent to
//    this process alone reaches the child 20 ms later. A group copy later
//    still than that is delivered twice, and then stands for the group's
//    copy of the next signal of its kind sent to this process alone.
//  - Without a guardian (it could not be started) every signal is passed
//    on.
//
// The child never outlives this process: when this process dies, however it
// dies (SIGKILL, SIGHUP, SIGQUIT included), the guardian's pipe reaches its
// end and the guardian ends the child with SIGKILL. The guardian holds none
// of the caller's streams, so a reader of this process's output sees its
// end as soon as the child is gone. It never signals a pid that may name
// another process: the child announces itself to it, and this process sees
// the child's end without reaping it (waitid with WNOWAIT), tells the
// guardian, and only then reaps. (Should this process die between the
// child's end and telling the guardian, the guardian's SIGKILL follows
// within moments, while Linux and macOS hand out a pid again only after
// going through their whole range of pids.) Linux
// adds the parent-death signal (PR_SET_PDEATHSIG), which ends the child
// even without a guardian.
//
// The wait blocks without polling: Linux takes SIGCHLD and the watched
// signals from the pending set with one sigwait; macOS, which discards a
// blocked SIGCHLD, waits on a kqueue for the child's exit and the signals.
//
// On Windows the child runs in a job object that ends it with the launcher,
// and Ctrl+C and Ctrl+Break, which reach every process of the console, are
// kept from ending this process.
Result<int> run(const Command& command);

}  // namespace sl::process
