#include "kit/skill_review.h"

#include <algorithm>
#include <optional>

#include "config/rules.h"
#include "kit/english.h"
#include "kit/placeholders.h"
#include "kit/skill_root.h"
#include "platform/fs.h"
#include "skill_package/skill_package.h"
#include "support/name_twins.h"
#include "support/path_rules.h"
#include "support/unicode.h"
#include "validation/manifest.h"

namespace sl::kit {
namespace {

constexpr std::string_view kRuntimeCache = ".skill-runtime";

// A path of the Skill root as the author reads it.
class Where {
 public:
  explicit Where(const std::string& root) : root_(root) {}
  // Tree paths are separated by "/"; they are turned into the host's form before being joined to
  // the root, so messages show a path the author can use on this system.
  std::string operator()(std::string_view relative) const {
    return joinPath(kNativeFlavor, root_, fromSlash(kNativeFlavor, relative));
  }

 private:
  // Held by reference, not copied: the string given to the constructor must outlive this object,
  // so don't pass a temporary.
  const std::string& root_;
};

// The differences as one clause: "skillVersion: 0.1.0 against 0.2.0;
// installDocUrl: ...".
std::string joined(const std::vector<std::string>& differences) {
  std::string text;
  for (const std::string& d : differences) text += (text.empty() ? "" : "; ") + d;
  return text;
}

// What must never travel in a Skill: links, special files, and names that
// the launchers' rules for runtime paths refuse (some platform can't hold
// them, or they escape the folder they are unpacked into).
void addMemberProblems(const std::string& root, const SkillTree& tree,
                       std::vector<Problem>& problems) {
  // Names that are one name where letter case and Unicode normalization are
  // ignored (macOS by default, Windows for case): one file overwrites the
  // other when the archive is unpacked there.
  TwinFinder twins;
  const Where where(root);
  for (const SkillEntry& e : tree.entries) {
    // This check stands apart from the chain below, so one entry can be reported both as a twin
    // and for its type or name. The finder remembers the paths added so far; the later of two
    // twins raises the problem and names the earlier one.
    if (std::optional<Twin> twin = twins.add(e.path)) {
      problems.push_back({where(twin->path), 0, 0,
                          "differs from " + where(twin->earlier) +
                              " only in letter case or Unicode normalization: on macOS and "
                              "Windows the two are one file",
                          "rename one of them"});
    }
    // The first matching branch wins. A link or special file has to go whatever its name is, so
    // its name is not judged, and invalid UTF-8 is caught before the path rules to give its own
    // explanation.
    if (e.type == fs::FileType::kSymlink) {
      problems.push_back({e.nativePath, 0, 0, "a link is in the Skill",
                          "replace the link by the file it points to, or remove it"});
    } else if (e.type == fs::FileType::kOther) {
      problems.push_back({e.nativePath, 0, 0,
                          "a special file (a pipe, socket or device) is in the Skill",
                          "remove it"});
    } else if (!unicode::isValidUtf8(e.path)) {
      problems.push_back({e.nativePath, 0, 0,
                          "the name is not valid UTF-8; the archive could not name it on every "
                          "system (Python's zipfile refuses such an archive)",
                          "rename it with UTF-8 characters"});
    } else if (Error refusal = validateRelativePath(e.path)) {
      problems.push_back({e.nativePath, 0, 0,
                          "the name can't travel in the Skill archive: " + pathRuleEnglish(refusal),
                          "rename it (the same rules hold for every path of a runtime)"});
    }
  }
}

// Runtime content inside the Skill: the launcher's default cache (left by a
// check run from inside the Skill) and unpacked runtime directories.
void addRuntimeContent(const std::string& root, const SkillTree& tree,
                       std::vector<Problem>& warnings) {
  for (const SkillEntry& e : tree.entries) {
    // The bare name is compared, so the cache is found at any depth the tree lists, but an
    // ordinary file of that name is not reported.
    if (e.name == kRuntimeCache && e.type == fs::FileType::kDirectory) {
      warnings.push_back(
          {e.nativePath, 0, 0,
           "runtime content in the Skill: the launcher's default cache directory, made by a "
           "check or run started with the Skill as its workspace",
           "delete it before packing the Skill, and run checks from a workspace outside the "
           "Skill"});
    } else if (e.name == kRuntimeManifestName && e.path != kRuntimeManifestName) {
      warnings.push_back({e.nativePath, 0, 0,
                          "a runtime directory inside the Skill (" + shown(e.path) +
                              "): the Skill package would ship the runtime it should download",
                          "move the runtime directory out of the Skill root; it ships as the "
                          "runtime archive"});
    }
  }
  for (const UnreadableDirectory& d : tree.unreadable) {
    warnings.push_back(
        {d.nativePath == root ? root : d.nativePath, 0, 0,
         "lint could not read this directory, so nothing below it was checked: " + d.why.message(),
         "make it readable and searchable"});
  }
}

// The launchers: each usable, in its own platform's folder, and carrying the
// configuration the Skill is published with.
void addLauncherProblems(const SkillReviewInputs& in, SkillReview& r) {
  const Where where(in.root);
  // The suggested command needs a JSON file. When the configuration was read from a launcher, or
  // none was given, the name CONFIG.json stands in for it.
  const std::string configFile =
      in.config != nullptr && !in.fromLauncher ? in.configSource : std::string("CONFIG.json");
  const std::string again = launchersCommand(configFile, in.root);
  // Points into r.tree.launchers, so that vector must not change while the loop runs; the loop
  // appends to r.problems only.
  const SkillLauncher* reference = nullptr;
  for (const SkillLauncher& l : r.tree.launchers) {
    if (l.invalid) {
      r.problems.push_back({where(l.path), 0, 0,
                            "the launcher's configuration is unusable (it answers "
                            "manifest_invalid)",
                            "write the launchers again from a configuration that "
                            "'skill-launcher-kit config check' accepts: " +
                                again});
      // An unusable launcher has no configuration to compare, so it neither goes through the
      // checks below nor becomes the reference.
      continue;
    }
    // launcher/<platform>/...: the directory names the platform the agent
    // will pick it for.
    const std::string prefix = std::string(kLauncherDirectory) + "/";
    if (l.path.starts_with(prefix)) {
      // For "launcher/linux-amd64/x" the prefix is 9 long and the next slash is at 20, so 11
      // characters are taken: "linux-amd64". Without a further slash, npos less 9 still exceeds
      // what is left, and substr takes the rest.
      const std::string folder =
          l.path.substr(prefix.size(), l.path.find('/', prefix.size()) - prefix.size());
      // A folder whose name is no supported platform makes no promise about its contents and is
      // passed over.
      if (supportedPlatform(folder) && folder != l.platform) {
        r.problems.push_back(
            {where(l.path), 0, 0,
             "the launcher is built for " + l.platform + " but lies in the " + folder + " folder",
             "remove it and write the launchers again: " + again});
      }
    }
    if (in.config != nullptr) {
      const std::vector<std::string> differences = configDifferences(l.config, *in.config);
      if (!differences.empty()) {
        r.problems.push_back({where(l.path), 0, 0,
                              "the launcher carries another configuration than " +
                                  shown(in.configSource) + " (" + joined(differences) + ")",
                              "write the launchers again: " + again});
      }
    } else if (reference == nullptr) {
      // Without a given configuration the first usable launcher sets the measure. Of launchers A,
      // B and C, B and C are compared with A and not with each other, so if A is the odd one, B
      // and C are the two reported.
      reference = &l;
    } else if (const std::vector<std::string> differences =
                   configDifferences(l.config, reference->config);
               !differences.empty()) {
      r.problems.push_back({where(l.path), 0, 0,
                            "the launcher's configuration differs from that of " +
                                where(reference->path) + " (" + joined(differences) + ")",
                            "write every launcher from the one configuration file: " + again});
    }
  }
  // A given configuration is used even when the Skill holds no launcher. With neither, hasConfig
  // stays false, and the steps that need a configuration are skipped.
  if (in.config != nullptr) {
    r.hasConfig = true;
    r.config = *in.config;
    r.configSource = in.configSource;
  } else if (reference != nullptr) {
    r.hasConfig = true;
    r.config = reference->config;
    r.configSource = where(reference->path);
  }
}

// What is left before publishing that no launcher checks: placeholder
// URLs, init's text in SKILL.md, launchers missing from their documented
// place (once the Skill uses it).
void addTodos(const SkillReviewInputs& in, SkillReview& r) {
  const Where where(in.root);
  if (r.hasConfig) {
    for (const PlaceholderUrl& p : placeholderUrls(r.config)) {
      r.todos.push_back(
          {TodoKind::kPlaceholderUrl,
           {r.configSource, 0, 0,
            (in.config != nullptr ? "" : "the launchers' ") + placeholderLine(p),
            in.config != nullptr && !in.fromLauncher
                ? "replace the host in " + in.configSource + ", then write the launchers again (" +
                      launchersCommand(in.configSource, in.root) + ")"
                : "replace the host in the configuration the launchers were written from, then "
                  "write them again (" +
                      launchersCommand("CONFIG.json", in.root) + ")"}});
    }
  }
  const std::string skillFile = where("SKILL.md");
  fs::ReadResult text = fs::readFileLimited(skillFile, kMaxSkillFileBytes);
  if (!text.openError && !text.readError) {
    if (const std::size_t line = placeholderMarkLine(text.bytes); line > 0) {
      r.todos.push_back({TodoKind::kInitText,
                         {skillFile, line, 0, "SKILL.md still holds the text init wrote",
                          "describe the Skill for the agent: its description line and what its "
                          "program does"}});
    }
  }
  // The rest goes through the configured platforms, so it needs a configuration.
  if (!r.hasConfig) return;
  const bool documented =
      std::any_of(r.tree.entries.begin(), r.tree.entries.end(), [](const SkillEntry& e) {
        return e.path == kLauncherDirectory && e.type == fs::FileType::kDirectory;
      });
  if (!documented) return;
  const std::string configFile =
      in.config != nullptr && !in.fromLauncher ? in.configSource : std::string("CONFIG.json");
  for (const auto& [platform, entry] : r.config.platforms) {
    const std::string path = documentedLauncherPath(platform);
    const bool present = std::any_of(
        r.tree.launchers.begin(), r.tree.launchers.end(),
        [&](const SkillLauncher& l) { return l.path == path && l.platform == platform; });
    if (present) continue;
    r.todos.push_back({TodoKind::kMissingLauncher,
                       {where(path), 0, 0, "no launcher for " + platform,
                        launchersCommand(configFile, in.root) + " --platform " + platform}});
  }
}

}  // namespace

// Builds text for messages and runs nothing. It ends with the root, so that addTodos can append
// "--platform KEY" for a single launcher.
std::string launchersCommand(const std::string& configFile, const std::string& root) {
  return "skill-launcher-kit launchers --config " + configFile + " --skill " + root;
}

Result<SkillReview> reviewSkill(const SkillReviewInputs& in) {
  Result<SkillReview> result;
  // An alias of the value inside the result: the helpers fill it in place, and returning the
  // result hands over everything they added.
  SkillReview& r = result.value;
  Result<SkillTree> tree = readSkillTree(in.root);
  if (tree.error) return {{}, tree.error};
  r.tree = std::move(tree.value);
  addMemberProblems(in.root, r.tree, r.problems);
  addRuntimeContent(in.root, r.tree, r.warnings);
  // Must stay ahead of the next two steps: it sets hasConfig and config, and if it ran later they
  // would find no configuration and silently report less.
  addLauncherProblems(in, r);
  if (r.hasConfig) r.findings = skillRootFindings(in.root, r.config);
  addTodos(in, r);
  return result;
}

}  // namespace sl::kit
