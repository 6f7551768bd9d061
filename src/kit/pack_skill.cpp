#include "kit/pack_skill.h"

#include <algorithm>
#include <set>

#include "kit/paths.h"
#include "kit/placeholders.h"
#include "kit/report.h"
#include "kit/skill_tree.h"
#include "kit/zip_file.h"
#include "kit/zip_writer.h"
#include "platform/file_write.h"
#include "platform/fs.h"
#include "skill_package/skill_package.h"
#include "support/path_rules.h"

namespace sl::kit {
namespace {

constexpr std::string_view kRuntimeCache = ".skill-runtime";
constexpr std::string_view kRuntimeManifest = "runtime-package.json";

std::string lastName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

struct Problem {
  std::string where;
  std::string what;
  std::string fix;
};

}  // namespace

int runPackSkill(const ParsedArgs& a, Output& output) {
  const Command& self = kPackSkillCommand;
  if (a.positionals.size() != 1) {
    return usageError(self, "expected one argument, the Skill root", output);
  }
  const std::string target = a.value("output");
  if (target.empty() || target == "-") {
    return usageError(self, "-o FILE names the archive to write", output);
  }
  const std::string& root = a.positionals[0];
  if (inside(target, root)) {
    return usageError(
        self,
        "the archive " + target + " would lie inside " + root + "; write it outside the Skill root",
        output);
  }
  Result<fs::FileStatus> rootStatus = fs::status(root, true);
  if (rootStatus.error)
    return commandError(self, "cannot look at " + root + ": " + rootStatus.error.message(), output);
  if (rootStatus.value.type != fs::FileType::kDirectory) {
    return commandError(self, root + " is not a directory; give the directory that holds SKILL.md",
                        output);
  }
  Result<std::vector<SkillEntry>> tree = walkSkillTree(root);
  if (tree.error) return commandError(self, tree.error.message(), output);
  auto where = [&root](std::string_view relative) {
    return joinPath(kNativeFlavor, root, fromSlash(kNativeFlavor, relative));
  };

  std::vector<Problem> problems;
  for (const SkillEntry& e : tree.value) {
    const std::string name = lastName(e.path);
    if (name == kRuntimeCache) {
      problems.push_back({e.nativePath, "a runtime cache (.skill-runtime) is inside the Skill",
                          "remove it: 'skill-launcher check' run with its workspace inside the "
                          "Skill puts runtimes there; use a workspace outside the Skill root"});
    } else if (name == kRuntimeManifest && e.path != kRuntimeManifest) {
      problems.push_back({e.nativePath, "a runtime manifest is inside the Skill",
                          "remove the runtime from the Skill root: runtimes travel in the "
                          "runtime archives ('skill-launcher-kit pack')"});
    } else if (e.type == fs::FileType::kSymlink) {
      problems.push_back({e.nativePath, "a link is in the Skill",
                          "replace the link by the file it points to, or remove it"});
    } else if (e.type == fs::FileType::kOther) {
      problems.push_back(
          {e.nativePath, "a special file (a pipe, socket or device) is in the Skill", "remove it"});
    }
  }

  Result<std::vector<SkillLauncher>> launchers = findLaunchers(tree.value);
  if (launchers.error) return commandError(self, launchers.error.message(), output);
  const SkillLauncher* reference = nullptr;
  for (const SkillLauncher& l : launchers.value) {
    if (l.invalid) {
      problems.push_back({where(l.path),
                          "the launcher's configuration is unusable (it answers manifest_invalid)",
                          "stamp it again from a configuration that 'skill-launcher-kit config "
                          "check' accepts; 'skill-launcher-kit inspect " +
                              where(l.path) + "' lists the problems"});
      continue;
    }
    // launcher/<platform>/...: the directory names the platform the agent
    // will pick it for.
    const std::string prefix = std::string(kLauncherDirectory) + "/";
    if (l.path.starts_with(prefix)) {
      const std::string folder =
          l.path.substr(prefix.size(), l.path.find('/', prefix.size()) - prefix.size());
      if (supportedPlatform(folder) && folder != l.platform) {
        problems.push_back(
            {where(l.path),
             "the launcher is built for " + l.platform + " but lies in the " + folder + " folder",
             "stamp the " + folder + " launcher of the release set into " +
                 where(documentedLauncherPath(folder))});
      }
    }
    if (reference == nullptr) {
      reference = &l;
      for (const PlaceholderUrl& p : placeholderUrls(l.config)) {
        problems.push_back({where(l.path), "the launchers' " + placeholderLine(p),
                            "replace it in the configuration, then stamp every launcher again"});
      }
    } else if (!sameConfig(l.config, reference->config)) {
      problems.push_back({where(l.path),
                          "the launcher's configuration differs from that of " +
                              where(reference->path) + " (skill " + l.config.skillId + " " +
                              l.config.skillVersion + " against " + reference->config.skillId +
                              " " + reference->config.skillVersion + ")",
                          "stamp every launcher from the same configuration file"});
    }
  }
  if (reference == nullptr && launchers.value.empty()) {
    problems.push_back({root, "no launcher is in the Skill",
                        "stamp the launchers into " + where(std::string(kLauncherDirectory)) +
                            "/<platform>/ ('skill-launcher-kit stamp')"});
  }

  {
    fs::ReadResult text = fs::readFileLimited(where("SKILL.md"), 2u << 20);
    if (text.bytes.find(kInitPlaceholderMark) != std::string::npos) {
      problems.push_back({where("SKILL.md"), "SKILL.md still holds the text init wrote",
                          "describe the Skill for the agent: its description line and what its "
                          "program does"});
    }
  }
  // SKILL.md and the reserved names, as the launcher checks them.
  if (reference != nullptr) {
    const Config& config = reference->config;
    for (const Finding& f :
         checkSkillRoot(root, config, config.skillVersion, FindingScope::kEvery)) {
      switch (f.kind) {
        case FindingKind::kSkillIdentity:
          problems.push_back({where("SKILL.md"),
                              "SKILL.md does not name the launchers' skill and version (expected " +
                                  f.expected +
                                  (f.found.empty() ? std::string(")") : ", found " + f.found + ")"),
                              "make its front matter hold the lines 'name: " + config.skillId +
                                  "' and 'version: " + config.skillVersion +
                                  "' ('skill-launcher-kit lint' says more)"});
          break;
        case FindingKind::kLegacyContent:
          problems.push_back({where(f.path),
                              "a name the launcher reserves for old runtime content is in the "
                              "Skill root: agents would wipe the Skill and reinstall it",
                              "move it out of the Skill root (runtime files belong in the runtime "
                              "archive) or rename it"});
          break;
        default:
          problems.push_back(
              {where(f.path), "the Skill root could not be checked", "make it readable"});
          break;
      }
    }
    std::set<std::string> present;
    for (const SkillLauncher& l : launchers.value) present.insert(l.platform);
    for (const auto& [platform, entry] : config.platforms) {
      if (present.count(platform) == 0) {
        commandMessage(self,
                       "note: no launcher for " + platform +
                           ", which the configuration lists; agents on it cannot use this Skill",
                       output);
      }
    }
  } else {
    Result<SkillIdentity> identity = readSkillIdentity(where("SKILL.md"));
    if (identity.error) {
      problems.push_back({where("SKILL.md"), "SKILL.md is missing or has no usable front matter",
                          "'skill-launcher-kit lint " + root + "' says what is wrong"});
    }
  }

  if (!problems.empty()) {
    for (const Problem& p : problems) {
      output.out += p.where + ": " + p.what + "\n  fix: " + p.fix + "\n";
    }
    commandMessage(self, root + ": " + problemCount(problems.size()) + "; nothing written", output);
    return kExitFindings;
  }

  std::set<std::string> launcherPaths;
  for (const SkillLauncher& l : launchers.value) launcherPaths.insert(l.path);
  // walkSkillTree's order is depth first; the archive is sorted by path.
  std::vector<const SkillEntry*> files;
  for (const SkillEntry& e : tree.value) {
    if (e.type == fs::FileType::kRegular) files.push_back(&e);
  }
  std::sort(files.begin(), files.end(),
            [](const SkillEntry* x, const SkillEntry* y) { return x->path < y->path; });
  // Streamed to a temporary file beside the target and renamed into place
  // once whole, as pack does.
  Result<fs::ReplacementFile> file = fs::ReplacementFile::create(target);
  if (file.error)
    return commandError(self, "cannot write " + target + ": " + file.error.message(), output);
  ZipFileOutput out(file.value, target);
  ZipWriter zip(out);
  for (const SkillEntry* e : files) {
    Result<std::string> bytes = readInput(e->nativePath, kLauncherFileLimit);
    if (bytes.error) return commandError(self, bytes.error.message(), output);
    const bool executable = launcherPaths.count(e->path) != 0 || (e->permissions & 0111) != 0;
    if (Error err = zip.add(e->path, bytes.value, executable ? 0755 : 0644)) {
      return commandError(self, err.message() + "; nothing written", output);
    }
  }
  if (Error e = zip.finish()) return commandError(self, e.message() + "; nothing written", output);
  if (Error e = file.value.commit(0644)) {
    return commandError(self, "cannot write " + target + ": " + e.message(), output);
  }
  output.out += "wrote " + target + ": " + std::to_string(files.size()) + " files (" +
                std::to_string(launchers.value.size()) +
                (launchers.value.size() == 1 ? " launcher" : " launchers") + "), " +
                std::to_string(zip.size()) + " bytes\n";
  return kExitFine;
}

}  // namespace sl::kit
