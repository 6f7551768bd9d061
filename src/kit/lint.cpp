#include "kit/lint.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "image/image.h"
#include "kit/args.h"
#include "kit/english.h"
#include "kit/report.h"
#include "kit/skill_tree.h"
#include "kit/todo.h"
#include "launcher/answer.h"
#include "platform/fs.h"
#include "protocol/vocabulary.h"
#include "skill_package/skill_package.h"
#include "support/json_writer.h"
#include "support/path_rules.h"
#include "support/unicode.h"
#include "validation/manifest.h"
#include "validation/runtime_check.h"
#include "validation/undeclared.h"

namespace sl::kit {
namespace {

// Where a finding's path is relative to.
enum class Area { kSkillRoot, kRuntimeDirectory };

// The author's words for one finding kind, in the enumeration's order.
struct Advice {
  FindingKind kind;
  std::string_view name;  // for --json
  Area area;
  std::string_view what;
  std::string_view rule;
  std::string_view fix;
};

constexpr Advice kAdvice[] = {
    {FindingKind::kNoSkillRoot, "no_skill_root", Area::kSkillRoot,
     "no SKILL.md found above the launcher",
     "the launcher finds its Skill root as the nearest directory above its own executable that "
     "holds a regular file SKILL.md",
     "ship the launcher inside the Skill package, below the directory that holds SKILL.md"},
    {FindingKind::kSkillIdentity, "skill_identity", Area::kSkillRoot,
     "SKILL.md does not name this skill and version",
     "SKILL.md must be a regular file (not a link) of at most 2 MiB whose front matter, between "
     "two \"---\" lines, holds exactly one name and one version equal to the configuration's "
     "skillId and skillVersion",
     "correct the name and version lines of the front matter (or the configuration), and keep "
     "each key once"},
    {FindingKind::kLegacyContent, "legacy_content", Area::kSkillRoot,
     "a name reserved for old runtime content is in the Skill root",
     "bin, assets, scripts, config, internal, runtime, node_modules, licenses, "
     "runtime-config.json, runtime-package.json and runtime-manifest.json are where older, heavy "
     "packages kept their runtime; a Skill root holding any of them (of any type, and on a file "
     "system that ignores letter case in any case) is wiped and rebuilt by the agent",
     "move it out of the Skill root: runtime files belong in the runtime archive, other files "
     "under another name"},
    {FindingKind::kLegacyUnreadable, "legacy_unreadable", Area::kSkillRoot,
     "a reserved name in the Skill root could not be looked at",
     "the launcher must be able to tell whether each reserved name is present",
     "make the Skill root readable and searchable"},
    {FindingKind::kRuntimeDirectoryNotGiven, "runtime_directory_not_given", Area::kRuntimeDirectory,
     "no runtime directory given",
     "the launcher is ready only with a prepared runtime directory (--runtime-dir)",
     "give --runtime-dir with a directory where the runtime archive is unpacked"},
    {FindingKind::kRuntimeDirectoryMissing, "runtime_directory_missing", Area::kRuntimeDirectory,
     "the runtime directory does not exist", "the runtime directory must exist",
     "unpack the runtime archive into it"},
    {FindingKind::kRuntimeDirectoryUnreadable, "runtime_directory_unreadable",
     Area::kRuntimeDirectory, "the runtime directory could not be looked at",
     "the launcher must be able to query the runtime directory", "make it readable"},
    {FindingKind::kRuntimeDirectoryNotDirectory, "runtime_directory_not_directory",
     Area::kRuntimeDirectory, "the runtime directory is not a directory",
     "the runtime directory must be a real directory, not a file or a link to one",
     "give the directory itself"},
    {FindingKind::kUnsafeEntry, "link_or_special_file", Area::kRuntimeDirectory,
     "a link or special file is in the runtime directory",
     "every entry below the runtime directory must be a directory or a regular file: no "
     "symbolic links, FIFOs, sockets or devices, anywhere",
     "replace the link by the file itself, or remove the entry from the archive"},
    {FindingKind::kTreeUnreadable, "tree_unreadable", Area::kRuntimeDirectory,
     "the runtime directory could not be walked",
     "every directory below the runtime directory must be listable",
     "make every directory readable and searchable"},
    {FindingKind::kManifestMissing, "manifest_missing", Area::kRuntimeDirectory,
     "runtime-package.json is missing",
     "the runtime directory must hold the manifest runtime-package.json at its top",
     "generate the manifest with the runtime and put it into the archive's top directory"},
    {FindingKind::kManifestPathUnusable, "manifest_path_unusable", Area::kRuntimeDirectory,
     "runtime-package.json is not a regular file",
     "the manifest must be a regular file, reached without links",
     "replace it with a regular file"},
    {FindingKind::kManifestUnopenable, "manifest_unopenable", Area::kRuntimeDirectory,
     "runtime-package.json could not be opened", "the manifest must be readable",
     "make it readable"},
    {FindingKind::kManifestReadFailed, "manifest_read_failed", Area::kRuntimeDirectory,
     "runtime-package.json could not be read", "the manifest must be readable", "make it readable"},
    {FindingKind::kManifestTooLarge, "manifest_too_large", Area::kRuntimeDirectory,
     "runtime-package.json is larger than 2 MiB", "the manifest is at most 2 MiB (2,097,152 bytes)",
     "list fewer files, or shorter paths"},
    {FindingKind::kManifestMalformed, "manifest_malformed", Area::kRuntimeDirectory,
     "runtime-package.json is not a valid manifest",
     "the manifest is one JSON object with the manifest's keys only", "regenerate the manifest"},
    {FindingKind::kManifestNoProtocol, "manifest_no_protocol", Area::kRuntimeDirectory,
     "runtime-package.json has no valid protocol versions",
     "schemaVersion and launcherProtocolVersion must be positive integers", "set both to 1"},
    {FindingKind::kManifestNewerProtocol, "manifest_newer_protocol", Area::kRuntimeDirectory,
     "runtime-package.json asks for a protocol this launcher does not speak",
     "this launcher reads schemaVersion 1 and launcherProtocolVersion 1",
     "build the runtime for this launcher, or ship a newer launcher"},
    {FindingKind::kManifestSkillId, "manifest_skill_id", Area::kRuntimeDirectory,
     "the manifest's skillId is not the configuration's",
     "the manifest must be made for this skill", "rebuild the runtime for this skill"},
    {FindingKind::kManifestRuntimeVersion, "manifest_runtime_version", Area::kRuntimeDirectory,
     "the manifest's runtimeVersion is not the target version",
     "the runtime must be made for the version the launcher checks (its skillVersion)",
     "rebuild the runtime for this version"},
    {FindingKind::kManifestPlatform, "manifest_platform", Area::kRuntimeDirectory,
     "the manifest's platform is not the one checked",
     "the runtime must be made for the launcher's platform",
     "unpack the runtime archive of this platform"},
    {FindingKind::kManifestEntry, "manifest_entry", Area::kRuntimeDirectory,
     "the manifest's entry is not the configured entry",
     "the manifest's entry must equal the configuration's platforms.<key>.entry",
     "make the two agree"},
    {FindingKind::kUnsafeManifestPath, "unsafe_manifest_path", Area::kRuntimeDirectory,
     "the manifest names an unsafe or clashing path",
     "every listed path is relative, \"/\"-separated, without empty, \".\" or \"..\" segments "
     "or characters some platform refuses, and no two listed paths are equal once lower-cased "
     "(case conflicts)",
     "rename the file so that its path is safe and unique on every file system"},
    {FindingKind::kManifestInconsistent, "manifest_inconsistent", Area::kRuntimeDirectory,
     "the manifest's file list breaks a rule",
     "runtimeVersion must be a valid version, entry must be set, the list must not be empty, "
     "no listed path may be empty or runtime-package.json itself, no size negative, and the "
     "entry must be listed with \"executable\": true",
     "regenerate the manifest from the runtime's files"},
    {FindingKind::kRequiredFileMissing, "required_file_missing", Area::kRuntimeDirectory,
     "a listed file is missing", "every file the manifest lists must be present",
     "put the file into the archive, or remove it from the manifest"},
    {FindingKind::kRequiredPathUnusable, "required_path_unusable", Area::kRuntimeDirectory,
     "a listed file is reached through a link, below a file, or is not a regular file",
     "every listed file is a regular file whose parents are real directories, with no link on "
     "the way",
     "replace links by the real directories and files"},
    {FindingKind::kRequiredFileUnreadable, "required_file_unreadable", Area::kRuntimeDirectory,
     "a listed file could not be looked at", "every listed file must be queryable",
     "make its directory searchable"},
    {FindingKind::kFileSize, "file_size", Area::kRuntimeDirectory,
     "a listed file has another size than the manifest says",
     "each listed file's size in bytes must equal its \"bytes\" in the manifest",
     "regenerate the manifest from the files, or ship the files it was made from"},
    {FindingKind::kExecutePermission, "executable_permission", Area::kRuntimeDirectory,
     "an executable file has no execute bit",
     "a file listed with \"executable\": true needs an execute bit (except on Windows)",
     "set the execute bit in the archive (chmod +x before packing)"},
    {FindingKind::kUndeclaredFile, "undeclared_file", Area::kRuntimeDirectory,
     "a file the manifest does not list is in a managed directory",
     "bin, assets, config, scripts, internal, node_modules, licenses and the first directory of "
     "every nested listed path are managed: each file there must be listed, unless it is "
     "harmless metadata (no execute bit, not a runtime-like extension, and a name beginning "
     "with \".\" or ending in .log)",
     "list the file in the manifest, or leave it out of the archive"},
    {FindingKind::kAuditUnreadable, "audit_unreadable", Area::kRuntimeDirectory,
     "the runtime directory could not be walked for undeclared files",
     "every directory below the runtime directory must be listable",
     "make every directory readable and searchable"},
};

constexpr bool adviceInOrder() {
  std::size_t i = 0;
  for (const Advice& a : kAdvice) {
    if (static_cast<std::size_t>(a.kind) != i++) return false;
  }
  return i == static_cast<std::size_t>(FindingKind::kAuditUnreadable) + 1;
}
static_assert(adviceInOrder(), "one row of advice per finding kind, in order");

const Advice& adviceFor(FindingKind kind) {
  return kAdvice[static_cast<std::size_t>(kind)];
}

// A finding that is no stage's: the configuration or the platform. `lines`
// are the configuration's problems, one per line.
struct Problem {
  std::string what;
  std::string fix;
  std::string lines = {};
};

// What lint notices that the launcher does not refuse, but that breaks
// elsewhere: runtime content left in the Skill, names that only some file
// systems tell apart.
struct Warning {
  std::string where;
  std::string what;
  std::string fix;
};

// A finding as the author reads it. The stage's record and the advice row
// say what kind of finding it is; its cause, where it has one, says more
// precisely what is wrong and where (SKILL.md's line, the manifest's line
// and column).
struct Told {
  std::string where;
  std::string what;
  std::vector<std::string> causes;  // English; none when there is nothing to add
  std::string fix;
};

std::string location(const Advice& advice, const Finding& f, const std::string& skillRoot,
                     const std::string& runtimeDir) {
  const std::string& base = advice.area == Area::kSkillRoot ? skillRoot : runtimeDir;
  if (f.path.empty()) return base;
  std::string where = base;
  if (!where.empty() && where.back() != '/' && where.back() != '\\') where += '/';
  return where + f.path;
}

Told tell(const Finding& f, const std::string& skillRoot, const std::string& runtimeDir) {
  const Advice& a = adviceFor(f.kind);
  Told told{location(a, f, skillRoot, runtimeDir), std::string(a.what), {}, std::string(a.fix)};
  if (!f.cause) return told;
  if (f.kind == FindingKind::kSkillIdentity) {
    SkillFileAdvice advice = skillFileAdvice(f.cause);
    if (!advice.what.empty()) {
      if (advice.line > 0) {
        told.where += ':';
        told.where += std::to_string(advice.line);
      }
      told.what = std::move(advice.what);
      told.fix = std::move(advice.fix);
      return told;
    }
  }
  if (f.kind == FindingKind::kManifestMalformed && f.cause.position() != kNoPosition) {
    // The line and column, from the file the stage read.
    fs::ReadResult file = fs::readFileLimited(told.where, kMaxManifestBytes);
    if (!file.openError && !file.readError) {
      told.where = located(told.where, file.bytes, f.cause);
      told.causes.push_back(jsonEnglish(f.cause));
      return told;
    }
  }
  if (f.kind == FindingKind::kUnsafeManifestPath) {
    // The launcher stops at the first; the author wants every one.
    fs::ReadResult file = fs::readFileLimited(told.where, kMaxManifestBytes);
    RuntimePackage package;
    if (!file.openError && !file.readError && !decodeJson(file.bytes, package)) {
      for (const Error& e : manifestPathErrors(package)) told.causes.push_back(english(e));
      if (!told.causes.empty()) return told;
    }
  }
  told.causes.push_back(english(f.cause));
  return told;
}

// Runtime content below the Skill root that the launcher's check does not
// look for, but that a Skill must not ship: the launcher's default cache
// (left by a check run from inside the Skill) and unpacked runtime
// directories (a runtime-package.json below the top; the one at the top is
// legacy content, a finding).
void warnRuntimeContent(const std::string& skillRoot, std::vector<Warning>& warnings) {
  constexpr int kMaxDepth = 16;
  struct Pending {
    std::string native;
    std::string relative;
    int depth;
  };
  std::vector<Pending> stack{{skillRoot, "", 0}};
  while (!stack.empty()) {
    Pending dir = std::move(stack.back());
    stack.pop_back();
    Result<std::vector<fs::DirectoryEntry>> listing = fs::listDirectory(dir.native);
    if (listing.error) continue;
    for (const fs::DirectoryEntry& e : listing.value) {
      const std::string native = joinPath(kNativeFlavor, dir.native, e.name);
      const std::string relative = dir.relative.empty() ? e.name : dir.relative + "/" + e.name;
      if (dir.depth == 0 && e.name == ".skill-runtime") {
        warnings.push_back(
            {native,
             "runtime content in the Skill root: the launcher's default cache directory, made "
             "by a check or run started with the Skill as its workspace",
             "delete it before packing the Skill, and run checks from a workspace outside the "
             "Skill"});
        continue;
      }
      if (dir.depth > 0 && e.name == kRuntimeManifestName) {
        warnings.push_back(
            {native,
             "a runtime directory inside the Skill (" + relative +
                 "): the Skill package would ship the runtime it should download",
             "move the runtime directory out of the Skill root; it ships as the runtime archive"});
      }
      if (e.type == fs::FileType::kDirectory && dir.depth + 1 < kMaxDepth) {
        stack.push_back({native, relative, dir.depth + 1});
      }
    }
  }
}

// Listed paths whose names on disk differ from them only in letter case or
// Unicode normalization: found here, perhaps, and missing on a file system
// that tells them apart (or found on one that does not, and missing here).
void warnListedNames(const std::string& runtimeDir, std::vector<Warning>& warnings) {
  fs::ReadResult file = fs::readFileLimited(
      joinPath(kNativeFlavor, runtimeDir, kRuntimeManifestName), kMaxManifestBytes);
  RuntimePackage package;
  if (file.openError || file.readError || decodeJson(file.bytes, package)) return;
  std::map<std::string, std::vector<std::string>> listings;
  for (const RequiredFile& listed : package.requiredFiles) {
    std::string native = runtimeDir;
    std::string onDisk;
    bool differs = false;
    std::size_t start = 0;
    while (start <= listed.path.size()) {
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
      if (match.empty()) break;
      onDisk += onDisk.empty() ? match : "/" + match;
      native = joinPath(kNativeFlavor, native, match);
      if (slash == listed.path.size()) {
        if (differs) {
          warnings.push_back(
              {joinPath(kNativeFlavor, runtimeDir, fromSlash(kNativeFlavor, onDisk)),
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

void printText(const Findings& findings, const std::vector<Problem>& problems,
               const std::vector<Warning>& warnings, const std::vector<Todo>& todos,
               const std::string& skillRoot, const std::string& runtimeDir, Output& output) {
  for (const Problem& p : problems) {
    output.out += "error: " + p.what + "\n" + p.lines + "  fix: " + p.fix + "\n";
  }
  for (const Finding& f : findings) {
    const Advice& a = adviceFor(f.kind);
    const Told told = tell(f, skillRoot, runtimeDir);
    output.out += told.where + ": " + told.what + "\n";
    if (!f.expected.empty() || !f.found.empty()) {
      output.out += "  expected: " + f.expected +
                    "\n  found:    " + (f.found.empty() ? std::string("(nothing)") : f.found) +
                    "\n";
    }
    for (const std::string& cause : told.causes) output.out += "  cause: " + cause + "\n";
    output.out += "  rule: " + std::string(a.rule) + "\n";
    output.out += "  fix: " + told.fix + "\n";
    output.out += "  launcher: " + std::string(statusName(answerStatusOf(f.kind)));
    if (const auto item = missingItemOf(f.kind)) {
      output.out += ", missing item " + std::string(missingKindName(*item));
    }
    if (f.stops) output.out += "; the launcher's check stops here";
    output.out += "\n";
    // The agent's words, for an author matching what an agent reports.
    output.out += "  launcher says: " + launcherText(f) + "\n";
  }
  for (const Warning& w : warnings) {
    output.out += "warning: " + w.where + ": " + w.what + "\n  fix: " + w.fix + "\n";
  }
  if (runtimeDir.empty() && problems.empty()) {
    output.out +=
        "runtime: not checked (give --runtime-dir DIR to check a prepared runtime directory)\n";
  }
  const std::size_t count = findings.size() + problems.size();
  if (count > 0) {
    output.out += std::to_string(count) + (count == 1 ? " finding\n" : " findings\n");
  } else if (runtimeDir.empty()) {
    output.out += "ready: the Skill package is as the launcher wants it\n";
  } else {
    output.out += "ready: the launcher would answer ready\n";
  }
  if (!todos.empty()) {
    output.out += "left to do before publishing:\n";
    for (const Todo& t : todos) output.out += t.where + ": " + t.what + "\n  fix: " + t.fix + "\n";
    output.out +=
        std::to_string(todos.size()) + (todos.size() == 1 ? " thing" : " things") + " left to do\n";
  }
}

void printJson(const Findings& findings, const std::vector<Problem>& problems,
               const std::vector<Warning>& warnings, const std::vector<Todo>& todos,
               const std::string& skillRoot, const std::string& runtimeDir, Output& output) {
  json::Writer w;
  w.beginObject();
  w.key("ready").boolean(findings.empty() && problems.empty());
  w.key("runtimeChecked").boolean(!runtimeDir.empty());
  w.key("problems").beginArray();
  for (const Problem& p : problems) {
    w.beginObject().key("what").string(p.what).key("fix").string(p.fix).endObject();
  }
  w.endArray();
  w.key("warnings").beginArray();
  for (const Warning& warning : warnings) {
    w.beginObject()
        .key("where")
        .string(warning.where)
        .key("what")
        .string(warning.what)
        .key("fix")
        .string(warning.fix)
        .endObject();
  }
  w.endArray();
  w.key("findings").beginArray();
  for (const Finding& f : findings) {
    const Advice& a = adviceFor(f.kind);
    const Told told = tell(f, skillRoot, runtimeDir);
    w.beginObject();
    w.key("kind").string(a.name);
    w.key("area").string(a.area == Area::kSkillRoot ? "skill_root" : "runtime_directory");
    w.key("path").string(f.path);
    w.key("where").string(told.where);
    w.key("expected").string(f.expected);
    w.key("found").string(f.found);
    std::string causes;
    for (const std::string& cause : told.causes) causes += (causes.empty() ? "" : "; ") + cause;
    w.key("cause").string(causes);
    w.key("what").string(told.what);
    w.key("rule").string(a.rule);
    w.key("fix").string(told.fix);
    w.key("launcherSays").string(launcherText(f));
    w.key("stops").boolean(f.stops);
    w.key("status").string(statusName(answerStatusOf(f.kind)));
    w.key("missingItemKind");
    if (const auto item = missingItemOf(f.kind)) {
      w.string(missingKindName(*item));
    } else {
      w.null();
    }
    w.endObject();
  }
  w.endArray();
  w.key("todo").beginArray();
  for (const Todo& t : todos) {
    w.beginObject()
        .key("where")
        .string(t.where)
        .key("what")
        .string(t.what)
        .key("fix")
        .string(t.fix)
        .endObject();
  }
  w.endArray();
  w.endObject();
  output.out += w.take();
  output.out += '\n';
}

}  // namespace

int runLint(const ParsedArgs& a, Output& output) {
  const Command& self = kLintCommand;
  if (a.positionals.size() != 1) {
    return usageError(self, "expected one argument, the Skill root", output);
  }
  if (a.has("launcher") && a.has("config")) {
    return usageError(self, "give --launcher or --config, not both", output);
  }
  if (!a.has("config") && !a.has("launcher")) {
    return usageError(self, "give --launcher LAUNCHER or --config CONFIG.json", output);
  }
  const std::string skillRoot = a.positionals[0];
  // The configuration and the platform: from a launcher as it will ship
  // (its region holds both), or from a configuration file for the platform
  // given (the host's by default).
  const bool fromLauncher = a.has("launcher");
  const std::string source = fromLauncher ? a.value("launcher") : a.value("config");
  Result<std::string> bytes =
      readInput(source, fromLauncher ? kLauncherFileLimit : kConfigFileLimit);
  if (bytes.error) return commandError(self, bytes.error.message(), output);
  std::string platform(hostPlatformKey());
  ConfigReport report;
  if (fromLauncher) {
    Result<image::Launcher> launcher = image::readLauncher(bytes.value);
    if (launcher.error) {
      return commandError(self, source + ": " + launcher.error.message(), output);
    }
    platform = launcher.value.region.platform;
    report = checkConfigText(launcher.value.region.text);
  } else {
    report = checkConfigJson(bytes.value);
  }
  const Config& config = report.config;
  if (a.has("platform")) platform = a.value("platform");
  if (!supportedPlatform(platform)) {
    return usageError(self, "unknown platform '" + platform + "'", output);
  }

  const bool asJson = a.has("json");
  const std::string runtimeDir = a.value("runtime-dir");
  std::vector<Problem> problems;
  std::vector<Warning> warnings;
  Findings findings;

  // The launcher's own order: its configuration, its platform, the Skill
  // package, the runtime directory. A configuration it can't use ends the
  // lint, as it ends the check.
  if (!report.problems.empty()) {
    problems.push_back(
        {source + ": the configuration is not valid: " + problemCount(report.problems.size()),
         fromLauncher
             ? "stamp the launcher again with a configuration that 'skill-launcher-kit "
               "config check' calls valid"
             : "correct them ('skill-launcher-kit config check " + source + "' says the same)",
         problemLines(report.problems, fromLauncher ? "the configuration" : source)});
  } else if (config.platforms.find(platform) == config.platforms.end()) {
    problems.push_back({source + ": the configuration has no entry for the platform " + platform +
                            " (the launcher answers unsupported_platform)",
                        "add platforms." + platform + ".entry, or lint for a configured platform"});
  } else {
    findings = checkSkillRoot(skillRoot, config, config.skillVersion, FindingScope::kEvery);
    warnRuntimeContent(skillRoot, warnings);
    // Without a runtime directory the Skill package is checked alone: the
    // launcher would ask for one, which is no fault of the package.
    if (!runtimeDir.empty()) {
      const RuntimeTarget target{runtimeDir, config.skillId, config.skillVersion, platform,
                                 config.platforms.at(platform).entry};
      Findings runtime = checkRuntime(target, FindingScope::kEvery);
      for (Finding& f : runtime) findings.push_back(std::move(f));
      warnListedNames(runtimeDir, warnings);
    }
  }

  // The author's checklist beyond the launcher's rules: placeholders and
  // launchers missing from their place.
  std::vector<Todo> todos;
  if (report.problems.empty()) {
    todos = publishingTodos({skillRoot, &config, source, fromLauncher, runtimeDir, platform});
  }
  if (asJson) {
    printJson(findings, problems, warnings, todos, skillRoot, runtimeDir, output);
  } else {
    printText(findings, problems, warnings, todos, skillRoot, runtimeDir, output);
  }
  return findings.empty() && problems.empty() ? kExitFine : kExitFindings;
}

}  // namespace sl::kit
