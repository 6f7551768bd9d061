#include "kit/try.h"

#include <string>
#include <utility>
#include <vector>

#include "kit/english.h"
#include "kit/identity.h"
#include "kit/launcher_answer.h"
#include "kit/paths.h"
#include "kit/placeholders.h"
#include "kit/report.h"
#include "kit/skill_tree.h"
#include "kit/unpack.h"
#include "kit/zip_reader.h"
#include "platform/file_read.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/self.h"
#include "platform/stream.h"
#include "platform/write/capture.h"
#include "platform/write/directories.h"
#include "platform/write/file_write.h"
#include "platform/write/interrupt.h"
#include "support/path_rules.h"
#include "support/shell_words.h"
#include "validation/manifest.h"

namespace sl::kit {
namespace {

// A launcher answer is one line; anything near this is not one.
constexpr std::size_t kAnswerLimit = 4u << 20;
// check, then at most two more after repairs: a launcher that still asks for
// something after that will not be satisfied by asking again.
constexpr int kChecksAfterUnpack = 3;
// The shell the author pastes a printed command line into.
constexpr Shell kAuthorShell =
    kNativeFlavor == PathFlavor::kWindows ? Shell::kPowerShell : Shell::kPosix;

std::string commandLine(const std::vector<std::string>& words) {
  return shellCommand(kAuthorShell, words);
}

std::string word(std::string_view text) {
  return shellWord(kAuthorShell, text);
}

// The narration: standard error, each line written as it happens, so that it
// comes before whatever the business program prints and shows how far a
// long unpacking got. (A narration that can't be written is no reason to
// stop the rehearsal.)
class Narrator {
 public:
  void say(const std::string& line) {
    (void)Stream::standardError().writeAll("try: " + line + "\n");
  }
};

// The launcher's answer summed up: status, items, plan.
void describe(const LauncherAnswer& a, int exitCode, Narrator& n) {
  n.say("   the launcher answered " + a.status + " (exit " + std::to_string(exitCode) +
        "): " + std::string(statusInEnglish(a.status)));
  for (const AnswerItem& item : a.missingItems) {
    n.say("   missing: " + item.kind + (item.relativePath.empty() ? "" : " " + item.relativePath));
  }
  if (!a.actionTypes.empty()) {
    std::string plan;
    for (const std::string& t : a.actionTypes) plan += (plan.empty() ? "" : ", ") + t;
    n.say("   plan: " + plan);
  }
}

// The message of a failure answer, which is the launcher's own (Chinese)
// text: shown as such so it can be matched with what an agent sees.
void quote(const LauncherAnswer& a, Narrator& n) {
  if (!a.message.empty()) n.say("   launcher says: " + a.message);
}

// What try made, removed at the end unless kept: its temporary directory,
// and in a workspace of the author's the directories it made there.
class Made {
 public:
  explicit Made(bool keep) : keep_(keep) {}
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;
  // Only when removeAll() was never asked, and so there is no one to tell.
  ~Made() {
    if (!keep_) {
      for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) (void)fs::removeTree(it->first);
    }
  }

  bool keep() const { return keep_; }
  // `what` names the path in messages: "try's temporary directory".
  void add(std::string path, std::string what) {
    paths_.emplace_back(std::move(path), std::move(what));
  }

  // Removes each, the newest first (unless kept), and says what could not
  // be removed.
  void removeAll(Narrator& n) {
    if (!keep_) {
      for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) {
        if (Error e = fs::removeTree(it->first)) {
          n.say("cannot remove " + it->second + " " + it->first + ": " + e.message() +
                "; remove it yourself");
        }
      }
    }
    paths_.clear();
  }

 private:
  std::vector<std::pair<std::string, std::string>> paths_;
  bool keep_;
};

// An archive the author names, as try reads it.
struct Archive {
  std::string path;   // absolute, as the author named it
  bool copy = false;  // not a file that can be read at any place (a pipe): copied first
};

// What one rehearsal works with: absolute paths, so that the launcher,
// started in the workspace, finds them.
struct Rehearsal {
  std::string skillRoot;
  Archive skillArchive;  // empty path: the Skill root is given
  Archive runtime;
  std::string launcher;
  bool launcherGiven = false;
  std::string temporary;  // try's own directory
  std::string workspace;
  bool ownWorkspace = false;  // the author's (--workspace)
  bool allowExampleHosts = false;
  UnpackLimits limits;
  const interrupt::Watch* watch = nullptr;
  Made* made = nullptr;
};

