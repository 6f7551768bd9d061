// Long work the author waits for (pack, pack-skill, release): a progress
// line on standard error while it runs, when standard error is a terminal
// and the work has taken over a second, and an interrupt that stops it at
// its next step, so that what it was writing is removed through the usual
// failure path before the process ends as the interrupt would have ended it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/command.h"
#include "platform/write/interrupt.h"
#include "support/error.h"

namespace sl::kit {

// "what: 1,234 files, 120.5 MiB, 25.3 MiB/s" (the rate once a second has
// passed, the size in bytes below 1 MiB).
std::string progressLine(std::string_view what, std::uint64_t bytes, std::size_t files,
                         double seconds);

class LongWork {
 public:
  // `what` heads the progress line ("writing runtime.zip").
  LongWork(const Command& command, std::string what);
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  // Counts what was done since the last step; the interrupt's error when
  // one came, for the work to stop with.
  Error step(std::uint64_t bytes, std::size_t files);
  // Takes the progress line away (the work's own lines follow).
  void done();

  bool interrupted() const { return watch_.interrupted(); }
  // Once interrupted: prints what the command has to say and `message`,
  // then ends the process as the interrupt would have.
  [[noreturn]] void endAsInterrupted(Output& output, std::string_view message);

 private:
  void show(bool force);

  const Command& command_;
  std::string what_;
  interrupt::Watch watch_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shownAt_;
  std::uint64_t bytes_ = 0;
  std::size_t files_ = 0;
  std::size_t shownWidth_ = 0;  // the line on the terminal, 0 when none is
};

struct ArchiveMember;

// writeArchive (kit/archive.h) as a command runs it: progress shown, and an
// interrupt ending the kit once the temporary file is gone.
Result<std::uint64_t> writeArchiveOf(const Command& command, const std::string& target,
                                     const std::string& root, std::vector<ArchiveMember> members,
                                     Output& output);

}  // namespace sl::kit
