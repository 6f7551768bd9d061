/*
 * Points the command's standard output at a temporary file, waits in run(), then rewinds the file
 * and reads it back up to the limit. The descriptor has to stay open throughout, since the name is
 * removed before the command starts.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/descriptor_posix.h"
#include "platform/os_error_posix.h"
#include "platform/write/capture.h"

namespace sl::process {

Result<Captured> runCapturingOutput(Command command, std::size_t limit) {
  const char* base = ::getenv("TMPDIR");
  std::string pattern = base != nullptr && base[0] == '/' ? base : "/tmp";
  pattern += "/skill-launcher-kit-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  posix::UniqueFd file(::mkstemp(name.data()));
  if (!file.valid()) return {{}, posix::pathError("create", pattern, errno)};
  // Unnamed from here on: nothing is left behind, whatever happens next.
  ::unlink(name.data());
  ::fcntl(file.get(), F_SETFD, FD_CLOEXEC);
  command.standardOutput = Stream::fromHandle(file.get());
  Result<int> code = run(command);
  if (code.error) return {{}, code.error};
  Captured captured;
  captured.exitCode = code.value;
  // The child's writes moved the file offset it shares with this descriptor; without the rewind
  // the reading would start after the output.
  if (::lseek(file.get(), 0, SEEK_SET) < 0) {
    return {{}, posix::pathError("seek", name.data(), errno)};
  }
  char buffer[65536];
  while (captured.output.size() < limit) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {{}, posix::pathError("read", name.data(), errno)};
    if (n == 0) break;
    captured.output.append(buffer, static_cast<std::size_t>(n));
  }
  // The last read can overshoot: with a limit of 100, a read of 250 bytes is cut back here.
  if (captured.output.size() > limit) captured.output.resize(limit);
  return {std::move(captured), {}};
}

}  // namespace sl::process
