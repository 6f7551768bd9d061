// The guardian of a child's life on POSIX systems: a small second process of
// this process's group that
//  - tells a signal sent to the whole group from one sent to this process
//    alone: it keeps the watched signals blocked, so a group signal stays in
//    its pending set, which it answers from and takes the signal out of;
//  - ends the child with SIGKILL when this process dies (its command pipe
//    reaches end of file) before it said that the child has ended.
//
// A pid is signalled only while it is certain to be the child's: the child
// announces itself (alive, so the pid is its own), and this process says
// the child has ended after seeing the end without reaping it (the pid then
// still names the unreaped child) and before reaping it. What reaches the
// pipe before its end is read before the end, so a launcher that dies right
// after saying so leaves the guardian silent.
#pragma once

#include <sys/types.h>

#include "platform/descriptor_posix.h"

namespace sl::process {

class Guardian {
 public:
  enum class Seen { kGroup, kThisProcess, kUnknown };

  Guardian() = default;
  Guardian(const Guardian&) = delete;
  Guardian& operator=(const Guardian&) = delete;
  // Ends the guardian with SIGKILL, so that it never acts on the end of its
  // pipe, and reaps it.
  ~Guardian();

  // Starts the guardian. Called with the watched signals blocked (it keeps
  // this process's mask) and before any descriptor the child's start relies
  // on is opened, so that it holds none of them. Without a guardian (the
  // start failed) every answer is kUnknown and nothing ends the child.
  void start();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Tells the guardian which process to end should this process die.
  // Async-signal-safe: the child calls it for itself before exec. False
  // when the guardian is gone (the write then raised SIGPIPE).
  bool announce(pid_t child) const;
  // Tells the guardian that the announced child has ended: to be called
  // after its end is seen and before it is reaped.
  void childEnded();

  // Whether a watched signal this process took went to the whole group (the
  // guardian had it too, and has taken it) or to this process alone.
  Seen took(int sig);

 private:
  Seen forget();

  pid_t pid_ = -1;
  posix::UniqueFd command_;
  posix::UniqueFd answer_;
  // The stack of a guardian that shares this process's memory (Linux).
  [[maybe_unused]] void* stack_ = nullptr;
};

}  // namespace sl::process
