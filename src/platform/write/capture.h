// Running a child whose standard output is kept for reading: the kit's `try`
// reads the launcher's answers this way. The output goes to an unnamed
// temporary file rather than a pipe, so the child never blocks on a reader
// and run()'s own waiting and signal handling serve unchanged.
#pragma once

#include <cstddef>
#include <string>

#include "platform/process.h"
#include "support/error.h"

namespace sl::process {

struct Captured {
  int exitCode = 0;
  std::string output;  // at most the limit given, the rest dropped
};

// run() with the child's standard output taken into `Captured::output`;
// standard input and error are the command's.
Result<Captured> runCapturingOutput(Command command, std::size_t limit);

}  // namespace sl::process