// A failed step, told; the error is kept so that an interrupt is known as
// one.
struct Failure {
  std::string step;
  Error why;
};

struct Call {
  int exitCode = 0;
  LauncherAnswer answer;
};

Result<Call> check(const Rehearsal& r, const std::string& runtimeDir, Narrator& n,
                   const std::string& step) {
  process::Command command;
  command.program = r.launcher;
  command.arguments = {r.launcher, "check", "--workspace", r.workspace};
  if (!runtimeDir.empty()) {
    command.arguments.push_back("--runtime-dir");
    command.arguments.push_back(runtimeDir);
  }
  n.say(step + ". " + commandLine(command.arguments));
  command.workingDirectory = r.workspace;
  command.environment = self::environment();
  command.standardInput = Stream::absent();
  Result<process::Captured> ran = process::runCapturingOutput(std::move(command), kAnswerLimit);
  if (ran.error) return {{}, Error::wrap("cannot start " + r.launcher + ": ", ran.error)};
  Result<LauncherAnswer> answer = parseLauncherAnswer(ran.value.output);
  if (answer.error) {
    return {{},
            Error::make(r.launcher + " printed no answer on standard output (exit " +
                        std::to_string(ran.value.exitCode) + "): " + answer.error.message())};
  }
  describe(answer.value, ran.value.exitCode, n);
  return {{ran.value.exitCode, std::move(answer.value)}, {}};
}

// Opens an archive for reading: a pipe's bytes are first copied into
// `copyTo`, for a ZIP archive is read from its end.
Result<ZipReader> openArchive(const Rehearsal& r, const Archive& archive, const std::string& copyTo,
                              Narrator& n) {
  std::string path = archive.path;
  if (archive.copy) {
    n.say("   reading " + archive.path + " (not a file that can be read at any place) into " +
          copyTo);
    if (Error e = fs::createDirectories(dirPath(kNativeFlavor, copyTo))) return {{}, e};
    // An archive holds at most what it unpacks to, and its directory.
    const std::uint64_t limit = r.limits.cap + (std::uint64_t{1} << 30);
    Result<std::uint64_t> copied = fs::copyInput(archive.path, copyTo, limit, r.watch);
    if (copied.error) return {{}, copied.error};
    if (copied.value > limit) {
      return {{},
              Error::make(archive.path + " holds more than " + sizeInWords(limit) +
                          ", more than an archive that unpacks to at most " +
                          sizeInWords(r.limits.cap) + " can hold; " + r.limits.raiseCap)};
    }
    path = copyTo;
  }
  Result<fs::InputFile> file = fs::InputFile::openFollowingLinks(path);
  if (file.error) return {{}, file.error};
  return ZipReader::fromFile(std::move(file.value));
}

std::string summary(const UnpackSummary& s) {
  return withThousands(s.files) + (s.files == 1 ? " file, " : " files, ") +
         withThousands(s.executables) + " with execute bits, " + sizeInWords(s.bytes);
}

// 0. The Skill from its archive, into a new directory of try's own: the
// Skill root from here on.
Error installSkill(Rehearsal& r, Narrator& n) {
  const std::string root = joinPath(kNativeFlavor, r.temporary, "skill");
  n.say("0. unpack " + r.skillArchive.path + " into " + root + " (as an agent installs the Skill)");
  Result<ZipReader> zip = openArchive(
      r, r.skillArchive,
      joinPath(kNativeFlavor, r.temporary, fromSlash(kNativeFlavor, "download/skill.zip")), n);
  if (zip.error) return zip.error;
  Result<UnpackSummary> unpacked = unpackArchive(zip.value, root, r.limits, r.watch);
  if (unpacked.error) return unpacked.error;
  n.say("   " + summary(unpacked.value));
  r.skillRoot = root;
  if (!r.launcherGiven) {
    r.launcher = joinPath(kNativeFlavor, root,
                          fromSlash(kNativeFlavor, documentedLauncherPath(hostPlatformKey())));
    Result<fs::FileStatus> present = fs::status(r.launcher, false);
    if (present.error || present.value.type != fs::FileType::kRegular) {
      return Error::make("the Skill archive holds no launcher for this machine at " +
                         documentedLauncherPath(hostPlatformKey()) +
                         "; stamp it there before pack-skill, or give --launcher PATH");
    }
  }
  return {};
}

