// The undeclared-file audit: a ready runtime directory holds no leftover
// file of another runtime in the directories the runtime manages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/arena.h"
#include "support/error.h"
#include "texts/finding.h"
#include "validation/manifest.h"

namespace sl {

// The top-level directories every runtime manages.
inline constexpr std::string_view kManagedResourceDirectories[] = {
    "bin", "assets", "config", "scripts", "internal", "node_modules", "licenses",
};

// Extensions (lower case) of files that a runtime may load or run.
inline constexpr std::string_view kRuntimeLikeExtensions[] = {
    ".exe", ".dll",  ".so",  ".dylib", ".node", ".wasm", ".js",   ".mjs",
    ".cjs", ".py",   ".sh",  ".ps1",   ".bat",  ".cmd",  ".json", ".yaml",
    ".yml", ".toml", ".ini", ".conf",  ".xml",  ".html", ".css",
};

// A hash set of strings that can be asked with a string_view.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// The extension of the last "/"-separated segment: from its last "." to the
// end, the dot included ("" when the segment has no dot; ".gitkeep" for
// "bin/.gitkeep").
std::string_view pathExtension(std::string_view relativePath);

// The sets the audit compares with, built from the fixed tables and the
// manifest's required files. The first two view the manifest's own strings,
// so they are valid while the manifest is.
struct AuditSets {
  // The nodes of the first two sets, thousands for a large manifest, come
  // from one growing buffer that is dropped at once with the sets. Declared
  // first, so that it outlives them; a move keeps its address.
  std::unique_ptr<Arena> nodes = std::make_unique<Arena>();
  // runtime-package.json and every listed path, as written.
  ArenaViewSet declaredPaths{ArenaViewSet::allocator_type(nodes.get())};
  // The managed directories and the first segment of every nested listed path.
  ArenaViewSet managedNames{ArenaViewSet::allocator_type(nodes.get())};
  // The runtime-like extensions and those of the listed paths, lower case.
  StringSet runtimeExtensions;
};
AuditSets buildAuditSets(const RuntimePackage& package);

// True when an undeclared file is harmless metadata: no execute bit, an
// extension (lower-cased) that is not runtime-like, and a name beginning
// with "." or the extension ".log".
bool unrelatedRuntimeMetadata(std::string_view relativePath, std::uint32_t permissions,
                              const StringSet& runtimeExtensions);

// Walks the runtime directory and returns the "/"-separated relative path of
// the first file, in walk order, that the manifest doesn't declare, lies in
// a managed directory and is not harmless metadata; empty when there is
// none. An entry that is neither a directory nor a regular file, anywhere,
// stops the walk with unsafeRuntimeEntryError; on any error the path found
// before it is dropped.
Result<std::string> unexpectedRuntimePath(const std::string& runtimeDir,
                                          const RuntimePackage& package);

// The same audit with a choice of scope. kUntilStop is unexpectedRuntimePath:
// `found` gets at most the first path. kEvery appends every offending path
// and passes over entries that are neither directories nor regular files
// (the entry-type walk reports those). On an error `found` keeps what was
// appended before it.
Error auditUndeclaredFiles(const std::string& runtimeDir, const RuntimePackage& package,
                           FindingScope scope, std::vector<std::string>& found);

}  // namespace sl
