/*
 * Asks the system for the executable's path and the current directory, and copies the argument and
 * environment arrays into strings. Both path functions let the system fill a string, then cut it
 * to the length received, and report failure through the Result.
 */
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "platform/os_error_posix.h"
#include "platform/self.h"

extern char** environ;

namespace sl::self {

Result<std::string> executablePath() {
#if defined(__APPLE__)
  uint32_t size = 0;
  // With a size of 0 this call copies nothing and stores the size needed, terminator included.
  _NSGetExecutablePath(nullptr, &size);
  std::string raw(size, '\0');
  if (_NSGetExecutablePath(raw.data(), &size) != 0) {
    return {{}, Error::make("cannot determine the executable path")};
  }
  raw.resize(std::char_traits<char>::length(raw.c_str()));
  // The dyld path may hold links or relative parts; resolve it.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(raw.c_str(), nullptr), &::free);
  if (!resolved) return {{}, posix::pathError("realpath", raw, errno)};
  return {std::string(resolved.get()), {}};
#else
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {{}, posix::pathError("readlink", "/proc/self/exe", errno)};
    // readlink cuts a long path silently and adds no terminator, so a full buffer counts as too
    // small: 256 bytes means another try with 512, while 255 is a whole path.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return {std::move(buffer), {}};
    }
    buffer.resize(buffer.size() * 2);
  }
#endif
}

Result<std::string> currentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return {std::move(buffer), {}};
    }
    // Growing the buffer cures only ERANGE; retrying on another error could loop forever.
    if (errno != ERANGE) return {{}, posix::pathError("getcwd", ".", errno)};
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::vector<std::string> environment() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

}  // namespace sl::self
