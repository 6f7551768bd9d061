// The launcher's wait for its child: one blocking wait on the child's end
// and on the watched signals together, without polling. Linux takes the
// signals (SIGCHLD among them) from its blocked pending set with sigwait;
// macOS, which discards a blocked SIGCHLD left at its default, waits on a
// kqueue (process_darwin.cpp).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "platform/descriptor_posix.h"

namespace sl::process {

class ChildWait {
 public:
  // What one wait brought: how many interrupts and terminates were sent to
  // this process. The child may have ended whatever it says.
  struct Wake {
    int interrupts = 0;
    int terminates = 0;
  };

  // Made before the watched signals are blocked, so that none sent after
  // the block goes unseen. `watched` holds those of SIGINT and SIGTERM that
  // are watched, and SIGCHLD.
  explicit ChildWait(const sigset_t& watched);
  ChildWait(const ChildWait&) = delete;
  ChildWait& operator=(const ChildWait&) = delete;

  // Adds the child, once it exists.
  void watch(pid_t child);
  // Blocks until the child may have ended or a watched signal came.
  Wake next();

 private:
  sigset_t watched_;
  // The kqueue and what it has said of the child: macOS only.
  posix::UniqueFd queue_;
  [[maybe_unused]] bool childGone_ = false;
};

}  // namespace sl::process
