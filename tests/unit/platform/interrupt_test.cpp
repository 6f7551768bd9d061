// The kit's interrupt watch: a signal is noted instead of ending the
// process, one given as ignored stays ignored, the dispositions come back
// when the watch ends, and endAsInterrupted() ends the process by the
// signal that came.
#include "platform/write/interrupt.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace sl::interrupt {
namespace {

sighandler_t disposition(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(InterruptWatch, NotesEachSignalAndGivesTheDispositionsBack) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    {
      const Watch watch;
      EXPECT_FALSE(watch.interrupted());
      EXPECT_EQ(std::string(watch.what()), "");
      ASSERT_EQ(raise(sig), 0);  // would end the test program without the watch
      EXPECT_TRUE(watch.interrupted()) << sig;
      const Error e = watch.error();
      EXPECT_TRUE(e.is(ErrorKind::kInterrupted));
      EXPECT_EQ(e.message(), std::string("interrupted (") + watch.what() + ")");
      // The first one is the one kept.
      ASSERT_EQ(raise(sig == SIGHUP ? SIGTERM : SIGHUP), 0);
      EXPECT_EQ(e.message(), watch.error().message());
    }
    EXPECT_EQ(disposition(sig), SIG_DFL) << sig;
  }
  EXPECT_EQ(std::string(Watch().what()), "");  // a new watch starts clean
}

TEST(InterruptWatch, ASignalGivenAsIgnoredStaysIgnored) {
  signal(SIGHUP, SIG_IGN);
  {
    const Watch watch;
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_FALSE(watch.interrupted());
  }
  EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
  signal(SIGHUP, SIG_DFL);
}

TEST(InterruptWatch, EndsTheProcessByTheSignalThatCame) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const Watch watch;
      kill(getpid(), sig);
      if (!watch.interrupted()) _exit(3);
      watch.endAsInterrupted();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << sig << " status " << status;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
  }
}

}  // namespace
}  // namespace sl::interrupt

#else

#include <string>

namespace sl::interrupt {
namespace {

// Console events can't be sent to a test program reliably (under Wine there
// may be no console at all); the watch is made and ended cleanly.
TEST(InterruptWatch, StartsCleanAndEnds) {
  const Watch watch;
  EXPECT_FALSE(watch.interrupted());
  EXPECT_EQ(std::string(watch.what()), "");
}

}  // namespace
}  // namespace sl::interrupt

#endif
