#include "kit/pack.h"

#include "kit/archive.h"
#include "kit/english.h"
#include "kit/placeholders.h"
#include "platform/fs.h"
#include "support/path_rules.h"
#include "validation/manifest.h"

namespace sl::kit {

int runPack(const ParsedArgs& a, Output& output) {
  const Command& self = kPackCommand;
  Result<ArchiveRequest> archive = archiveRequest(a, "the runtime directory");
  if (archive.error) return usageError(self, archive.error.message(), output);
  const std::string& runtimeDir = archive.value.tree;
  const std::string& target = archive.value.target;
  Result<ManifestRequest> request = readManifestRequest(a);
  if (request.error) return usageError(self, request.error.message(), output);

  Result<RuntimeTree> tree = scanRuntimeTree(runtimeDir, request.value);
  if (tree.error) return commandError(self, tree.error.message(), output);
  std::vector<std::string>& problems = tree.value.problems;
  const RuntimePackage& package = tree.value.package;
  // init's placeholder at the entry would be started as the Skill's
  // program: the launcher can't tell, so the kit must.
  const std::string entryPath =
      joinPath(kNativeFlavor, runtimeDir, fromSlash(kNativeFlavor, package.entry));
  if (isInitPlaceholder(entryPath)) {
    problems.push_back(shown(package.entry) +
                       ": the entry is the placeholder program init wrote; put the business "
                       "program for " +
                       package.platform + " at " + entryPath + ", then pack again");
  }

  // The manifest: the one in the tree, when it agrees with the tree, or a
  // fresh one.
  const std::string manifestPath = joinPath(kNativeFlavor, runtimeDir, kRuntimeManifestName);
  std::string manifest;
  bool verified = false;
  Result<fs::FileStatus> present = fs::status(manifestPath, false);
  if (present.ok() && present.value.type == fs::FileType::kRegular) {
    fs::ReadResult file = fs::readFileLimited(manifestPath, kMaxManifestBytes + 1);
    if (Error e = file.openError ? file.openError : file.readError) {
      return commandError(self, "cannot read " + manifestPath + ": " + e.message(), output);
    }
    if (problems.empty()) {
      for (std::string& d : compareManifests(file.bytes, tree.value.package)) {
        problems.push_back(std::move(d));
      }
    }
    manifest = std::move(file.bytes);
    verified = true;
  } else if (present.error && !present.error.is(ErrorKind::kNotFound)) {
    return commandError(self, "cannot read " + manifestPath + ": " + present.error.message(),
                        output);
  } else {
    manifest = renderManifest(tree.value.package);
    if (manifest.size() > kMaxManifestBytes) problems.push_back(manifestTooLarge(manifest.size()));
  }
  if (!problems.empty()) {
    for (const std::string& p : problems) output.out += p + "\n";
    commandMessage(self,
                   runtimeDir + (verified ? " and its runtime-package.json disagree, or it holds "
                                            "what the launcher refuses; nothing written"
                                          : " holds what the launcher refuses; nothing written"),
                   output);
    return kExitFindings;
  }

  std::vector<ArchiveMember> members;
  members.reserve(package.requiredFiles.size() + 1);
  for (const RequiredFile& f : package.requiredFiles) {
    members.push_back(
        {f.path, static_cast<std::uint64_t>(f.bytes), f.executable ? 0755u : 0644u, false, {}});
  }
  members.push_back({std::string(kRuntimeManifestName), 0, 0644, true, std::move(manifest)});
  Result<std::uint64_t> written = writeArchive(target, runtimeDir, std::move(members));
  if (written.error) return commandError(self, written.error.message(), output);
  output.out += "wrote " + target + ": " + counted(package.requiredFiles.size(), "file", "files") +
                " and runtime-package.json (" + (verified ? "checked" : "made") + "), " +
                counted(written.value, "byte", "bytes") + "\n";
  return kExitFine;
}

}  // namespace sl::kit
