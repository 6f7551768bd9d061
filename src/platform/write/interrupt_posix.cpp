#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "platform/write/interrupt.h"

namespace sl::interrupt {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

// The signal that came, 0 while none did. The one global of the Watch, and
// mutable because a handler is given nothing but the signal's number: what
// it notes has to live where the work can read it. A sig_atomic_t, the only
// type a handler may write and the work read without a race.
volatile std::sig_atomic_t noted = 0;

extern "C" void note(int sig) {
  if (noted == 0) noted = sig;
}

}  // namespace

struct Watch::Saved {
  struct sigaction given[kCount];
  bool replaced[kCount];
};

Watch::Watch() : saved_(std::make_unique<Saved>()) {
  noted = 0;
  struct sigaction handler {};
  handler.sa_handler = note;
  // Restarted: a read or wait the signal lands in goes on as if nothing
  // came, and the work looks at interrupted() at its next stopping point.
  handler.sa_flags = SA_RESTART;
  sigemptyset(&handler.sa_mask);
  for (int sig : kSignals) sigaddset(&handler.sa_mask, sig);
  for (int i = 0; i < kCount; ++i) {
    saved_->replaced[i] = false;
    if (::sigaction(kSignals[i], nullptr, &saved_->given[i]) != 0) continue;
    if (saved_->given[i].sa_handler == SIG_IGN) continue;  // given as ignored: stays so
    saved_->replaced[i] = ::sigaction(kSignals[i], &handler, nullptr) == 0;
  }
}

Watch::~Watch() {
  for (int i = 0; i < kCount; ++i) {
    if (saved_->replaced[i]) ::sigaction(kSignals[i], &saved_->given[i], nullptr);
  }
}

bool Watch::interrupted() const {
  return noted != 0;
}

const char* Watch::what() const {
  switch (noted) {
    case 0:
      return "";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "SIGTERM";
  }
}

void Watch::endAsInterrupted() const {
  const int sig = noted;
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(sig, &standard, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  // Not reached unless the signal could not end the process.
  ::_exit(128 + sig);
}

}  // namespace sl::interrupt