// The launcher's own configuration sends agents to hosts reserved for
// examples: refused as pack-skill refuses it, unless the author says this is
// a local test.
Error exampleHosts(const Rehearsal& r, Narrator& n) {
  Result<LauncherConfig> launcher = configFromLauncher(r.launcher);
  // A launcher without a configuration it accepts answers so at step 1.
  if (launcher.error) return {};
  const std::vector<PlaceholderUrl> urls = placeholderUrls(launcher.value.config);
  if (urls.empty()) return {};
  for (const PlaceholderUrl& p : urls) {
    n.say(std::string(r.allowExampleHosts ? "note: " : "   ") + "the launcher's " +
          placeholderLine(p));
  }
  if (r.allowExampleHosts) {
    n.say("note: going on all the same (--allow-example-hosts: a local test)");
    return {};
  }
  return Error::make(
      "an agent can download nothing from hosts reserved for examples; put your download "
      "server's address in the configuration and stamp the launchers again, or give "
      "--allow-example-hosts for a local test");
}

// 1. The first check: nothing is prepared, so the launcher must ask for the
// runtime, and for nothing else. Returns the plan's answer.
Result<LauncherAnswer> askForPlan(const Rehearsal& r, Narrator& n) {
  Result<Call> first = check(r, "", n, "1");
  if (first.error) return {{}, first.error};
  const LauncherAnswer& plan = first.value.answer;
  if (plan.status != "prepare_required" || plan.actionTypes.empty() ||
      plan.actionTypes.front() != "prepare_runtime_in_clean_directory") {
    quote(plan, n);
    return {{},
            Error::make(
                "expected prepare_required with the runtime preparation plan; " +
                commandLine({"skill-launcher-kit", "lint", r.skillRoot, "--launcher", r.launcher}) +
                " explains the findings")};
  }
  if (!plan.zipUrl.empty()) n.say("   an agent would download " + plan.zipUrl);
  if (plan.suggestedVersionRoot.empty()) {
    return {{}, Error::make("the plan names no suggestedVersionRoot")};
  }
  return {std::move(first.value.answer), {}};
}

// The first directory on the way from the workspace down to `path` that
// does not exist yet (the one try makes and so removes); empty when all do.
std::string firstMissing(const std::string& workspace, const std::string& path) {
  std::size_t at = workspace.size();
  while (at < path.size()) {
    std::size_t next = at + 1;
    while (next < path.size() && !isPathSeparator(kNativeFlavor, path[next])) ++next;
    const std::string prefix = path.substr(0, next);
    if (fs::status(prefix, false).error) return prefix;
    at = next;
  }
  return {};
}

// 2. Unpack, as the plan's first action asks: into a new, clean directory
// below suggestedVersionRoot. Returns that directory.
Result<std::string> unpackRuntime(const Rehearsal& r, const LauncherAnswer& plan, Narrator& n) {
  const std::string& root = plan.suggestedVersionRoot;
  const bool belowWorkspace = root.size() > r.workspace.size() && root.starts_with(r.workspace) &&
                              isPathSeparator(kNativeFlavor, root[r.workspace.size()]);
  if (r.ownWorkspace && belowWorkspace) {
    std::string top = firstMissing(r.workspace, root);
    if (!top.empty()) r.made->add(std::move(top), "the directory try made in the workspace");
  }
  if (Error e = fs::createDirectories(root)) return {{}, e};
  // The next name that is free: an earlier rehearsal kept with --keep in the
  // same workspace may have taken the first.
  std::string runtimeDir;
  for (int i = 1; runtimeDir.empty() || fs::status(runtimeDir, false).ok(); ++i) {
    runtimeDir = joinPath(kNativeFlavor, root, "try-" + std::to_string(i));
  }
  n.say("2. unpack " + r.runtime.path + " into " + runtimeDir +
        " (a new directory below suggestedVersionRoot)");
  Result<ZipReader> zip = openArchive(
      r, r.runtime,
      joinPath(kNativeFlavor, r.temporary, fromSlash(kNativeFlavor, "download/runtime.zip")), n);
  if (zip.error) return {{}, zip.error};
  Result<UnpackSummary> unpacked = unpackArchive(zip.value, runtimeDir, r.limits, r.watch);
  if (unpacked.error) return {{}, unpacked.error};
  if (r.ownWorkspace) r.made->add(runtimeDir, "the runtime directory");
  // What the kit refuses in the manifest beyond the launcher's rules.
  const fs::ReadResult text = fs::readFileLimited(
      joinPath(kNativeFlavor, runtimeDir, std::string(kRuntimeManifestName)), kMaxManifestBytes);
  if (!text.openError && !text.readError) {
    const std::vector<ConfigProblem> found = jsonTextProblems(text.bytes);
    if (!found.empty()) {
      return {{},
              Error::make(r.runtime.path + ": its " + std::string(kRuntimeManifestName) + " has " +
                          problemCount(found.size()) + "\n" +
                          problemLines(found, kRuntimeManifestName, "the manifest text"))};
    }
  }
  n.say("   " + summary(unpacked.value));
  return {std::move(runtimeDir), {}};
}

