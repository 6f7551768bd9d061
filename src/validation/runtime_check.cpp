#include "validation/runtime_check.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "platform/fs.h"
#include "validation/runtime_path.h"
#include "validation/undeclared.h"
#include "validation/walk.h"

namespace sl {
namespace {

Finding stopping(FindingKind kind, std::string path, Error cause) {
  return Finding{kind, std::move(path), {}, {}, std::move(cause), /*stops=*/true};
}

// The unsafe-entry finding of an error of kind kUnsafeRuntimeEntry, or the
// finding `otherwise` for any other failure of the walk.
Finding walkFailure(const Error& e, FindingKind otherwise) {
  if (e.is(ErrorKind::kUnsafeRuntimeEntry)) {
    return stopping(FindingKind::kUnsafeEntry, e.detail(), e);
  }
  return stopping(otherwise, {}, e);
}

// The listed files one by one; true when a finding ends the check. The
// resolver's directories are closed on return, before the audit's walk
// opens its own.
bool checkRequiredFiles(const std::string& runtimeDir, const RuntimePackage& package,
                        bool checkExecuteBits, bool every, Findings& findings) {
  RuntimeResolver resolver(runtimeDir);
  std::string path;  // reused for every file
  for (const RequiredFile& file : package.requiredFiles) {
    // The manifest stage has checked every listed path with the safe path
    // rule, so only the file-system half of ordinaryRuntimePath is left. Its
    // last query is the status of the file itself, which serves for the
    // size and the execute bits as well.
    Result<fs::FileStatus> st = resolver.resolve(file.path, path);
    if (Error e = st.error) {
      if (e.is(ErrorKind::kNotFound)) {
        findings.push_back({FindingKind::kRequiredFileMissing, file.path, {}, {}, e});
        continue;
      }
      findings.push_back(stopping(FindingKind::kRequiredPathUnusable, file.path, e));
      if (every) continue;
      return true;
    }
    if (st.value.size != file.bytes) {
      findings.push_back({FindingKind::kFileSize,
                          file.path,
                          std::to_string(file.bytes),
                          std::to_string(st.value.size),
                          {}});
    }
    if (file.executable && checkExecuteBits && (st.value.permissions & fs::kAnyExecuteBit) == 0) {
      findings.push_back({FindingKind::kExecutePermission, file.path, {}, {}, {}});
    }
  }
  return false;
}

}  // namespace

Findings checkRuntime(const RuntimeTarget& target, FindingScope scope) {
  const std::string runtimeDir(target.runtimeDir);
  const bool every = scope == FindingScope::kEvery;
  Findings findings;

  Result<fs::FileStatus> dir = fs::status(runtimeDir, /*followLinks=*/false);
  if (dir.error) {
    if (dir.error.is(ErrorKind::kNotFound)) {
      findings.push_back({FindingKind::kRuntimeDirectoryMissing, {}, {}, {}, dir.error});
      return findings;
    }
    findings.push_back(stopping(FindingKind::kRuntimeDirectoryUnreadable, {}, dir.error));
    return findings;
  }
  if (dir.value.type != fs::FileType::kDirectory) {
    findings.push_back(stopping(FindingKind::kRuntimeDirectoryNotDirectory, {}, {}));
    return findings;
  }

  if (every) {
    // Links are never followed below, so the later stages may look on past
    // the links and special files found here.
    std::vector<std::string> unsafe;
    Error e = listUnsafeRuntimeEntries(runtimeDir, unsafe);
    for (std::string& path : unsafe) {
      Error cause = unsafeRuntimeEntryError(path);
      findings.push_back(stopping(FindingKind::kUnsafeEntry, std::move(path), std::move(cause)));
    }
    if (e) {
      findings.push_back(stopping(FindingKind::kTreeUnreadable, {}, e));
      return findings;
    }
  } else if (Error e = validateRuntimeEntryTypes(runtimeDir)) {
    findings.push_back(walkFailure(e, FindingKind::kTreeUnreadable));
    return findings;
  }

  ManifestStage manifest = runManifestStage(target);
  for (Finding& f : manifest.findings) findings.push_back(std::move(f));
  if (manifest.stopped) return findings;
  const RuntimePackage& package = manifest.package;

  if (checkRequiredFiles(runtimeDir, package, !windowsPlatform(target.platform), every, findings)) {
    return findings;
  }

  std::vector<std::string> undeclared;
  Error audit = auditUndeclaredFiles(runtimeDir, package, scope, undeclared);
  if (audit && !every) {
    // As before, a path found ahead of a failure of the walk is dropped.
    findings.push_back(walkFailure(audit, FindingKind::kAuditUnreadable));
    return findings;
  }
  for (std::string& p : undeclared) {
    findings.push_back({FindingKind::kUndeclaredFile, std::move(p), {}, {}, {}});
  }
  if (audit) findings.push_back(walkFailure(audit, FindingKind::kAuditUnreadable));
  return findings;
}

}  // namespace sl
