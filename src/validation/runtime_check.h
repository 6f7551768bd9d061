// The runtime check: whether the runtime directory named on the command
// line is ready for the business program.
#pragma once

#include <string_view>

#include "protocol/invocation.h"
#include "protocol/response.h"

namespace sl {

// In order: the directory itself, the types of every entry below it, the
// manifest, each listed file (presence, size, execute bit), undeclared
// files. Code 0 means ready: the response comes back with only entryPath
// set. Any other code is final, with the finished response. Nothing is
// cached between the stages; each judges what it finds when it looks.
Outcome checkRuntime(const Launcher& launcher, const Options& options, Response response,
                     std::string_view configuredEntry);

}  // namespace sl
