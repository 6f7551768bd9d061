#include "validation/undeclared.h"

#include <iterator>
#include <utility>

#include "platform/fs.h"
#include "support/unicode.h"
#include "validation/walk.h"

namespace sl {
namespace {

std::string_view lastSegment(std::string_view relativePath) {
  const std::size_t slash = relativePath.rfind('/');
  return slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1);
}

std::string_view firstSegment(std::string_view relativePath) {
  return relativePath.substr(0, relativePath.find('/'));
}

}  // namespace

std::string_view pathExtension(std::string_view relativePath) {
  // The last dot of the whole path is the last dot of its last segment
  // unless a "/" follows it; looking from the end for the dot first stops
  // early on the usual short extension.
  const std::size_t dot = relativePath.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view ext = relativePath.substr(dot);
  return ext.find('/') == std::string_view::npos ? ext : std::string_view();
}

AuditSets buildAuditSets(const RuntimePackage& package) {
  AuditSets sets;
  const std::size_t listed = package.requiredFiles.size();
  sets.declaredPaths.reserve(listed + 1);
  sets.declaredPaths.insert(kRuntimeManifestName);
  sets.managedNames.insert(std::begin(kManagedResourceDirectories),
                           std::end(kManagedResourceDirectories));
  for (std::string_view ext : kRuntimeLikeExtensions) sets.runtimeExtensions.emplace(ext);
  // Listed files mostly come in runs that share their first segment and
  // their extension; a repeat of the previous file's is already in the set.
  std::string_view lastExtension;
  std::string_view lastManaged;
  for (const RequiredFile& file : package.requiredFiles) {
    const std::string_view path = file.path;
    sets.declaredPaths.insert(path);
    const std::string_view ext = pathExtension(path);
    if (!ext.empty() && ext != lastExtension) {
      lastExtension = ext;
      std::string lowered = unicode::toLowerString(ext);
      if (!sets.runtimeExtensions.contains(lowered)) {
        sets.runtimeExtensions.insert(std::move(lowered));
      }
    }
    const std::size_t slash = path.find('/');
    if (slash != std::string_view::npos && path.substr(0, slash) != lastManaged) {
      lastManaged = path.substr(0, slash);
      sets.managedNames.insert(lastManaged);
    }
  }
  return sets;
}

bool unrelatedRuntimeMetadata(std::string_view relativePath, std::uint32_t permissions,
                              const StringSet& runtimeExtensions) {
  if ((permissions & fs::kAnyExecuteBit) != 0) return false;
  const std::string ext = unicode::toLowerString(pathExtension(relativePath));
  if (runtimeExtensions.find(ext) != runtimeExtensions.end()) return false;
  if (lastSegment(relativePath).starts_with('.')) return true;
  return ext == ".log";
}

Error auditUndeclaredFiles(const std::string& runtimeDir, const RuntimePackage& package,
                           FindingScope scope, std::vector<std::string>& found) {
  const AuditSets sets = buildAuditSets(package);
  const bool every = scope == FindingScope::kEvery;
  bool foundOne = false;
  // Whether the last first segment asked about is managed: the walk meets
  // the entries of one top-level directory one after another.
  std::string lastTop;
  bool lastTopManaged = false;
  return walkTree(runtimeDir, [&](const WalkEntry& entry) -> Error {
    if (entry.type == fs::FileType::kDirectory) return {};
    Result<fs::FileStatus> st = entry.status();
    if (st.error) return st.error;
    if (st.value.type != fs::FileType::kRegular) {
      if (every) return {};
      return unsafeRuntimeEntryError(std::string(entry.relativePath));
    }
    // Once a path is found the check's walk only looks for entries that
    // must be refused.
    if (foundOne && !every) return {};
    // A file is offending only when it is undeclared and in a managed
    // directory; the cheaper question comes first.
    const std::string_view rel = entry.relativePath;
    const bool sameTop =
        rel.starts_with(lastTop) && (rel.size() == lastTop.size() || rel[lastTop.size()] == '/');
    if (!sameTop || lastTop.empty()) {
      lastTop = firstSegment(rel);
      lastTopManaged = sets.managedNames.contains(lastTop);
    }
    if (!lastTopManaged) return {};
    if (sets.declaredPaths.contains(rel)) return {};
    if (unrelatedRuntimeMetadata(rel, st.value.permissions, sets.runtimeExtensions)) return {};
    found.emplace_back(rel);
    foundOne = true;
    return {};
  });
}

Result<std::string> unexpectedRuntimePath(const std::string& runtimeDir,
                                          const RuntimePackage& package) {
  std::vector<std::string> found;
  if (Error e = auditUndeclaredFiles(runtimeDir, package, FindingScope::kUntilStop, found)) {
    return {{}, e};
  }
  if (found.empty()) return {{}, {}};
  return {std::move(found.front()), {}};
}

}  // namespace sl
