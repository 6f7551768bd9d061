// The manifest stage of the runtime check: reach, read and decode
// runtime-package.json, gate on its protocol versions, compare it with this
// invocation's target and check its file list.
#pragma once

#include <cstddef>
#include <string_view>

#include "texts/finding.h"
#include "validation/manifest.h"

namespace sl {

// What the runtime directory is checked against.
struct RuntimeTarget {
  std::string_view runtimeDir;  // native
  std::string_view skillId;
  std::string_view runtimeVersion;  // the target version
  std::string_view platform;
  std::string_view entry;  // the configured entry of the platform
};

struct ManifestStage {
  Findings findings;
  // Set when the stage ends the check; otherwise `package` (and any identity
  // mismatches in `findings`) go on to the required-file checks.
  bool stopped = false;
  RuntimePackage package;
};

ManifestStage runManifestStage(const RuntimeTarget& target);

}  // namespace sl
