// The runtime check: whether the runtime directory named on the command
// line is ready for the business program.
#pragma once

#include "texts/finding.h"
#include "validation/manifest_stage.h"

namespace sl {

// In order: the directory itself, the types of every entry below it, the
// manifest, each listed file (presence, size, execute bit), undeclared
// files. No findings means ready. With kUntilStop the list ends at the
// first finding that ends the check and names at most one undeclared file;
// with kEvery it goes on wherever that is safe. Nothing is cached between
// the stages; each judges what it finds when it looks.
Findings checkRuntime(const RuntimeTarget& target, FindingScope scope);

}  // namespace sl