// What the unpacked runtime-package.json says against what the launcher
// expects, with the fix, when the launcher's answer says the runtime is
// made for another skill, version, platform or entry; empty otherwise (or
// when either can't be read, and the answer alone must do).
std::string identityAdvice(const Rehearsal& r, const std::string& runtimeDir,
                           const LauncherAnswer& answer) {
  const auto missing = [&answer](std::string_view kind) {
    for (const AnswerItem& item : answer.missingItems) {
      if (item.kind == kind) return true;
    }
    return false;
  };
  if (!missing("skill_id") && !missing("runtime_version") && !missing("platform") &&
      !missing("entry")) {
    return {};
  }
  const fs::ReadResult file = fs::readFileLimited(
      joinPath(kNativeFlavor, runtimeDir, std::string(kRuntimeManifestName)), kMaxManifestBytes);
  RuntimePackage package;
  if (file.openError || file.readError || decodeJson(file.bytes, package)) return {};
  Result<LauncherIdentity> id = identityFromLauncher(r.launcher);
  if (id.error) return {};
  const std::string archive = r.runtime.path;
  std::vector<std::string> said;
  if (missing("platform")) {
    said.push_back(
        archive + " is the runtime of " + package.platform + ", and the launcher " + r.launcher +
        " is built for " + id.value.platform + ", whose runtime alone it accepts: give try the " +
        id.value.platform + " runtime ZIP, packed with " +
        commandLine({"skill-launcher-kit", "pack", "RUNTIME_DIR", "-o",
                     "runtime-" + id.value.platform + ".zip", "--launcher", r.launcher}));
  }
  if (missing("skill_id")) {
    said.push_back(archive + " is a runtime of the skill " + package.skillId +
                   ", and the launcher is the skill " + id.value.skillId +
                   "'s: give try the runtime of " + id.value.skillId);
  }
  if (missing("runtime_version")) {
    said.push_back(archive + " holds runtime version " + package.runtimeVersion +
                   ", and the launcher accepts only " + id.value.skillVersion +
                   ", its skill version: pack the runtime again for that version (without "
                   "--runtime-version, or with --runtime-version " +
                   id.value.skillVersion + ")");
  }
  if (missing("entry")) {
    said.push_back(archive + " names the entry " + package.entry + ", and the launcher starts " +
                   id.value.entry + " on " + id.value.platform +
                   ": pack the runtime again with the launcher's configuration (--launcher " +
                   word(r.launcher) + ")");
  }
  std::string advice;
  for (const std::string& s : said) advice += (advice.empty() ? "" : "; ") + s;
  return advice;
}

// 3. Check again until ready; a permission plan alone is carried out.
// Returns the ready answer.
Result<LauncherAnswer> checkUntilReady(const Rehearsal& r, const std::string& runtimeDir,
                                       Narrator& n) {
  for (int round = 1;; ++round) {
    Result<Call> again = check(r, runtimeDir, n, "3");
    if (again.error) return {{}, again.error};
    const LauncherAnswer& answer = again.value.answer;
    if (answer.status == "ready") {
      if (answer.nextInvocation.empty()) {
        return {{}, Error::make("the ready answer has no nextInvocation")};
      }
      return {std::move(again.value.answer), {}};
    }
    bool permissionsOnly = answer.status == "prepare_required" && !answer.missingItems.empty();
    for (const AnswerItem& item : answer.missingItems) {
      permissionsOnly = permissionsOnly && item.kind == "executable_permission";
    }
    if (!permissionsOnly || round >= kChecksAfterUnpack) {
      quote(answer, n);
      const std::string advice = identityAdvice(r, runtimeDir, answer);
      if (!advice.empty()) return {{}, Error::make(advice)};
      const std::vector<std::string> lint = {
          "skill-launcher-kit", "lint",       r.skillRoot,
          "--launcher",         r.launcher,   "--runtime-dir",
          runtimeDir,           "--platform", std::string(hostPlatformKey())};
      return {{},
              Error::make("the runtime archive does not give a directory the launcher accepts; " +
                          commandLine(lint) +
                          " lists every finding (add --keep to keep the directory)")};
    }
    for (const AnswerItem& item : answer.missingItems) {
      const std::string file =
          joinPath(kNativeFlavor, runtimeDir, fromSlash(kNativeFlavor, item.relativePath));
      n.say("   setting the execute bits of " + file + " (the archive did not record them)");
      if (Error e = fs::setPermissions(file, 0755)) return {{}, e};
    }
  }
}

