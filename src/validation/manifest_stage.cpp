/*
 * Turns the manifest on disk into a ManifestStage through a row of gates, each of which needs the
 * one before it: resolve the path, read the bytes, decode the versions, decode the whole record,
 * compare identity, check the file list. A failed gate returns through stop(), which sets
 * `stopped`. Identity mismatches are only collected, so a stage that did not stop can still carry
 * findings.
 */
#include "validation/manifest_stage.h"

#include <string>
#include <utility>

#include "platform/fs.h"
#include "validation/runtime_path.h"

namespace sl {
namespace {

// The finding goes in last, behind any identity mismatches already collected, so a caller can
// still fill it in through findings.back().
ManifestStage stop(ManifestStage stage, FindingKind kind, Error cause = {}) {
  stage.findings.push_back(
      {kind, std::string(kRuntimeManifestName), {}, {}, std::move(cause), /*stops=*/true});
  stage.stopped = true;
  return stage;
}

}  // namespace

ManifestStage runManifestStage(const RuntimeTarget& target) {
  ManifestStage stage;

  RuntimeResolver resolver{std::string(target.runtimeDir)};
  std::string path;
  // The manifest's name is a safe relative path, so only the file-system
  // half of ordinaryRuntimePath is asked.
  Result<fs::FileStatus> found = resolver.resolve(kRuntimeManifestName, path);
  if (found.error) {
    if (found.error.is(ErrorKind::kNotFound)) {
      return stop(std::move(stage), FindingKind::kManifestMissing, found.error);
    }
    return stop(std::move(stage), FindingKind::kManifestPathUnusable, found.error);
  }

  // Uses the parent directory the resolver kept from resolve(), so no other path may be resolved
  // in between. With the extra byte, a file of 2097153 bytes or more yields 2097153 and is refused
  // below, while one of 2097152 passes.
  fs::ReadResult read = resolver.readResolved(kRuntimeManifestName, path, kMaxManifestBytes + 1);
  if (read.openError) {
    return stop(std::move(stage), FindingKind::kManifestUnopenable, read.openError);
  }
  if (read.readError) {
    return stop(std::move(stage), FindingKind::kManifestReadFailed, read.readError);
  }
  if (read.bytes.size() > kMaxManifestBytes) {
    return stop(std::move(stage), FindingKind::kManifestTooLarge);
  }

  // The versions are read first, leniently, so that a manifest of a newer
  // protocol (which may well hold keys this launcher doesn't know) asks for
  // a newer Skill instead of being called corrupt.
  ProtocolVersions versions;
  if (Error e = decodeProtocolVersions(read.bytes, versions)) {
    return stop(std::move(stage), FindingKind::kManifestMalformed, e);
  }
  // A version key that is absent keeps its default 0 and ends here, as does a negative number.
  if (versions.schemaVersion < 1 || versions.launcherProtocolVersion < 1) {
    return stop(std::move(stage), FindingKind::kManifestNoProtocol);
  }
  // Both are at least 1 by now, so a difference means a higher number, such as schemaVersion 1
  // with launcherProtocolVersion 2.
  if (versions.schemaVersion != 1 || versions.launcherProtocolVersion != 1) {
    ManifestStage s = stop(std::move(stage), FindingKind::kManifestNewerProtocol);
    s.findings.back().expected = "schemaVersion 1, launcherProtocolVersion 1";
    s.findings.back().found = "schemaVersion " + std::to_string(versions.schemaVersion) +
                              ", launcherProtocolVersion " +
                              std::to_string(versions.launcherProtocolVersion);
    return s;
  }

  // A failure can leave the package partly filled; `stopped` tells the caller not to go on with
  // it.
  if (Error e = decodeJson(read.bytes, stage.package)) {
    return stop(std::move(stage), FindingKind::kManifestMalformed, e);
  }
  const RuntimePackage& package = stage.package;

  // Every row is compared; the check goes on whatever they find.
  const struct {
    FindingKind kind;
    // Refers into stage.package, so the stage must not be moved while the rows are in use.
    const std::string& actual;
    std::string_view expected;
  } identity[] = {
      {FindingKind::kManifestSkillId, package.skillId, target.skillId},
      {FindingKind::kManifestRuntimeVersion, package.runtimeVersion, target.runtimeVersion},
      {FindingKind::kManifestPlatform, package.platform, target.platform},
      {FindingKind::kManifestEntry, package.entry, target.entry},
  };
  for (const auto& row : identity) {
    if (row.actual != row.expected) {
      stage.findings.push_back(
          {row.kind, std::string(kRuntimeManifestName), std::string(row.expected), row.actual, {}});
    }
  }

  if (Error e = validatePackageFiles(package)) {
    return stop(std::move(stage),
                e.is(ErrorKind::kUnsafeManifestPath) ? FindingKind::kUnsafeManifestPath
                                                     : FindingKind::kManifestInconsistent,
                e);
  }
  return stage;
}

}  // namespace sl
