/*
 * Turns a finding of the readiness check into words for the Skill's author: where it is, what is
 * wrong, the rule and the fix. A constant table holds the general wording, one row per finding
 * kind, and is indexed by the kind's number; a compile-time check keeps rows and kinds aligned.
 * tell starts from that row and, when the finding's kind and cause allow it, adds a line, a column
 * or more exact causes. For some kinds it reads SKILL.md or the manifest again to get them, and if
 * that fails it falls back to the general wording. The only state shared here is the constant
 * table.
 */
#include "kit/lint_advice.h"

#include <cstddef>

#include "kit/english.h"
#include "kit/skill_root.h"
#include "platform/fs.h"
#include "skill_package/skill_package.h"
#include "support/json_decode.h"
#include "support/path_rules.h"
#include "support/text_position.h"
#include "validation/manifest.h"

namespace sl::kit {
namespace {

// The author's words for one finding kind, in the enumeration's order.
// "{limit}" in `what` and `rule` stands for `limit`, written by
// sizeInWords.
struct Advice {
  // Not used for the lookup, which goes by row number; it is here so that adviceInOrder can prove
  // that the row stands at its kind's number.
  FindingKind kind;
  // Written out by hand because it doesn't always follow the enumerator: kUnsafeEntry is told as
  // link_or_special_file, kExecutePermission as executable_permission.
  std::string_view name;  // for --json
  // Decides whether location puts the Skill root or the runtime directory before the finding's
  // path.
  Area area;
  // The general statement; tell replaces it for a SKILL.md fault that skillFileAdvice can describe
  // more exactly.
  std::string_view what;
  // Stays as written here even when tell replaces the statement and the fix with more exact ones.
  std::string_view rule;
  // Copied as it is, without withLimit, so a "{limit}" written here would be shown literally.
  std::string_view fix;
  // Must be set in a row whose text has the mark, or the author would be told a limit of zero.
  // Rows without the mark leave it at 0, and it is then never shown.
  std::size_t limit = 0;
};

// A row's position is its key: kLegacyContent has the value 2 and so must be the third row. A new
// kind needs its row at the same place as in the enumeration. The table is constexpr so that the
// check below can run over it while compiling.
constexpr Advice kAdvice[] = {
    {FindingKind::kNoSkillRoot, "no_skill_root", Area::kSkillRoot,
     "no SKILL.md found above the launcher",
     "the launcher finds its Skill root as the nearest directory above its own executable that "
     "holds a regular file SKILL.md",
     "ship the launcher inside the Skill package, below the directory that holds SKILL.md"},
    {FindingKind::kSkillIdentity, "skill_identity", Area::kSkillRoot,
     "SKILL.md does not name this skill and version",
     "SKILL.md must be a regular file (not a link) of at most {limit} whose front matter, between "
     "two \"---\" lines, holds exactly one name and one version equal to the configuration's "
     "skillId and skillVersion",
     "correct the name and version lines of the front matter (or the configuration), and keep "
     "each key once",
     kMaxSkillFileBytes},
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
     "runtime-package.json is larger than {limit}", "the manifest is at most {limit}",
     "list fewer files, or shorter paths", kMaxManifestBytes},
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

// Checks two things: that each row's kind equals its index, and that the number of rows reaches
// exactly to the last kind. Two swapped rows fail the first, a row missing at the end fails only
// the second.
constexpr bool adviceInOrder() {
  std::size_t i = 0;
  for (const Advice& a : kAdvice) {
    // The increment comes after the comparison, so the first row is compared with 0 and i ends as
    // the number of rows.
    if (static_cast<std::size_t>(a.kind) != i++) return false;
  }
  // The loop alone would accept a table cut short at the end. This relies on kAuditUnreadable
  // being the last enumerator: a kind appended after it has to be named here when its row is
  // added.
  return i == static_cast<std::size_t>(FindingKind::kAuditUnreadable) + 1;
}
// adviceFor indexes without a bounds check and relies on this; a table out of step stops the build
// instead of giving an author the advice for another finding.
static_assert(adviceInOrder(), "one row of advice per finding kind, in order");

// The reference points into the constant table, so it stays valid for the whole run.
const Advice& adviceFor(FindingKind kind) {
  return kAdvice[static_cast<std::size_t>(kind)];
}

// Replaces every mark in the text and returns a text without one unchanged. In
// "runtime-package.json is larger than {limit}" the mark is found at offset 36, its 7 characters
// give way to the size in words, and the search goes on behind them.
std::string withLimit(std::string_view text, std::size_t limit) {
  std::string out(text);
  constexpr std::string_view kMark = "{limit}";
  for (std::size_t at = out.find(kMark); at != std::string::npos; at = out.find(kMark, at)) {
    const std::string words = sizeInWords(limit);
    out.replace(at, kMark.size(), words);
    // Steps over the words just put in, so that they are never searched themselves and each round
    // moves forward.
    at += words.size();
  }
  return out;
}

// Builds the path shown to the author: "/srv/rt" and "bin/tool" give "/srv/rt/bin/tool", and a
// base given as "/srv/rt/" gives the same. On Windows the slashes of the finding's path become
// backslashes.
std::string location(const Advice& advice, const Finding& f, const std::string& skillRoot,
                     const std::string& runtimeDir) {
  const std::string& base = advice.area == Area::kSkillRoot ? skillRoot : runtimeDir;
  // A finding without a path is placed at the base directory itself.
  if (f.path.empty()) return base;
  // The platform's separator throughout (the path is not cleaned: a
  // listed path is shown as it was listed).
  std::string where = base;
  // Avoids a doubled separator after a base that ends in one. An empty base gets none either,
  // since a leading separator would turn a relative path into one from the file system's root.
  if (!where.empty() && !isPathSeparator(kNativeFlavor, where.back())) {
    where += pathSeparator(kNativeFlavor);
  }
  return where + fromSlash(kNativeFlavor, f.path);
}

}  // namespace

// Fills the answer from the table first, then refines it by kind and cause. A branch that finds
// something better returns at once; one that can't falls through to the last lines, which tell the
// cause in general words, so no cause is lost when a file can't be read again.
Told tell(const Finding& f, const std::string& skillRoot, const std::string& runtimeDir,
          const Config& config) {
  const Advice& a = adviceFor(f.kind);
  Told told;
  // Serves as more than display: the branches below open this same path to read SKILL.md or the
  // manifest again.
  told.where = location(a, f, skillRoot, runtimeDir);
  told.what = withLimit(a.what, a.limit);
  told.rule = withLimit(a.rule, a.limit);
  told.fix = std::string(a.fix);
  // Has to stand before the return for findings without a cause, because this case is one of them.
  if (f.kind == FindingKind::kSkillIdentity && !f.cause) {
    // SKILL.md reads well but names another skill or version: the line
    // that does.
    fs::ReadResult file = fs::readFileLimited(told.where, kMaxSkillFileBytes);
    // If the file can't be read now, the line keeps its default and the finding is still told.
    if (!file.openError && !file.readError) told.line = identityLine(file.bytes, config);
  }
  // Everything below explains the cause, so without one the table's words are the whole answer.
  if (!f.cause) return told;
  if (f.kind == FindingKind::kSkillIdentity) {
    SkillFileAdvice advice = skillFileAdvice(f.cause);
    // An empty statement means that skillFileAdvice has no words of its own for this cause, and
    // the general ending tells it. Otherwise its line, statement and fix take over, the rule stays
    // the table's, and no separate cause is listed.
    if (!advice.what.empty()) {
      told.line = advice.line;
      told.what = std::move(advice.what);
      told.fix = std::move(advice.fix);
      return told;
    }
  }
  // An error without a position can't be turned into a line and column, so it goes to the general
  // ending.
  if (f.kind == FindingKind::kManifestMalformed && f.cause.position() != kNoPosition) {
    // The line and column, from the file the stage read.
    fs::ReadResult file = fs::readFileLimited(told.where, kMaxManifestBytes);
    if (!file.openError && !file.readError) {
      // The cause carries only an offset into the text, so the bytes are needed again to count
      // lines and columns.
      const TextPosition p = positionIn(file.bytes, f.cause.position());
      told.line = p.line;
      told.column = p.column;
      told.causes.push_back(jsonEnglish(f.cause));
      return told;
    }
  }
  if (f.kind == FindingKind::kUnsafeManifestPath) {
    // The launcher stops at the first; the author wants every one.
    fs::ReadResult file = fs::readFileLimited(told.where, kMaxManifestBytes);
    RuntimePackage package;
    // decodeJson returns an error, so the negation means that it succeeded. The read checks come
    // first, so that only a file read in full is decoded.
    if (!file.openError && !file.readError && !decodeJson(file.bytes, package)) {
      for (const Error& e : manifestPathErrors(package)) told.causes.push_back(english(e));
      // The list can come out empty, for instance when the manifest was changed after the check;
      // the finding's own cause is then told instead.
      if (!told.causes.empty()) return told;
    }
  }
  // The common ending for every kind without a special branch, and for the special ones that found
  // nothing better.
  told.causes.push_back(english(f.cause));
  return told;
}

// The view points to a string literal in the table, so callers may keep it without copying.
std::string_view findingName(FindingKind kind) {
  return adviceFor(kind).name;
}

// Comes from the same row that location reads, so the area reported and the directory shown with a
// finding can't disagree.
Area findingArea(FindingKind kind) {
  return adviceFor(kind).area;
}

}  // namespace sl::kit
