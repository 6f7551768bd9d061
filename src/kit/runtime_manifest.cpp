/*
 * Describes a runtime directory as the manifest the launcher expects, and compares an existing
 * manifest with that description. scanRuntimeTree walks the directory into a RuntimePackage plus a
 * list of problems; renderManifest writes such a package as JSON, and compareManifests sets the
 * text of a given manifest against one. Errors are kept for a directory that can't be read, while
 * things the author can correct are collected as sentences.
 */
#include "kit/runtime_manifest.h"

#include <map>
#include <optional>

#include "config/rules.h"
#include "kit/english.h"
#include "kit/glob.h"
#include "kit/report.h"
#include "platform/fs.h"
#include "platform/write/console.h"
#include "support/json_writer.h"
#include "support/name_twins.h"
#include "support/unicode.h"
#include "validation/walk.h"

namespace sl::kit {

namespace {

// An empty list matches nothing, so without patterns only the other signs of an executable count.
bool matchesAny(const std::vector<std::string>& patterns, std::string_view path) {
  for (const std::string& p : patterns) {
    if (globMatch(p, path)) return true;
  }
  return false;
}

}  // namespace

// Judges by the first bytes alone, and 8 of them are enough for each test here.
bool executableByContent(std::string_view head) {
  // The literal is split because E is a hexadecimal digit: in one piece, the escape would run on
  // into "ELF".
  if (head.starts_with("#!") || head.starts_with("\x7f"
                                                 "ELF"))
    return true;
  if (head.size() < 4) return false;
  // char may be signed; without the cast a byte such as 0xfe would be widened as a negative number
  // and spoil the value.
  const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  const std::uint32_t big = (std::uint32_t{byte(0)} << 24) | (std::uint32_t{byte(1)} << 16) |
                            (std::uint32_t{byte(2)} << 8) | byte(3);
  // Mach-O, 32 and 64 bits, either byte order.
  if (big == 0xfeedface || big == 0xfeedfacf || big == 0xcefaedfe || big == 0xcffaedfe) {
    return true;
  }
  // A fat Mach-O: CAFEBABE and a small count of architectures (a Java class
  // file begins with CAFEBABE too, followed by its version, 45 and up).
  if (big == 0xcafebabe && head.size() >= 8) {
    const std::uint32_t count = (std::uint32_t{byte(4)} << 24) | (std::uint32_t{byte(5)} << 16) |
                                (std::uint32_t{byte(6)} << 8) | byte(7);
    // A count of 2 is accepted. A class file of version 52 has 52 in these four bytes and is
    // turned away, as is a count of 0.
    return count > 0 && count < 20;
  }
  return false;
}

// Goes on after a problem so that one run lists them all. The package leaves out files that had
// one, so it is complete only while tree.problems is empty.
Result<RuntimeTree> scanRuntimeTree(const std::string& runtimeDir, const ManifestRequest& request) {
  Result<RuntimeTree> result;
  Result<fs::FileStatus> top = fs::status(runtimeDir, false);
  if (top.error) {
    return {{}, Error::make("cannot read the runtime directory: " + top.error.message())};
  }
  if (top.value.type != fs::FileType::kDirectory) {
    return {
        {},
        Error::make(runtimeDir + " is not a directory (the launcher refuses a file, or a link to a "
                                 "directory, as the runtime directory)")};
  }
  RuntimeTree& tree = result.value;
  RuntimePackage& package = tree.package;
  package.schemaVersion = 1;
  package.launcherProtocolVersion = 1;
  package.skillId = request.identity.skillId;
  package.runtimeVersion = request.runtimeVersion;
  package.platform = request.identity.platform;
  package.entry = request.identity.entry;

  // Taken from the platform the runtime is for, not the one the kit runs on; bitsOnDisk is about
  // the latter. The two together decide how executables are recognized.
  const bool windowsTarget = windowsPlatform(package.platform);
  const bool bitsOnDisk = console::filesHaveExecuteBits();
  // Names that are one on macOS and Windows: the launcher refuses listed
  // paths that differ only in letter case, and there a runtime unpacked
  // with both lacks one of them.
  TwinFinder twins;
  // Directories go through this too, though they are never listed, since two that differ only in
  // case would merge as well. Returns true when the name was reported, so that the caller can
  // leave the file out.
  auto twinProblem = [&](const std::string& rel) {
    const std::optional<Twin> twin = twins.add(rel);
    if (!twin) return false;
    tree.problems.push_back(shown(twin->path) + ": differs from " + shown(twin->earlier) +
                            " only in letter case or Unicode normalization; the two are one "
                            "name on macOS and Windows, where the runtime would lack one of "
                            "them (rename one)");
    return true;
  };
  bool entryListed = false;

  const Error walkError = walkTree(runtimeDir, [&](const WalkEntry& e) -> Error {
    // The walk also reports the top directory itself, which was checked above.
    if (e.relativePath == ".") return {};
    const std::string rel(e.relativePath);
    if (e.type == fs::FileType::kDirectory) {
      if (rel == kRuntimeManifestName) {
        tree.problems.push_back(rel +
                                ": a directory; the launcher reads its manifest from a "
                                "regular file of this name");
      }
      twinProblem(rel);
      return {};
    }
    if (e.type == fs::FileType::kSymlink) {
      tree.problems.push_back(shown(rel) +
                              ": a link; the launcher refuses links anywhere in the runtime "
                              "directory (copy the target in its place)");
      return {};
    }
    // Asked of the directory that holds it: no whole path, so no
    // path-length limit.
    Result<fs::FileStatus> st = e.status();
    if (st.error) return st.error;
    // The type is tested again on the fresh status, which may show a link or a special file that
    // the walk's own type didn't.
    if (st.value.type != fs::FileType::kRegular) {
      tree.problems.push_back(shown(rel) +
                              (st.value.type == fs::FileType::kSymlink
                                   ? ": a link; the launcher refuses links anywhere in the runtime "
                                     "directory (copy the target in its place)"
                                   : ": a special file (pipe, socket or device); the launcher "
                                     "accepts only directories and regular files"));
      return {};
    }
    // The manifest itself is never listed in itself.
    if (rel == kRuntimeManifestName) return {};
    // Comes before the path rules and the twin check, so that both get valid UTF-8.
    if (!unicode::isValidUtf8(rel)) {
      tree.problems.push_back(shown(rel) +
                              ": the name is not valid UTF-8, and a manifest can only name "
                              "UTF-8 paths");
      return {};
    }
    if (Error refusal = validateRelativePath(rel)) {
      tree.problems.push_back(shown(rel) +
                              ": the launcher refuses this path: " + pathRuleEnglish(refusal));
      return {};
    }
    if (twinProblem(rel)) return {};
    RequiredFile file;
    file.path = rel;
    file.bytes = st.value.size;
    // One sign is enough: being the entry, matching a pattern, or having any execute bit on disk.
    // The bits are ignored for a Windows runtime, which leaves only the first two.
    file.executable = rel == package.entry || matchesAny(request.executablePatterns, rel) ||
                      (!windowsTarget && (st.value.permissions & fs::kAnyExecuteBit) != 0);
    if (!file.executable && !windowsTarget && !bitsOnDisk) {
      // No execute bits to go by: the file's first bytes tell.
      fs::ReadResult head = e.parent->readFileLimited(*e.name, e.nativePath, 8);
      if (Error err = head.openError ? head.openError : head.readError) return err;
      file.executable = executableByContent(head.bytes);
    }
    // Reached only by a regular file that passed each check above, so an entry that is a link or a
    // directory still counts as missing below.
    if (rel == package.entry) entryListed = true;
    package.requiredFiles.push_back(std::move(file));
    return {};
  });
  if (walkError) {
    return {{}, Error::make("cannot read the runtime directory: " + walkError.message())};
  }
  if (!entryListed) {
    tree.problems.push_back(shown(package.entry) + ": the entry for " + package.platform +
                            " is not a regular file in the runtime directory");
  }
  // Only a tree without problems is checked, because otherwise the list lacks the files already
  // reported.
  if (tree.problems.empty()) {
    // The launcher's own consistency rules, as the last word.
    if (Error e = validatePackageFiles(package)) {
      tree.problems.push_back("the launcher would refuse this manifest: " + english(e));
    }
  }
  return result;
}

// Writes keys in a fixed order and files in the order of requiredFiles, one per line, so equal
// packages give equal text.
std::string renderManifest(const RuntimePackage& package) {
  std::string out = "{\n";
  auto field = [&out](std::string_view key, std::string_view value) {
    out += "  ";
    json::appendQuoted(out, key);
    out += ": ";
    json::appendQuoted(out, value);
    // Every field ends in a comma, which is valid only because requiredFiles always follows as the
    // last key.
    out += ",\n";
  };
  out += "  \"schemaVersion\": " + std::to_string(package.schemaVersion) + ",\n";
  out +=
      "  \"launcherProtocolVersion\": " + std::to_string(package.launcherProtocolVersion) + ",\n";
  field("skillId", package.skillId);
  field("runtimeVersion", package.runtimeVersion);
  field("platform", package.platform);
  field("entry", package.entry);
  out += "  \"requiredFiles\": [";
  for (std::size_t i = 0; i < package.requiredFiles.size(); ++i) {
    const RequiredFile& f = package.requiredFiles[i];
    // The separator goes before each item, so the last one needs no special case; the first gets
    // only the line break.
    out += i == 0 ? "\n    {\"path\": " : ",\n    {\"path\": ";
    json::appendQuoted(out, f.path);
    out += ", \"bytes\": " + std::to_string(f.bytes);
    out += f.executable ? ", \"executable\": true}" : ", \"executable\": false}";
  }
  // With no files the bracket closes on the same line, giving [].
  out += package.requiredFiles.empty() ? "]\n" : "\n  ]\n";
  out += "}\n";
  return out;
}

std::string manifestTooLarge(std::size_t size) {
  return std::string(kRuntimeManifestName) + " is " + std::to_string(size) +
         " bytes; the launcher reads at most " + sizeInWords(kMaxManifestBytes);
}

// An empty result means that no difference was found. Text that is too large, not UTF-8 or not
// decodable ends the comparison early, since there is nothing to compare field by field; from then
// on differences add up.
std::vector<std::string> compareManifests(std::string_view found, const RuntimePackage& made) {
  std::vector<std::string> differences;
  const std::string name(kRuntimeManifestName);
  // Tested before any parsing, as the launcher would not read such a file either.
  if (found.size() > kMaxManifestBytes) {
    differences.push_back(manifestTooLarge(found.size()));
    return differences;
  }
  // What the kit refuses in any JSON text: another encoding (then nothing
  // more can be read), a repeated key.
  for (const ConfigProblem& p : jsonTextProblems(found)) {
    differences.push_back(problemLine(p, name, "the manifest text"));
  }
  if (unicode::encodingOf(found) != unicode::Encoding::kUtf8) return differences;
  RuntimePackage given;
  if (Error e = decodeJson(found, given)) {
    differences.push_back(located(name, found, e) + ": not a valid manifest: " + jsonEnglish(e));
    return differences;
  }
  if (given.schemaVersion != 1 || given.launcherProtocolVersion != 1) {
    differences.push_back(name + ": schemaVersion and launcherProtocolVersion must both be 1");
  }
  if (Error e = validatePackageFiles(given)) {
    differences.push_back(name + ": the launcher refuses it: " + english(e));
  }
  // Both values are quoted as JSON, so that an empty value or a control character stays visible in
  // the message.
  auto compare = [&](std::string_view key, const std::string& theirs, const std::string& ours) {
    if (theirs == ours) return;
    std::string line = name + " says " + std::string(key) + " ";
    json::appendQuoted(line, theirs);
    line += ", but the launcher expects ";
    json::appendQuoted(line, ours);
    differences.push_back(std::move(line));
  };
  compare("skillId", given.skillId, made.skillId);
  compare("runtimeVersion", given.runtimeVersion, made.runtimeVersion);
  compare("platform", given.platform, made.platform);
  compare("entry", given.entry, made.entry);

  // The keys are views into the paths of given, and the values point at its files, so
  // given.requiredFiles must not change while this map is in use.
  std::map<std::string_view, const RequiredFile*> listed;
  // emplace keeps the first entry when a path is listed twice.
  for (const RequiredFile& f : given.requiredFiles) listed.emplace(f.path, &f);
  for (const RequiredFile& f : made.requiredFiles) {
    auto it = listed.find(f.path);
    if (it == listed.end()) {
      differences.push_back(shown(f.path) + ": in the runtime directory but not listed in " + name);
      continue;
    }
    const RequiredFile& g = *it->second;
    if (g.bytes != f.bytes) {
      differences.push_back(shown(f.path) + ": " + name + " says " + std::to_string(g.bytes) +
                            " bytes, the file has " + std::to_string(f.bytes));
    }
    if (g.executable != f.executable) {
      differences.push_back(shown(f.path) + ": " + name + " says executable " +
                            (g.executable ? "true" : "false") + ", the tree gives " +
                            (f.executable ? "true" : "false"));
    }
    // Each file that is matched leaves the map, so what remains is listed without being in the
    // directory. With a and b listed and a and c on disk, c is reported above and b below.
    listed.erase(it);
  }
  for (const auto& [path, file] : listed) {
    differences.push_back(shown(path) + ": listed in " + name +
                          " but not a file in the runtime directory");
  }
  return differences;
}

}  // namespace sl::kit
