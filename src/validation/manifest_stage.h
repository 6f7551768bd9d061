// The manifest stage of the runtime check: reach, read and decode
// runtime-package.json, gate on its protocol versions, compare it with this
// invocation's target and check its file list.
#pragma once

#include <cstddef>
#include <string_view>

#include "protocol/invocation.h"
#include "protocol/response.h"
#include "validation/manifest.h"

namespace sl {

// 2 MiB; one byte more is read so that a larger file is told apart from one
// exactly at the limit.
inline constexpr std::size_t kMaxManifestBytes = 2 * 1024 * 1024;

struct ManifestStage {
  // True when the stage ended the check: `outcome` is then the final answer.
  // Otherwise `outcome.response` (possibly with identity mismatch items) and
  // `package` go on to the required-file checks.
  bool finished = false;
  Outcome outcome;
  RuntimePackage package;
};

ManifestStage runManifestStage(const Launcher& launcher, const Options& options,
                               std::string_view configuredEntry, Response response);

}  // namespace sl