// 4. The real run: the business program gets this process's streams.
// Returns its exit code.
Result<int> runBusiness(const Rehearsal& r, const LauncherAnswer& ready,
                        const std::vector<std::string>& businessArgs, Narrator& n) {
  process::Command run;
  run.program = ready.nextInvocation.front();
  run.arguments = ready.nextInvocation;
  for (const std::string& arg : businessArgs) run.arguments.push_back(arg);
  run.workingDirectory = r.workspace;
  run.environment = self::environment();
  n.say("4. " + commandLine(run.arguments));
  Result<int> code = process::run(run);
  if (code.error) return code;
  n.say("   exit code " + std::to_string(code.value) +
        (code.value >= 20 && code.value <= 31
             ? " (if standard error holds a JSON line from skill-launcher, the launcher refused "
               "to start the program and this is its code)"
             : ""));
  return code;
}

// Steps 0 to 4; the business program's exit code once it ran, otherwise the
// step that failed and why.
Result<int> rehearse(Rehearsal& r, const std::vector<std::string>& businessArgs, Narrator& n,
                     Failure& failure) {
  const auto fail = [&failure](std::string step, Error why) {
    failure = Failure{std::move(step), std::move(why)};
    return Result<int>{1, failure.why};
  };
  const auto stopped = [&r]() { return r.watch->interrupted(); };
  if (!r.skillArchive.path.empty()) {
    if (Error e = installSkill(r, n)) return fail("0 (install the Skill)", e);
  }
  if (Error e = exampleHosts(r, n)) return fail("1 (check)", e);
  if (stopped()) return fail("1 (check)", r.watch->error());
  Result<LauncherAnswer> plan = askForPlan(r, n);
  if (plan.error) return fail("1 (check)", plan.error);
  if (stopped()) return fail("2 (unpack)", r.watch->error());
  Result<std::string> runtimeDir = unpackRuntime(r, plan.value, n);
  if (runtimeDir.error) return fail("2 (unpack)", runtimeDir.error);
  if (stopped()) return fail("3 (check again)", r.watch->error());
  Result<LauncherAnswer> ready = checkUntilReady(r, runtimeDir.value, n);
  if (ready.error) return fail("3 (check again)", ready.error);
  if (stopped()) return fail("4 (run)", r.watch->error());
  Result<int> code = runBusiness(r, ready.value, businessArgs, n);
  if (code.error) return fail("4 (run)", code.error);
  return code;
}

// An archive the author names: links followed; a directory, or nothing at
// all, can't be used. Returns the usage problem, or empty.
std::string classify(const std::string& option, const std::string& given, Archive& archive) {
  archive.path = absolutePath(given);
  Result<fs::FileStatus> st = fs::status(archive.path, true);
  if (st.error) return "--" + option + " " + given + ": " + english(st.error);
  if (st.value.type == fs::FileType::kDirectory) {
    return "--" + option + " " + given + " is a directory; give the " +
           (option == "runtime" ? "runtime ZIP 'skill-launcher-kit pack' makes of it"
                                : "Skill archive 'skill-launcher-kit pack-skill' makes of it");
  }
  archive.copy = st.value.type != fs::FileType::kRegular;
  return {};
}

}  // namespace

