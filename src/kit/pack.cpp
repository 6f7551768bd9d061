#include "kit/pack.h"

#include <algorithm>

#include "kit/paths.h"
#include "kit/tree_reader.h"
#include "kit/zip_file.h"
#include "kit/zip_writer.h"
#include "platform/file_write.h"
#include "platform/fs.h"
#include "support/path_rules.h"
#include "validation/manifest.h"

namespace sl::kit {

namespace {

struct Member {
  std::string name;
  bool inTree = true;  // false for a manifest made here, whose bytes are in `bytes`
  std::string bytes;
  std::int64_t size = 0;
  bool executable = false;
};

}  // namespace

int runPack(const ParsedArgs& a, Output& output) {
  const Command& self = kPackCommand;
  if (a.positionals.size() != 1) {
    return usageError(self, "expected one argument, the runtime directory", output);
  }
  const std::string target = a.value("output");
  if (target.empty() || target == "-") {
    return usageError(self, "-o FILE names the archive to write", output);
  }
  const std::string& runtimeDir = a.positionals[0];
  // An archive written into the tree would be packed into the next one.
  if (inside(target, runtimeDir)) {
    return usageError(self,
                      "the archive " + target + " would lie inside " + runtimeDir +
                          "; write it outside the runtime directory",
                      output);
  }
  Result<ManifestRequest> request = readManifestRequest(a);
  if (request.error) return usageError(self, request.error.message(), output);

  Result<RuntimeTree> tree = scanRuntimeTree(runtimeDir, request.value);
  if (tree.error) return commandError(self, tree.error.message(), output);
  std::vector<std::string>& problems = tree.value.problems;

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

  std::vector<Member> members;
  const RuntimePackage& package = tree.value.package;
  members.reserve(package.requiredFiles.size() + 1);
  for (const RequiredFile& f : package.requiredFiles) {
    members.push_back(Member{f.path, true, {}, f.bytes, f.executable});
  }
  members.push_back(
      Member{std::string(kRuntimeManifestName), false, std::move(manifest), 0, false});
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return a.name < b.name; });

  // Streamed to a temporary file beside the target, renamed into place
  // once whole: memory stays bounded whatever the tree's size, and a
  // failure leaves nothing behind.
  Result<fs::ReplacementFile> file = fs::ReplacementFile::create(target);
  if (file.error)
    return commandError(self, "cannot write " + target + ": " + file.error.message(), output);
  ZipFileOutput out(file.value, target);
  ZipWriter zip(out);
  // Each file is opened again through the directories the walk went
  // through: a tree deeper than the system's path limit packs as well.
  TreeReader reader(runtimeDir);
  for (const Member& m : members) {
    const std::uint32_t mode = m.executable ? 0755 : 0644;
    Error e = m.inTree ? addTreeFile(zip, reader, m.name, m.name,
                                     static_cast<std::uint64_t>(m.size), mode)
                       : zip.add(m.name, m.bytes, mode);
    if (e) return commandError(self, e.message() + "; nothing written", output);
  }
  if (Error e = zip.finish()) return commandError(self, e.message() + "; nothing written", output);
  if (Error e = file.value.commit(0644)) {
    return commandError(self, "cannot write " + target + ": " + e.message(), output);
  }
  output.out += "wrote " + target + ": " + std::to_string(package.requiredFiles.size()) +
                " files and runtime-package.json (" + (verified ? "checked" : "made") + "), " +
                std::to_string(zip.size()) + " bytes\n";
  return kExitFine;
}

}  // namespace sl::kit
