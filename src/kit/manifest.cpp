/*
 * Scans a runtime directory, renders its manifest in memory and writes it only if the scan and the
 * size check found no problem. The arguments are read before the disk is touched, so a usage error
 * costs no scan. Problems go to the output and give kExitFindings; failures to scan or write go
 * through commandError().
 */
#include "kit/manifest.h"

#include "platform/fs.h"
#include "platform/write/file_write.h"
#include "support/path_rules.h"
#include "validation/manifest.h"

namespace sl::kit {

int runManifest(const ParsedArgs& a, Output& output) {
  const Command& self = kManifestCommand;
  if (a.positionals.size() != 1) {
    return usageError(self, "expected one argument, the runtime directory", output);
  }
  const std::string& runtimeDir = a.positionals[0];
  Result<ManifestRequest> request = readManifestRequest(a);
  if (request.error) return usageError(self, request.error.message(), output);

  Result<RuntimeTree> tree = scanRuntimeTree(runtimeDir, request.value);
  if (tree.error) return commandError(self, tree.error.message(), output);
  std::string text = renderManifest(tree.value.package);
  // A manifest of exactly kMaxManifestBytes still passes. Being over the limit joins the other
  // problems, so the author sees them all in one run.
  if (text.size() > kMaxManifestBytes) tree.value.problems.push_back(manifestTooLarge(text.size()));
  if (!tree.value.problems.empty()) {
    for (const std::string& p : tree.value.problems) output.out += p + "\n";
    commandMessage(self, runtimeDir + " holds what the launcher refuses; nothing written", output);
    return kExitFindings;
  }
  std::string target = a.value("output");
  // Standard output gets the manifest alone, without the "wrote" line, so it can be piped as it
  // is.
  if (target == "-") {
    output.out += text;
    return kExitFine;
  }
  if (target.empty()) target = joinPath(kNativeFlavor, runtimeDir, kRuntimeManifestName);
  if (Error e = fs::replaceFile(target, text, 0644)) {
    return commandError(self, "cannot write " + target + ": " + e.message(), output);
  }
  output.out += "wrote " + target + ": " + std::to_string(tree.value.package.requiredFiles.size()) +
                " files\n";
  return kExitFine;
}

}  // namespace sl::kit