int runTry(const ParsedArgs& a, Output& output) {
  const Command& self = kTryCommand;
  Rehearsal r;
  std::vector<std::string> businessArgs;
  if (a.has("skill-archive")) {
    if (a.beforeSeparator > 0) {
      return usageError(self,
                        "give the Skill either as SKILL_ROOT or as --skill-archive SKILL.zip, not "
                        "both (the business arguments go after --)",
                        output);
    }
    if (std::string why = classify("skill-archive", a.value("skill-archive"), r.skillArchive);
        !why.empty()) {
      return commandError(self, why, output);
    }
    businessArgs = a.positionals;
  } else {
    if (a.positionals.empty()) {
      return usageError(self,
                        "expected the Skill root, or --skill-archive SKILL.zip (and the business "
                        "arguments after --)",
                        output);
    }
    r.skillRoot = absolutePath(a.positionals[0]);
    businessArgs.assign(a.positionals.begin() + 1, a.positionals.end());
  }
  if (!a.has("runtime")) return usageError(self, "--runtime RUNTIME.zip is required", output);
  if (std::string why = classify("runtime", a.value("runtime"), r.runtime); !why.empty()) {
    return commandError(self, why, output);
  }
  r.launcherGiven = a.has("launcher");
  if (r.launcherGiven) {
    r.launcher = absolutePath(a.value("launcher"));
  } else if (r.skillArchive.path.empty()) {
    r.launcher = joinPath(kNativeFlavor, r.skillRoot,
                          fromSlash(kNativeFlavor, documentedLauncherPath(hostPlatformKey())));
  }
  if (!r.launcher.empty()) {
    Result<fs::FileStatus> present = fs::status(r.launcher, true);
    if (present.error || present.value.type != fs::FileType::kRegular) {
      return usageError(self,
                        "no launcher at " + r.launcher +
                            "; stamp this platform's launcher there, or "
                            "give --launcher PATH",
                        output);
    }
  }
  if (a.has("workspace")) {
    r.workspace = absolutePath(a.value("workspace"));
    r.ownWorkspace = true;
    Result<fs::FileStatus> st = fs::status(r.workspace, true);
    if (st.error) return commandError(self, "--workspace " + english(st.error), output);
    if (st.value.type != fs::FileType::kDirectory) {
      return usageError(self, "--workspace " + r.workspace + " is not a directory", output);
    }
  }
  r.limits.names = fs::nameLimits();
  r.limits.raiseCap =
      "give try --max-unpacked-size with more than that if the archive is meant to be this large";
  if (a.has("max-unpacked-size")) {
    Result<std::uint64_t> cap = parseSize(a.value("max-unpacked-size"));
    if (cap.error) return usageError(self, "--max-unpacked-size: " + cap.error.message(), output);
    r.limits.cap = cap.value;
  }
  r.allowExampleHosts = a.has("allow-example-hosts");

  // From here on an interrupt is one more way for the rehearsal to fail:
  // what try made is removed, then try ends as interrupted.
  const interrupt::Watch watch;
  r.watch = &watch;
  Narrator n;
  Made made(a.has("keep"));
  r.made = &made;
  Result<std::string> temporary = fs::makeTemporaryDirectory("skill-launcher-try-");
  if (temporary.error) {
    // Not the author's command line: nothing could be tried.
    n.say("cannot make a temporary directory: " + temporary.error.message());
    return kExitFindings;
  }
  r.temporary = temporary.value;
  made.add(r.temporary, "try's temporary directory");
  n.say("temporary directory " + r.temporary + (made.keep() ? " (kept)" : " (removed at the end)"));
  if (!r.ownWorkspace) {
    r.workspace = joinPath(kNativeFlavor, r.temporary, "workspace");
    if (Error e = fs::createDirectories(r.workspace)) {
      n.say("cannot make a workspace: " + e.message());
      made.removeAll(n);
      return kExitFindings;
    }
  }
  n.say("workspace " + r.workspace +
        (r.ownWorkspace ? " (yours: try removes only what it makes in it)" : ""));

  Failure failure;
  Result<int> code = rehearse(r, businessArgs, n, failure);
  if (code.error && !code.error.is(ErrorKind::kInterrupted)) {
    n.say("step " + failure.step + " failed: " + code.error.message());
  }
  if (watch.interrupted()) {
    n.say(std::string(watch.what()) + ": stopping" +
          (made.keep() ? "" : ", and removing what try made"));
    made.removeAll(n);
    watch.endAsInterrupted();
  }
  // The outcome stays the rehearsal's (the business program's exit code
  // once it ran); what is left behind is said.
  made.removeAll(n);
  return code.error ? kExitFindings : code.value;
}

}  // namespace sl::kit
