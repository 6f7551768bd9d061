/*
 * Turns a Skill root into an archive, or into a list of reasons not to. runPackSkill reads the
 * arguments and the optional configuration, then skillArchiveProblems reviews the root and fills
 * the SkillReview that the later steps share. With no problems left, skillArchiveMembers builds
 * the member list from that review's tree and writeArchiveOf writes it, so the review has to come
 * first. A root that can't be examined is an error; what the author can mend is a problem, and the
 * two end with different exit paths.
 */
#include "kit/pack_skill.h"

#include <set>

#include "kit/archive.h"
#include "kit/english.h"
#include "kit/identity.h"
#include "kit/licence_texts.h"
#include "kit/placeholders.h"
#include "kit/progress.h"
#include "kit/report.h"
#include "kit/skill_review.h"
#include "kit/skill_root.h"
#include "platform/fs.h"
#include "skill_package/skill_package.h"
#include "support/path_rules.h"

namespace sl::kit {
namespace {

// The launcher's findings about the Skill root, as refusals: SKILL.md must
// name the skill and version the launchers carry, no reserved name may be
// in the root.
void addSkillRootProblems(const std::string& root, const SkillReview& review, bool configGiven,
                          std::vector<Problem>& problems) {
  const std::string skillFile = joinPath(kNativeFlavor, root, "SKILL.md");
  // Without a configuration there is no skill name or version to compare with, so the check
  // shrinks to whether the front matter can be read at all, and the findings are not looked at.
  if (!review.hasConfig) {
    // No usable launcher (said already): SKILL.md can only be read.
    if (readSkillIdentity(skillFile).error) {
      problems.push_back({skillFile, 0, 0, "SKILL.md is missing or has no usable front matter",
                          "'skill-launcher-kit lint " + root + "' says what is wrong"});
    }
    return;
  }
  const Config& config = review.config;
  // Built once and used in both forms of the fix below, so the author sees the exact lines the
  // front matter needs.
  const std::string wanted =
      "'name: " + config.skillId + "' and 'version: " + config.skillVersion + "'";
  for (const Finding& f : review.findings) {
    switch (f.kind) {
      case FindingKind::kSkillIdentity: {
        // A cause means reading SKILL.md itself failed. If there is advice for it, that replaces
        // the mismatch message, and the break leaves the switch, not the loop. A cause without
        // advice goes on to the general message below.
        if (f.cause) {
          SkillFileAdvice advice = skillFileAdvice(f.cause);
          if (!advice.what.empty()) {
            problems.push_back({skillFile, advice.line, 0, advice.what, advice.fix});
            break;
          }
        }
        fs::ReadResult text = fs::readFileLimited(skillFile, kMaxSkillFileBytes);
        const std::size_t line =
            text.openError || text.readError ? 0 : identityLine(text.bytes, config);
        // The found part is left out when the finding carries no value, so the message ends after
        // the expected one instead of showing an empty name.
        std::string what = "SKILL.md does not name the launchers' skill and version (expected " +
                           f.expected +
                           (f.found.empty() ? std::string(")") : ", found " + shown(f.found) + ")");
        // The launchers or SKILL.md may be the stale side: after a version
        // bump it is the launchers.
        std::string fix =
            configGiven
                ? "make its front matter hold " + wanted + ", as " + review.configSource + " says"
                : "if SKILL.md names the Skill's new version, write the launchers again from the "
                  "configuration of that version (" +
                      launchersCommand("CONFIG.json", root) +
                      "); otherwise make its front matter hold " + wanted;
        problems.push_back({skillFile, line, 0, std::move(what), std::move(fix)});
        break;
      }
      case FindingKind::kLegacyContent:
        // f.path is relative to the root, so it is joined to it for a place the author can open.
        problems.push_back(
            {joinPath(kNativeFlavor, root, f.path), 0, 0,
             "a name the launcher reserves for old runtime content is in the Skill root: agents "
             "would wipe the Skill and reinstall it" +
                 (f.found.empty() ? std::string() : " (" + shown(f.found) + ")"),
             "move it out of the Skill root (runtime files belong in the runtime archive) or "
             "rename it"});
        break;
      default:
        // Any other kind of finding still refuses the archive: a check that could not be completed
        // is not taken as passed.
        problems.push_back({joinPath(kNativeFlavor, root, f.path), 0, 0,
                            "the Skill root could not be checked", "make it readable"});
        break;
    }
  }
}

// A configured platform without a launcher leaves the Skill usable
// elsewhere: said, not refused.
void noteMissingLaunchers(const Command& self, const SkillTree& tree, const Config& config,
                          Output& output) {
  // Platforms are gathered in a set first, so several launchers for one platform count once and
  // each configured platform needs a single lookup.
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
    // These members carry their bytes in memory, unlike the files of the tree, which are listed by
    // path with empty content. The size is taken from the same text, so the two can't disagree.
    members.push_back({joinPath(PathFlavor::kPosix, kLauncherDirectory, name), text.size(), 0644u,
                       true, std::string(text)});
  }
  return members;
}

// Every regular file of the tree, launchers and files with an execute bit
// as executables, and the launchers' licence and notices in place of any
// file of the tree by their names.
std::vector<ArchiveMember> archiveMembers(const SkillTree& tree) {
  // Launchers are recognised by path, as the review found them, because their permissions alone
  // may not show that they are executable.
  std::set<std::string> launcherPaths;
  for (const SkillLauncher& l : tree.launchers) launcherPaths.insert(l.path);
  std::vector<ArchiveMember> members = licenceMembers();
  // Names already supplied by the kit. A file of the tree at launcher/LICENSE is skipped below,
  // which keeps the archive from holding two members of one name.
  std::set<std::string> made;
  for (const ArchiveMember& m : members) made.insert(m.name);
  for (const SkillEntry& e : tree.entries) {
    // Directories and other entries that are not regular files get no member of their own; a
    // directory shows only through the paths of the files in it.
    if (e.type != fs::FileType::kRegular || made.count(e.path) != 0) continue;
    // A launcher is executable even where the file system records no execute bits, as on Windows.
    // For other files any one execute bit is enough: permissions 0744 become 0755, and 0640
    // becomes 0644.
    const bool executable =
        launcherPaths.count(e.path) != 0 || (e.permissions & fs::kAnyExecuteBit) != 0;
    members.push_back(
        {e.path, static_cast<std::uint64_t>(e.size), executable ? 0755u : 0644u, false, {}});
  }
  return members;
}

}  // namespace

