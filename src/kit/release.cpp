/*
 * Builds a release in two phases: everything is checked first, and writing starts only when the
 * list of problems is empty. One list of uploads runs through both: runRelease puts the Skill
 * archives in front, checkRuntimes appends the runtime archives, nameUploads names them all, and
 * writeUploads packs them and empties their member lists. Naming has to come after the last
 * append, because a name is chosen against every other URL in the list. Problems are gathered so
 * that the author sees them together, while a failed read ends the run at once. Files are written
 * into a Staging directory, which becomes OUT by a rename at the very end.
 */
#include "kit/release.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "config/rules.h"
#include "kit/english.h"
#include "kit/identity.h"
#include "kit/pack.h"
#include "kit/pack_skill.h"
#include "kit/paths.h"
#include "kit/placeholders.h"
#include "kit/progress.h"
#include "kit/report.h"
#include "platform/file_read.h"
#include "platform/fs.h"
#include "platform/write/directories.h"
#include "platform/write/file_write.h"
#include "support/digest.h"
#include "support/path_rules.h"

namespace sl::kit {
namespace {

// One file to upload: where it comes from, the URL it must be served at and
// its path in OUT.
struct Upload {
  // The URL is the key to the rest: the name is derived from its path, and uploads.txt pairs the
  // two.
  std::string url;
  // Stays empty until nameUploads fills it; an upload still empty after that is reported as a
  // problem, so writeUploads sees only named ones.
  std::string name;  // "/"-separated, below OUT
  std::string tree;  // the Skill root or runtime directory it is packed from
  // Moved out when the archive is written, so an upload can be packed once; its name and URL stay
  // usable for the summary.
  std::vector<ArchiveMember> members;
};

// The segments of an https URL's path, without its query or fragment.
std::vector<std::string> pathSegments(std::string_view url) {
  // Works on the text alone and decodes no percent escapes. For HOST/a//b.zip?x=1 the query is cut
  // first, then everything up to the first slash, and "a//b.zip" gives the segments "a" and
  // "b.zip".
  const std::size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  // Cut before looking for a slash, since a query or fragment may hold slashes that are no part of
  // the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t slash = rest.find('/');
  std::vector<std::string> segments;
  if (slash == std::string_view::npos) return segments;
  rest.remove_prefix(slash + 1);
  while (!rest.empty()) {
    // find gives npos when no slash is left; min turns that into the length of the rest, so the
    // last segment is taken whole.
    const std::size_t end = std::min(rest.find('/'), rest.size());
    // An empty segment, from a doubled or a trailing slash, is dropped: it could not name a file
    // or directory.
    if (end > 0) segments.emplace_back(rest.substr(0, end));
    // Skips the segment and its slash; min keeps the count in range when the last segment has no
    // slash after it.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return segments;
}

// The last `depth` segments, "/"-joined; empty when there are fewer.
std::string suffix(const std::vector<std::string>& segments, std::size_t depth) {
  // The empty result also keeps the subtraction below from wrapping around. nameUploads relies on
  // it: a URL with too few segments can't match a candidate, which is never empty.
  if (depth > segments.size()) return {};
  std::string out;
  for (std::size_t i = segments.size() - depth; i < segments.size(); ++i) {
    out += (out.empty() ? "" : "/") + segments[i];
  }
  return out;
}

// Each upload's name: the last segment of its URL's path, or as many of
// the last segments as no other upload's URL ends in.
void nameUploads(std::vector<Upload>& uploads, std::vector<Problem>& problems,
                 const std::string& configFile) {
  // Split once for all uploads, with indexes matching those of uploads, because each candidate is
  // compared with every other URL.
  std::vector<std::vector<std::string>> segments;
  for (const Upload& u : uploads) segments.push_back(pathSegments(u.url));
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    // Tries the shortest name first and stops at the first unique one. With
    // linux-amd64/runtime.zip, darwin-arm64/runtime.zip and skill.zip, the first two share
    // "runtime.zip" at depth 1 and take two segments, while skill.zip keeps its single one.
    for (std::size_t depth = 1; depth <= segments[i].size() && uploads[i].name.empty(); ++depth) {
      const std::string candidate = suffix(segments[i], depth);
      bool shared = false;
      for (std::size_t j = 0; j < uploads.size(); ++j) {
        // Compares with the other URLs at the same depth, not with names already given, so the
        // result doesn't depend on the order of the uploads.
        if (j != i && suffix(segments[j], depth) == candidate) shared = true;
      }
      if (!shared) uploads[i].name = candidate;
    }
    // Uploads whose paths have the same segments share every suffix, so no depth tells them apart
    // and the name is still empty here.
    if (uploads[i].name.empty()) {
      problems.push_back({configFile, 0, 0, "two files would be served at " + shown(uploads[i].url),
                          "give every platform's runtime archive a URL of its own "
                          "(runtimeArchiveUrlTemplate with {platform})"});
    } else if (Error refusal = validateRelativePath(uploads[i].name)) {
      problems.push_back({configFile, 0, 0,
                          "the URL " + shown(uploads[i].url) + " ends in " +
                              shown(uploads[i].name) +
                              ", which can't name a file: " + pathRuleEnglish(refusal),
                          "give it a path of plain names"});
    }
  }
}

// The temporary directory beside OUT, removed unless it was renamed to OUT.
class Staging {
 public:
  // Takes over a directory that already exists; from here on each early return of the caller
  // removes it.
  explicit Staging(std::string path) : path_(std::move(path)) {}
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    // An empty path means that there is nothing left to remove. A destructor has no way to report
    // a failed removal, so the result is dropped.
    if (!path_.empty()) (void)fs::removeTree(path_);
  }
  const std::string& path() const { return path_; }
  // Names use "/" on every platform; they are turned into the native form only here, where a real
  // path is needed.
  std::string at(const std::string& name) const {
    return joinPath(kNativeFlavor, path_, fromSlash(kNativeFlavor, name));
  }
  // Renames it to `target`; from then on it is no longer removed.
  Error finish(const std::string& target) {
    // When the rename fails, path_ stays set and the destructor still removes the directory.
    if (Error e = fs::renameDirectory(path_, target)) return e;
    path_.clear();
    return {};
  }

