#include "kit/pack_skill.h"

#include <set>

#include "kit/archive.h"
#include "kit/licence_texts.h"
#include "kit/placeholders.h"
#include "kit/report.h"
#include "kit/skill_tree.h"
#include "platform/fs.h"
#include "skill_package/skill_package.h"
#include "support/path_rules.h"

namespace sl::kit {
namespace {

constexpr std::string_view kRuntimeCache = ".skill-runtime";
constexpr std::string_view kRuntimeManifest = "runtime-package.json";

struct Problem {
  std::string where;
  std::string what;
  std::string fix;
};

// A path of the Skill root as the author reads it.
class Where {
 public:
  explicit Where(const std::string& root) : root_(root) {}
  std::string operator()(std::string_view relative) const {
    return joinPath(kNativeFlavor, root_, fromSlash(kNativeFlavor, relative));
  }

 private:
  const std::string& root_;
};

// What must never travel in a Skill: runtime content, links, special files.
void addContentProblems(const SkillTree& tree, std::vector<Problem>& problems) {
  for (const SkillEntry& e : tree.entries) {
    if (e.name == kRuntimeCache) {
      problems.push_back({e.nativePath, "a runtime cache (.skill-runtime) is inside the Skill",
                          "remove it: 'skill-launcher check' run with its workspace inside the "
                          "Skill puts runtimes there; use a workspace outside the Skill root"});
    } else if (e.name == kRuntimeManifest && e.path != kRuntimeManifest) {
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
}

// The launchers' problems: an unusable configuration, one in another
// platform's folder, placeholder URLs, configurations that differ. Returns
// the launcher whose configuration the others are compared with (null when
// no launcher is usable).
const SkillLauncher* addLauncherProblems(const std::string& root, const SkillTree& tree,
                                         std::vector<Problem>& problems) {
  const Where where(root);
  const SkillLauncher* reference = nullptr;
  for (const SkillLauncher& l : tree.launchers) {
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
  if (reference == nullptr && tree.launchers.empty()) {
    problems.push_back({root, "no launcher is in the Skill",
                        "stamp the launchers into " + where(std::string(kLauncherDirectory)) +
                            "/<platform>/ ('skill-launcher-kit stamp')"});
  }
  return reference;
}

// SKILL.md and the reserved names, as the launcher checks them with the
// launchers' configuration (`reference`), and the text init wrote.
void addSkillRootProblems(const std::string& root, const SkillLauncher* reference,
                          std::vector<Problem>& problems) {
  const Where where(root);
  fs::ReadResult text = fs::readFileLimited(where("SKILL.md"), kMaxSkillFileBytes);
  if (text.bytes.find(kInitPlaceholderMark) != std::string::npos) {
    problems.push_back({where("SKILL.md"), "SKILL.md still holds the text init wrote",
                        "describe the Skill for the agent: its description line and what its "
                        "program does"});
  }
  if (reference == nullptr) {
    Result<SkillIdentity> identity = readSkillIdentity(where("SKILL.md"));
    if (identity.error) {
      problems.push_back({where("SKILL.md"), "SKILL.md is missing or has no usable front matter",
                          "'skill-launcher-kit lint " + root + "' says what is wrong"});
    }
    return;
  }
  const Config& config = reference->config;
  for (const Finding& f : checkSkillRoot(root, config, config.skillVersion, FindingScope::kEvery)) {
    switch (f.kind) {
      case FindingKind::kSkillIdentity:
        problems.push_back(
            {where("SKILL.md"),
             "SKILL.md does not name the launchers' skill and version (expected " + f.expected +
                 (f.found.empty() ? std::string(")") : ", found " + f.found + ")"),
             "make its front matter hold the lines 'name: " + config.skillId + "' and 'version: " +
                 config.skillVersion + "' ('skill-launcher-kit lint' says more)"});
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
}

// A configured platform without a launcher leaves the Skill usable
// elsewhere: said, not refused.
void noteMissingLaunchers(const Command& self, const SkillTree& tree, const Config& config,
                          Output& output) {
  std::set<std::string> present;
  for (const SkillLauncher& l : tree.launchers) present.insert(l.platform);
  for (const auto& [platform, entry] : config.platforms) {
    if (present.count(platform) == 0) {
      commandMessage(self,
                     "note: no launcher for " + platform +
                         ", which the configuration lists; agents on it cannot use this Skill",
                     output);
    }
  }
}

// The launchers' licence and notices, which must go with every copy of
// them: beside them, the texts of the kit that made them.
std::vector<ArchiveMember> licenceMembers() {
  std::vector<ArchiveMember> members;
  for (auto [name, text] : {std::pair{"LICENSE", licenceText()},
                            std::pair{"THIRD-PARTY-NOTICES", thirdPartyNotices()}}) {
    members.push_back({joinPath(PathFlavor::kPosix, kLauncherDirectory, name), text.size(), 0644u,
                       true, std::string(text)});
  }
  return members;
}

// Every regular file of the tree, launchers and files with an execute bit
// as executables, and the launchers' licence and notices in place of any
// file of the tree by their names.
std::vector<ArchiveMember> archiveMembers(const SkillTree& tree) {
  std::set<std::string> launcherPaths;
  for (const SkillLauncher& l : tree.launchers) launcherPaths.insert(l.path);
  std::vector<ArchiveMember> members = licenceMembers();
  std::set<std::string> made;
  for (const ArchiveMember& m : members) made.insert(m.name);
  for (const SkillEntry& e : tree.entries) {
    if (e.type != fs::FileType::kRegular || made.count(e.path) != 0) continue;
    const bool executable =
        launcherPaths.count(e.path) != 0 || (e.permissions & fs::kAnyExecuteBit) != 0;
    members.push_back(
        {e.path, static_cast<std::uint64_t>(e.size), executable ? 0755u : 0644u, false, {}});
  }
  return members;
}

}  // namespace

int runPackSkill(const ParsedArgs& a, Output& output) {
  const Command& self = kPackSkillCommand;
  Result<ArchiveRequest> archive = archiveRequest(a, "the Skill root");
  if (archive.error) return usageError(self, archive.error.message(), output);
  const std::string& root = archive.value.tree;
  const std::string& target = archive.value.target;
  Result<fs::FileStatus> rootStatus = fs::status(root, true);
  if (rootStatus.error) {
    return commandError(self, "cannot look at " + root + ": " + rootStatus.error.message(), output);
  }
  if (rootStatus.value.type != fs::FileType::kDirectory) {
    return commandError(self, root + " is not a directory; give the directory that holds SKILL.md",
                        output);
  }
  Result<SkillTree> tree = readSkillTree(root);
  if (tree.error) return commandError(self, tree.error.message(), output);

  std::vector<Problem> problems;
  addContentProblems(tree.value, problems);
  const SkillLauncher* reference = addLauncherProblems(root, tree.value, problems);
  addSkillRootProblems(root, reference, problems);
  if (reference != nullptr) noteMissingLaunchers(self, tree.value, reference->config, output);
  if (!problems.empty()) {
    for (const Problem& p : problems) {
      output.out += p.where + ": " + p.what + "\n  fix: " + p.fix + "\n";
    }
    commandMessage(self, root + ": " + problemCount(problems.size()) + "; nothing written", output);
    return kExitFindings;
  }

  std::vector<ArchiveMember> members = archiveMembers(tree.value);
  const std::size_t files = members.size();
  Result<std::uint64_t> written = writeArchive(target, root, std::move(members));
  if (written.error) return commandError(self, written.error.message(), output);
  const std::size_t launchers = tree.value.launchers.size();
  output.out += "wrote " + target + ": " + std::to_string(files) + " files (" +
                std::to_string(launchers) + (launchers == 1 ? " launcher" : " launchers") + "), " +
                std::to_string(written.value) + " bytes\n";
  return kExitFine;
}

}  // namespace sl::kit
