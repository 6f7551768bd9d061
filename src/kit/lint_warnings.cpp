/*
 * Compares the paths listed in a runtime directory's manifest with the names on disk, one path
 * component at a time from the runtime directory down. Each component is looked up exactly first
 * and loosely second, and the walk goes on under the name found on disk. A path that resolves with
 * at least one loose match yields one warning.
 */
#include "kit/lint_warnings.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "platform/fs.h"
#include "support/path_rules.h"
#include "support/unicode.h"
#include "validation/manifest.h"
#include "validation/walk.h"

namespace sl::kit {

void warnListedNames(const std::string& runtimeDir, std::vector<Problem>& warnings) {
  fs::ReadResult file = fs::readFileLimited(
      joinPath(kNativeFlavor, runtimeDir, kRuntimeManifestName), kMaxManifestBytes);
  RuntimePackage package;
  // An unreadable or undecodable manifest gives no warnings, since there is no list to compare.
  if (file.openError || file.readError || decodeJson(file.bytes, package)) return;
  // Directory listings are kept by path for the whole run, so files sharing a directory cause one
  // read of it. A failed listing is kept as an empty one, and nothing below it matches.
  std::map<std::string, std::vector<std::string>> listings;
  for (const RequiredFile& listed : package.requiredFiles) {
    std::string native = runtimeDir;
    std::string onDisk;
    bool differs = false;
    std::size_t start = 0;
    while (start <= listed.path.size()) {
      // The last component has no slash after it, so find() returns npos and min() cuts it to the
      // path's length. For "bin/tool" the slash is 3, then 8, the length, which marks the end.
      const std::size_t slash = std::min(listed.path.find('/', start), listed.path.size());
      const std::string name = listed.path.substr(start, slash - start);
      auto [it, fresh] = listings.try_emplace(native);
      if (fresh) {
        Result<std::vector<fs::DirectoryEntry>> listing = fs::listDirectory(native);
        if (!listing.error) {
          for (fs::DirectoryEntry& e : listing.value) it->second.push_back(std::move(e.name));
        }
      }
      const std::vector<std::string>& names = it->second;
      std::string match;
      // The exact name must win: where both README.md and readme.md exist, a loose search first
      // could pick the wrong one and warn needlessly.
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        match = name;
      } else {
        for (const std::string& n : names) {
          if (unicode::sameNameLoosely(n, name)) {
            match = n;
            differs = true;
            break;
          }
        }
      }
      // A component with no match at all ends this path without a warning, even if an earlier one
      // differed.
      if (match.empty()) break;
      onDisk += onDisk.empty() ? match : "/" + match;
      native = joinPath(kNativeFlavor, native, match);
      if (slash == listed.path.size()) {
        if (differs) {
          warnings.push_back(
              {joinPath(kNativeFlavor, runtimeDir, fromSlash(kNativeFlavor, onDisk)), 0, 0,
               "listed in runtime-package.json as \"" + listed.path +
                   "\", which differs from the name on disk only in letter case or Unicode "
                   "normalization; file systems that ignore case or normalize names (such as "
                   "macOS uses) and those that do not disagree on it",
               "rename the file, or list it, so that both spell it byte for byte alike"});
        }
        break;
      }
      start = slash + 1;
    }
  }
}

}  // namespace sl::kit
