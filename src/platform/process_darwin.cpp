// The launcher's wait on macOS: one kqueue holds the child's end
// (EVFILT_PROC, NOTE_EXIT) and the watched signals (EVFILT_SIGNAL, which
// counts every sending, also of a blocked signal). macOS discards a blocked
// SIGCHLD whose action is the default, so no signal wait could see the end.
#if defined(__APPLE__)

#include <sys/event.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_wait_posix.h"

namespace sl::process {

ChildWait::ChildWait(const sigset_t& watched) : watched_(watched) {
  queue_.reset(::kqueue());
  if (!queue_.valid()) return;
  struct kevent changes[2];
  int count = 0;
  for (int sig : {SIGINT, SIGTERM}) {
    if (sigismember(&watched_, sig) == 1) {
      EV_SET(&changes[count], static_cast<uintptr_t>(sig), EVFILT_SIGNAL, EV_ADD, 0, 0, nullptr);
      ++count;
    }
  }
  if (count > 0 && ::kevent(queue_.get(), changes, count, nullptr, 0, nullptr) != 0) {
    queue_.reset();
  }
}

void ChildWait::watch(pid_t child) {
  if (!queue_.valid()) return;
  struct kevent change;
  EV_SET(&change, static_cast<uintptr_t>(child), EVFILT_PROC, EV_ADD, NOTE_EXIT, 0, nullptr);
  // A child that ended already can't be added: its end is then known.
  if (::kevent(queue_.get(), &change, 1, nullptr, 0, nullptr) != 0) childGone_ = true;
}

ChildWait::Wake ChildWait::next() {
  Wake wake;
  if (childGone_) return wake;
  if (!queue_.valid()) {
    // Without a queue (none could be made): a look every 10 ms.
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    return wake;
  }
  struct kevent events[3];
  const int n = ::kevent(queue_.get(), nullptr, 0, events, 3, nullptr);
  for (int i = 0; i < n; ++i) {
    if (events[i].filter == EVFILT_PROC) {
      childGone_ = true;
    } else if (events[i].filter == EVFILT_SIGNAL) {
      // The signal stays pending here too (blocked); the watch takes those
      // copies out once the child has ended.
      const int times = events[i].data > 0 ? static_cast<int>(events[i].data) : 1;
      if (events[i].ident == static_cast<uintptr_t>(SIGINT)) wake.interrupts += times;
      if (events[i].ident == static_cast<uintptr_t>(SIGTERM)) wake.terminates += times;
    }
  }
  return wake;
}

}  // namespace sl::process

#endif  // __APPLE__