 private:
  std::string path_;
};

// Reads in pieces of 65,536 bytes, so the memory used doesn't grow with the archive. With full
// reads, a file of 100,000 bytes takes one piece of 65,536, one of 34,464, and then a read of 0
// bytes that ends the loop.
Result<std::string> sha256File(const std::string& path) {
  Result<fs::InputFile> file = fs::InputFile::open(path);
  if (file.error) return {{}, file.error};
  Sha256 digest;
  std::string buffer(1 << 16, '\0');
  for (std::uint64_t at = 0;;) {
    Result<std::size_t> got = file.value.readAt(at, buffer.data(), buffer.size());
    if (got.error) return {{}, got.error};
    if (got.value == 0) break;
    // Only the bytes just read are hashed; after a short read the rest of the buffer still holds
    // older data.
    digest.update(std::string_view(buffer.data(), got.value));
    at += got.value;
  }
  return {hexDigest(digest.finish()), {}};
}

// The checks of the runtime directory of each configured platform.
void checkRuntimes(const Config& config, const std::string& runtimes,
                   const std::vector<std::string>& executables, std::vector<Upload>& uploads,
                   std::vector<Problem>& problems, Error& failure) {
  // A missing directory or a rejected file becomes a problem and the loop goes on to the next
  // platform; only a plan that can't be made sets failure and stops.
  for (const auto& [platform, entry] : config.platforms) {
    const std::string dir = joinPath(kNativeFlavor, runtimes, platform);
    Result<fs::FileStatus> st = fs::status(dir, false);
    if (!st.ok() || st.value.type != fs::FileType::kDirectory) {
      problems.push_back(
          {dir, 0, 0, "no runtime directory for " + platform + ", which the configuration lists",
           "put the runtime of " + platform + " into " + dir +
               ", or take the platform out of the configuration"});
      continue;
    }
    ManifestRequest request;
    // The identity comes from the configuration, not from the directory, so a runtime is checked
    // against what this release says it is.
    request.identity = {config.skillId, config.skillVersion, platform, entry.entry};
    request.runtimeVersion = config.skillVersion;
    request.executablePatterns = executables;
    Result<RuntimeArchivePlan> plan = planRuntimeArchive(dir, request);
    if (plan.error) {
      failure = plan.error;
      return;
    }
    for (const std::string& p : plan.value.problems) {
      problems.push_back({dir, 0, 0, p,
                          "correct it in the runtime directory ('skill-launcher-kit pack' "
                          "checks it alone)"});
    }
    Result<std::string> url =
        config.archiveUrl(config.runtimeArchiveUrlTemplate, config.skillVersion, platform);
    // Added even when the plan has problems, so that clashes between URLs show up in the same run.
    uploads.push_back({url.value, {}, dir, std::move(plan.value.members)});
  }
}

// Writes every upload, uploads.txt and SHA256SUMS into a directory beside
// `out` and renames it to `out` once whole; on any failure the directory is
// removed. Returns the archives' size.
Result<std::uint64_t> writeUploads(const std::string& out, const Config& config,
                                   std::vector<Upload>& uploads, LongWork& work) {
  // Made beside OUT so that the final rename stays within one parent directory and need not copy
  // anything.
  Result<std::string> staging = fs::makeDirectoryBeside(out);
  if (staging.error) return {0, Error::make("cannot make " + out + ": " + staging.error.message())};
  Staging stage(staging.value);
  std::string list =
      "# Each file of this directory and the URL it must be served at.\n"
      "# The install document is yours to write: " +
      config.installDocUrl + "\n";
  std::string sums;
  std::uint64_t total = 0;
  for (Upload& u : uploads) {
    const std::string target = stage.at(u.name);
    // Only a name that took more than one segment, such as linux-amd64/runtime.zip, needs a
    // directory made for it first.
    if (u.name.find('/') != std::string::npos) {
      if (Error e = fs::createDirectories(dirPath(kNativeFlavor, target))) {
        return {0, Error::make("cannot make " + out + ": " + e.message())};
      }
    }
    // Passing the work lets the archive writer count its progress and stop on an interrupt; that
    // error leaves through the return below like any other.
    Result<std::uint64_t> written = writeArchive(target, u.tree, std::move(u.members), &work);
    if (written.error) return {0, written.error};
    total += written.value;
    // The digest is taken from the file as it lies on disk, not from the data on its way there.
    Result<std::string> digest = sha256File(target);
    if (digest.error) return {0, digest.error};
    list += u.name + " " + u.url + "\n";
    // Digest, two spaces, name: the separator is part of the form that sha256sum reads.
    sums += digest.value + "  " + u.name + "\n";
  }
  if (Error e = fs::replaceFile(stage.at("uploads.txt"), list, 0644)) {
    return {0, Error::make("cannot write uploads.txt: " + e.message())};
  }
  if (Error e = fs::replaceFile(stage.at("SHA256SUMS"), sums, 0644)) {
    return {0, Error::make("cannot write SHA256SUMS: " + e.message())};
  }
  // Has to stay the last step: both lists must be in the directory before it appears under its
  // final name.
  if (Error e = stage.finish(out))
    return {0, Error::make("cannot make " + out + ": " + e.message())};
  return {total, {}};
}

}  // namespace

