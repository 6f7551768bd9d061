// Interrupts as one more way for the kit's work to fail: while a Watch
// lives, the requests that end a process from its terminal or session
// (POSIX: SIGHUP, SIGINT, SIGTERM; Windows: the console's Ctrl+C and
// Ctrl+Break and its close, logoff and shutdown events) no longer end the
// process at once. They are noted; the work asks interrupted() where it can
// stop (between pieces of a file, between files, between steps), returns
// error() through its usual failure path, so that whatever owns a temporary
// file or directory removes it as on any failure (and says so when it
// can't), and finally calls endAsInterrupted(), which ends the process as
// the request would have ended it at once (POSIX: by the same signal, so a
// shell sees 128+N).
//
// Why the work removes its own paths instead of the handler: a handler may
// run while the interrupted code holds the allocator's lock or is half-way
// through a write, and removing a tree takes directory listings and memory,
// none of which is safe there; a thread of its own would race the work it
// removes from under it. So the handler only notes the request.
//
// A signal given as ignored (nohup's SIGHUP, a background job's SIGINT)
// stays ignored. While process::run watches a child, the signals it passes
// on (SIGHUP, SIGINT and SIGTERM among them) go to the child once and are
// not noted here: the work goes on with the child's end.
//
// One Watch at a time: the noted request lives where the handler can reach
// it (see interrupt_posix.cpp), so a second Watch would share it.
#pragma once

#include <memory>

#include "support/error.h"

namespace sl::interrupt {

class Watch {
 public:
  Watch();
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Whether an interrupt came since the Watch began.
  bool interrupted() const;
  // What came, for messages: "SIGINT", "SIGHUP", "SIGTERM", "Ctrl+C",
  // "Ctrl+Break", "the console's close"; empty when nothing came.
  const char* what() const;
  // The error the work returns when it stops for the interrupt: kind
  // kInterrupted, "interrupted (SIGINT)".
  Error error() const;
  // Ends the process as the noted interrupt ends it by default (POSIX: the
  // same signal, its usual disposition restored; Windows: the exit code of a
  // Ctrl+C, STATUS_CONTROL_C_EXIT). Only once interrupted().
  [[noreturn]] void endAsInterrupted() const;

 private:
#if defined(_WIN32)
  bool registered_ = false;
#else
  struct Saved;
  // The dispositions the Watch replaced, restored when it ends.
  std::unique_ptr<Saved> saved_;
#endif
};

}  // namespace sl::interrupt
