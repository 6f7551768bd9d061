/*
 * Shows the progress of long work on one terminal line and ends it cleanly on an interrupt.
 * LongWork adds up what step reports, and show redraws the line at a limited rate. writeArchiveOf
 * ties this to writing an archive: it clears the line afterwards and then handles an interrupt
 * before returning the result.
 */
#include "kit/progress.h"

#include <cstdio>

#include "kit/archive.h"
#include "kit/english.h"
#include "platform/stream.h"
#include "platform/write/console.h"

namespace sl::kit {
namespace {

constexpr auto kQuietFor = std::chrono::seconds(1);
constexpr auto kEvery = std::chrono::milliseconds(250);

// "120.5 MiB"; bytes below 1 MiB as bytes.
std::string mebibytes(double bytes) {
  constexpr double kMiB = 1024.0 * 1024.0;
  if (bytes < kMiB) return counted(static_cast<std::uint64_t>(bytes), "byte", "bytes");
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", bytes / kMiB);
  return text;
}

}  // namespace

std::string progressLine(std::string_view what, std::uint64_t bytes, std::size_t files,
                         double seconds) {
  std::string line = std::string(what) + ": " + counted(files, "file", "files") + ", " +
                     mebibytes(static_cast<double>(bytes));
  // Under a second there is no rate, which also keeps the divisor away from zero. 10 MiB in 4
  // seconds shows 2.5 MiB/s.
  if (seconds >= 1.0) line += ", " + mebibytes(static_cast<double>(bytes) / seconds) + "/s";
  return line;
}

LongWork::LongWork(const Command& command, std::string what)
    : command_(command),
      what_(std::move(what)),
      terminal_(console::isTerminal(Stream::standardError())),
      start_(std::chrono::steady_clock::now()),
      shownAt_(start_) {}

Error LongWork::step(std::uint64_t bytes, std::size_t files) {
  bytes_ += bytes;
  files_ += files;
  // The totals are updated first; the error then tells the caller to stop.
  if (watch_.interrupted()) return watch_.error();
  show(false);
  return {};
}

void LongWork::show(bool force) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  // Unforced, a line appears after the first second and then at most every 250 ms.
  if (!force && (now - start_ < kQuietFor || now - shownAt_ < kEvery)) return;
  shownAt_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = "skill-launcher-kit " + std::string(command_.name) + ": " +
                     progressLine(what_, bytes_, files_, seconds);
  // Measured before padding, so the next call compares against the visible text, not the blanks.
  const std::size_t width = line.size();
  // A shorter line than the last one covers its tail with blanks.
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
  shownWidth_ = width;
  (void)console::writeText(Stream::standardError(), "\r" + line);
}

void LongWork::done() {
  // Zero means nothing is on the line, so a second call does nothing.
  if (shownWidth_ == 0) return;
  (void)console::writeText(Stream::standardError(), "\r" + std::string(shownWidth_, ' ') + "\r");
  shownWidth_ = 0;
}

void LongWork::endAsInterrupted(Output& output, std::string_view message) {
  done();
  commandMessage(command_,
                 "interrupted (" + std::string(watch_.what()) + "); " + std::string(message),
                 output);
  // Output collected so far is written here because it must be out before the final call below.
  if (!output.out.empty()) (void)console::writeText(Stream::standardOutput(), output.out);
  (void)console::writeText(Stream::standardError(), output.err);
  watch_.endAsInterrupted();
}

Result<std::uint64_t> writeArchiveOf(const Command& command, const std::string& target,
                                     const std::string& root, std::vector<ArchiveMember> members,
                                     Output& output) {
  LongWork work(command, "writing " + target);
  Result<std::uint64_t> written = writeArchive(target, root, std::move(members), &work);
  work.done();
  // Checked before the result is returned, so an interrupt isn't reported as an ordinary write
  // error.
  if (work.interrupted()) {
    work.endAsInterrupted(output, "nothing written (the temporary file is removed)");
  }
  return written;
}

}  // namespace sl::kit
