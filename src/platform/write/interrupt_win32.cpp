#include <windows.h>

#include "platform/write/interrupt.h"

namespace sl::interrupt {
namespace {

// The console event that came, 0 while none did (an event's number plus
// one, as Ctrl+C's is 0). Global and mutable because the system calls a
// console handler with nothing but the event: what it notes has to live
// where the work can read it.
volatile LONG noted = 0;

// Set once the work has done what it does on an interrupt. The console's
// close, logoff and shutdown events end the process as soon as the handler
// returns, so the handler waits for this (at most kCloseGrace, within the
// system's own limit of some five seconds) to let the work remove its
// temporary paths first. Global for the same reason as `noted`.
HANDLE finished = nullptr;
constexpr DWORD kCloseGrace = 4000;

BOOL WINAPI note(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ::InterlockedCompareExchange(&noted, static_cast<LONG>(event) + 1, 0);
      return TRUE;  // the work stops at its next stopping point
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ::InterlockedCompareExchange(&noted, static_cast<LONG>(event) + 1, 0);
      if (finished != nullptr) ::WaitForSingleObject(finished, kCloseGrace);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

Watch::Watch() {
  noted = 0;
  finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  registered_ = ::SetConsoleCtrlHandler(note, TRUE) != FALSE;
}

Watch::~Watch() {
  if (registered_) ::SetConsoleCtrlHandler(note, FALSE);
  if (finished != nullptr) {
    ::SetEvent(finished);  // a close handler still waiting need not
    ::CloseHandle(finished);
    finished = nullptr;
  }
}

bool Watch::interrupted() const {
  return noted != 0;
}

const char* Watch::what() const {
  switch (noted) {
    case 0:
      return "";
    case CTRL_C_EVENT + 1:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT + 1:
      return "Ctrl+Break";
    default:
      return "the console's close";
  }
}

void Watch::endAsInterrupted() const {
  if (finished != nullptr) ::SetEvent(finished);
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace sl::interrupt