// Cheap checks of the command line come first, then the configuration, which the checks of Skill
// and runtimes need, and writing last.
int runRelease(const ParsedArgs& a, Output& output) {
  const Command& self = kReleaseCommand;
  if (!a.positionals.empty()) {
    return usageError(self, "release takes no arguments, only its options", output);
  }
  for (std::string_view option : {"config", "skill", "runtimes", "output"}) {
    if (!a.has(option)) {
      return usageError(
          self,
          std::string(option == "output" ? "-o OUT" : "--" + std::string(option)) + " is required",
          output);
    }
  }
  const std::string configFile = a.value("config");
  const std::string skill = a.value("skill");
  const std::string runtimes = a.value("runtimes");
  const std::string out = a.value("output");
  // The command reads both trees and packs files from them, so its own output must not land in
  // either.
  if (inside(out, skill) || inside(out, runtimes)) {
    return usageError(self, out + " would lie inside the Skill or the runtimes; make it outside",
                      output);
  }
  if (fs::status(out, false).ok()) {
    return commandError(self, out + " exists; give a new directory (or remove it first)", output);
  }
  Result<Config> config = readConfigFile(configFile);
  if (config.error) return commandError(self, config.error.message(), output);
  const bool allowExampleHosts = a.has("allow-example-hosts");

  // Everything lint --strict checks of the Skill, and pack-skill refuses.
  SkillReview review;
  Result<std::vector<Problem>> found =
      skillArchiveProblems({skill, &config.value, configFile, allowExampleHosts}, review);
  if (found.error) return commandError(self, found.error.message(), output);
  std::vector<Problem> problems = std::move(found.value);
  // Platforms that have a launcher in the Skill; a configured platform absent from this set is a
  // problem of its own.
  std::set<std::string> launched;
  for (const SkillLauncher& l : review.tree.launchers) launched.insert(l.platform);
  for (const auto& [platform, entry] : config.value.platforms) {
    if (launched.count(platform) != 0) continue;
    problems.push_back(
        {joinPath(kNativeFlavor, skill, fromSlash(kNativeFlavor, documentedLauncherPath(platform))),
         0, 0, "no launcher for " + platform + ", which the configuration lists",
         launchersCommand(configFile, skill)});
  }

  // Each launcher names the Skill archive with its own platform: a
  // template with {platform} serves the one archive at several URLs.
  std::vector<Upload> uploads;
  // A set, so that a template without {platform} yields one URL and one archive, however many
  // platforms there are. With {platform}, two platforms give two URLs and two copies.
  std::set<std::string> skillUrls;
  for (const auto& [platform, entry] : config.value.platforms) {
    skillUrls.insert(
        config.value
            .archiveUrl(config.value.skillArchiveUrlTemplate, config.value.skillVersion, platform)
            .value);
  }
  for (const std::string& url : skillUrls) {
    uploads.push_back({url, {}, skill, skillArchiveMembers(review)});
  }
  // Taken before the runtimes are appended: it marks where the Skill archives end, and the summary
  // subtracts it to count the runtime archives.
  const std::size_t skillArchives = uploads.size();
  Error failure;
  checkRuntimes(config.value, runtimes, a.values("executable"), uploads, problems, failure);
  if (failure) return commandError(self, failure.message(), output);
  nameUploads(uploads, problems, configFile);
  if (!problems.empty()) {
    printProblems(problems, output);
    commandMessage(self, problemCount(problems.size()) + "; nothing written", output);
    return kExitFindings;
  }

  LongWork work(self, "making " + out);
  // The Staging object lives inside this call, so its destructor has run before any message below
  // is printed.
  Result<std::uint64_t> total = writeUploads(out, config.value, uploads, work);
  // Comes before any other output, so that no message is printed onto the progress line.
  work.done();
  if (work.interrupted()) {
    work.endAsInterrupted(output, "nothing written (the temporary directory is removed)");
  }
  if (total.error) return commandError(self, total.error.message(), output);
  output.out +=
      "made " + out + ": " +
      (skillArchives == 1 ? std::string("the Skill archive")
                          : counted(skillArchives, "copy", "copies") + " of the Skill archive") +
      " and " + counted(uploads.size() - skillArchives, "runtime archive", "runtime archives") +
      ", " + counted(total.value, "byte", "bytes") + "; upload each file as " +
      joinPath(kNativeFlavor, out, "uploads.txt") + " says\n";
  for (const Upload& u : uploads) output.out += "  " + u.name + "  " + u.url + "\n";
  return kExitFine;
}

}  // namespace sl::kit
