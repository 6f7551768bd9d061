/*
 * Plans a runtime archive and then writes it. planRuntimeArchive() scans the directory, settles
 * which manifest goes in and lists the members, collecting what the author must mend as problems
 * and returning an error only when something can't be read. runPack() writes nothing unless the
 * plan is free of both, so an archive is started only after the whole check.
 */
#include "kit/pack.h"

#include "kit/english.h"
#include "kit/placeholders.h"
#include "kit/progress.h"
#include "platform/fs.h"
#include "support/path_rules.h"
#include "validation/manifest.h"

namespace sl::kit {

Result<RuntimeArchivePlan> planRuntimeArchive(const std::string& runtimeDir,
                                              const ManifestRequest& request) {
  Result<RuntimeTree> tree = scanRuntimeTree(runtimeDir, request);
  if (tree.error) return {{}, tree.error};
  Result<RuntimeArchivePlan> result;
  RuntimeArchivePlan& plan = result.value;
  // Only the problems are moved out of the tree; its package is still read by reference below, so
  // the tree has to live until the plan is complete.
  plan.problems = std::move(tree.value.problems);
  std::vector<std::string>& problems = plan.problems;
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
  Result<fs::FileStatus> present = fs::status(manifestPath, false);
  if (present.ok() && present.value.type == fs::FileType::kRegular) {
    // One byte more than the limit is allowed here, so a manifest just over it can be told from
    // one that exactly fills it.
    fs::ReadResult file = fs::readFileLimited(manifestPath, kMaxManifestBytes + 1);
    if (Error e = file.openError ? file.openError : file.readError) {
      return {{}, Error::make("cannot read " + manifestPath + ": " + e.message())};
    }
    // The comparison is skipped once the tree has problems. Those already stop the pack, and
    // differences that follow from them would only repeat the news.
    if (problems.empty()) {
      for (std::string& d : compareManifests(file.bytes, package)) problems.push_back(std::move(d));
    }
    // The author's manifest is packed byte for byte, not rendered again, even though it agrees
    // with the tree.
    manifest = std::move(file.bytes);
    // Set even when the comparison was skipped; runPack() prints "checked" only without problems,
    // and then the comparison did run.
    plan.verified = true;
  } else if (present.error && !present.error.is(ErrorKind::kNotFound)) {
    // Only "not found" may lead to a fresh manifest. After another error one may exist unseen, and
    // packing a made one would hide that.
    return {{}, Error::make("cannot read " + manifestPath + ": " + present.error.message())};
  } else {
    manifest = renderManifest(package);
    if (manifest.size() > kMaxManifestBytes) problems.push_back(manifestTooLarge(manifest.size()));
  }
  plan.files = package.requiredFiles.size();
  plan.members.reserve(package.requiredFiles.size() + 1);
  for (const RequiredFile& f : package.requiredFiles) {
    // Modes come from the package's executable flag and not from the disk: 0755 for an executable,
    // 0644 for the rest.
    plan.members.push_back(
        {f.path, static_cast<std::uint64_t>(f.bytes), f.executable ? 0755u : 0644u, false, {}});
  }
  // The manifest comes last and brings its text along, while the files above have an empty last
  // field. Three listed files thus give four members, and plan.files stays 3 for the closing
  // message.
  plan.members.push_back({std::string(kRuntimeManifestName), 0, 0644, true, std::move(manifest)});
  return result;
}

int runPack(const ParsedArgs& a, Output& output) {
  const Command& self = kPackCommand;
  Result<ArchiveRequest> archive = archiveRequest(a, "the runtime directory");
  if (archive.error) return usageError(self, archive.error.message(), output);
  const std::string& runtimeDir = archive.value.tree;
  const std::string& target = archive.value.target;
  Result<ManifestRequest> request = readManifestRequest(a);
  if (request.error) return usageError(self, request.error.message(), output);

  Result<RuntimeArchivePlan> plan = planRuntimeArchive(runtimeDir, request.value);
  if (plan.error) return commandError(self, plan.error.message(), output);
  // The problems are printed one to a line before the summary, whose wording depends on whether
  // the directory had its own manifest.
  if (!plan.value.problems.empty()) {
    for (const std::string& p : plan.value.problems) output.out += p + "\n";
    commandMessage(
        self,
        runtimeDir + (plan.value.verified ? " and its runtime-package.json disagree, or it holds "
                                            "what the launcher refuses; nothing written"
                                          : " holds what the launcher refuses; nothing written"),
        output);
    return kExitFindings;
  }
  const std::size_t files = plan.value.files;
  const bool verified = plan.value.verified;
  // The members are moved into the writer and must not be read from the plan afterwards.
  Result<std::uint64_t> written =
      writeArchiveOf(self, target, runtimeDir, std::move(plan.value.members), output);
  if (written.error) return commandError(self, written.error.message(), output);
  output.out += "wrote " + target + ": " + counted(files, "file", "files") +
                " and runtime-package.json (" + (verified ? "checked" : "made") + "), " +
                counted(written.value, "byte", "bytes") + "\n";
  return kExitFine;
}

}  // namespace sl::kit
