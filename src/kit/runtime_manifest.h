// Making runtime-package.json from a runtime directory: every regular file
// in the launcher's walk order with its size and whether it must be
// executable, and the refusal of everything the launcher itself would
// refuse in that directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/identity.h"
#include "support/error.h"
#include "validation/manifest.h"

namespace sl::kit {

struct ManifestRequest {
  LauncherIdentity identity;
  std::string runtimeVersion;  // the skill version unless given
  // Patterns (kit/glob.h) of files that must be executable. For Windows
  // targets they are the only source besides the entry; elsewhere they add
  // to the execute bits found on disk.
  std::vector<std::string> executablePatterns;
};

struct RuntimeTree {
  RuntimePackage package;
  // What the launcher would refuse, one English sentence per problem, each
  // naming the relative path. Empty when the tree can be packaged.
  std::vector<std::string> problems;
};

// Whether a file's first bytes make it a program of Linux or macOS: an ELF
// or Mach-O (thin or fat) executable, or a script with "#!". On a system
// whose files carry no execute bits (Windows), such files of a runtime for
// Linux or macOS are marked executable by their content.
bool executableByContent(std::string_view head);

// Walks the runtime directory in the launcher's order. An error is returned
// only when the directory can't be read at all (the walk failed); problems
// with its contents are listed in `problems`, all of them.
Result<RuntimeTree> scanRuntimeTree(const std::string& runtimeDir, const ManifestRequest& request);

// runtime-package.json as the kit writes it: keys in the launcher's order,
// two-space indentation, one line per required file, a final line feed.
std::string renderManifest(const RuntimePackage& package);

// The refusal of a manifest of `size` bytes, more than kMaxManifestBytes.
std::string manifestTooLarge(std::size_t size);

// Differences between a runtime-package.json found in the tree and the one
// the tree gives, one English sentence each; empty when they agree (the
// order of the files aside). `found` is what the file holds.
std::vector<std::string> compareManifests(std::string_view found, const RuntimePackage& made);

}  // namespace sl::kit