Result<std::vector<Problem>> skillArchiveProblems(const SkillArchiveRequest& request,
                                                  SkillReview& review) {
  const std::string& root = request.root;
  // The root is looked at before the review so that a missing path or a plain file gets a message
  // of its own.
  Result<fs::FileStatus> rootStatus = fs::status(root, true);
  if (rootStatus.error) {
    return {{}, Error::make("cannot look at " + root + ": " + rootStatus.error.message())};
  }
  if (rootStatus.value.type != fs::FileType::kDirectory) {
    return {{}, Error::make(root + " is not a directory; give the directory that holds SKILL.md")};
  }
  Result<SkillReview> reviewed =
      reviewSkill({root, request.config, request.configSource, /*fromLauncher=*/false});
  if (reviewed.error) return {{}, reviewed.error};
  review = std::move(reviewed.value);
  // A directory that can't be listed is an error, not a problem: its files are unknown, so neither
  // the checks nor the member list could be complete. The first one is enough to stop.
  if (!review.tree.unreadable.empty()) {
    const UnreadableDirectory& d = review.tree.unreadable.front();
    return {{}, Error::make("cannot list " + d.nativePath + ": " + d.why.message())};
  }
  // The problems are moved out of the review, so afterwards the returned list is the one to read,
  // not review.problems. Warnings join them because an archive is refused for what is otherwise
  // only a warning.
  std::vector<Problem> problems = std::move(review.problems);
  for (Problem& w : review.warnings) problems.push_back(std::move(w));
  review.warnings.clear();
  if (review.tree.launchers.empty()) {
    problems.push_back(
        {root, 0, 0, "no launcher is in the Skill",
         "write the launchers into it: " +
             launchersCommand(request.config != nullptr ? request.configSource : "CONFIG.json",
                              root)});
  }
  addSkillRootProblems(root, review, request.config != nullptr, problems);
  // Only two kinds of to-do refuse the archive, and the rest are passed over. Leftover init text
  // always does; a URL on a placeholder host does unless the request allows it. With
  // allowExampleHosts set, a launcher pointing at localhost passes here, while init text in
  // SKILL.md is still refused.
  for (Todo& t : review.todos) {
    if (t.kind == TodoKind::kInitText ||
        (t.kind == TodoKind::kPlaceholderUrl && !request.allowExampleHosts)) {
      if (t.kind == TodoKind::kPlaceholderUrl) {
        t.problem.fix += "; for a local test, --allow-example-hosts packs it as it is";
      }
      problems.push_back(std::move(t.problem));
    }
  }
  return {std::move(problems), {}};
}

void printProblems(const std::vector<Problem>& problems, Output& output) {
  for (const Problem& p : problems) output.out += problemText(p);
}

std::vector<ArchiveMember> skillArchiveMembers(const SkillReview& review) {
  return archiveMembers(review.tree);
}

int runPackSkill(const ParsedArgs& a, Output& output) {
  const Command& self = kPackSkillCommand;
  Result<ArchiveRequest> archive = archiveRequest(a, "the Skill root");
  if (archive.error) return usageError(self, archive.error.message(), output);
  const std::string& root = archive.value.tree;
  const std::string& target = archive.value.target;
  Result<Config> config;
  if (a.has("config")) {
    config = readConfigFile(a.value("config"));
    if (config.error) return commandError(self, config.error.message(), output);
  }
  // The request borrows the address of the local config, which has to outlive the review. A null
  // pointer, not an empty Config, is what says that --config was not given.
  const SkillArchiveRequest request{root, a.has("config") ? &config.value : nullptr,
                                    a.value("config"), a.has("allow-example-hosts")};
  SkillReview review;
  Result<std::vector<Problem>> problems = skillArchiveProblems(request, review);
  if (problems.error) return commandError(self, problems.error.message(), output);
  // Comes before the problems are looked at, so the note appears whether the archive is refused or
  // written. It needs a configuration to know which platforms are expected.
  if (review.hasConfig) noteMissingLaunchers(self, review.tree, review.config, output);
  if (!problems.value.empty()) {
    printProblems(problems.value, output);
    commandMessage(self, root + ": " + problemCount(problems.value.size()) + "; nothing written",
                   output);
    return kExitFindings;
  }

  std::vector<ArchiveMember> members = skillArchiveMembers(review);
  // Counted before the list is moved into writeArchiveOf. The number includes the two licence
  // texts: SKILL.md and two launchers are reported as 5 files (2 launchers).
  const std::size_t files = members.size();
  Result<std::uint64_t> written = writeArchiveOf(self, target, root, std::move(members), output);
  if (written.error) return commandError(self, written.error.message(), output);
  const std::size_t launchers = review.tree.launchers.size();
  output.out += "wrote " + target + ": " + counted(files, "file", "files") + " (" +
                counted(launchers, "launcher", "launchers") + "), " +
                counted(written.value, "byte", "bytes") + "\n";
  return kExitFine;
}

}  // namespace sl::kit
