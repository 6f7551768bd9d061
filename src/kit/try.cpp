#include "kit/try.h"

#include <string>
#include <vector>

#include "kit/launcher_answer.h"
#include "kit/paths.h"
#include "kit/report.h"
#include "kit/runtime_unpack.h"
#include "kit/skill_tree.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/self.h"
#include "platform/stream.h"
#include "platform/write/capture.h"
#include "platform/write/directories.h"
#include "support/path_rules.h"
#include "validation/manifest.h"

namespace sl::kit {
namespace {

// A launcher answer is one line; anything near this is not one.
constexpr std::size_t kAnswerLimit = 4u << 20;
// check, then at most two more after repairs: a launcher that still asks for
// something after that will not be satisfied by asking again.
constexpr int kChecksAfterUnpack = 3;

// The narration: standard error, written as it happens, so that it comes
// before whatever the business program prints.
class Narrator {
 public:
  explicit Narrator(Output& output) : output_(output) {}
  void say(const std::string& line) { output_.err += "try: " + line + "\n"; }
  void flush() {
    if (!output_.err.empty()) (void)Stream::standardError().writeAll(output_.err);
    output_.err.clear();
  }

 private:
  Output& output_;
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

struct Call {
  int exitCode = 0;
  LauncherAnswer answer;
};

Result<Call> check(const std::string& launcher, const std::string& workspace,
                   const std::string& runtimeDir) {
  process::Command command;
  command.program = launcher;
  command.arguments = {launcher, "check", "--workspace", workspace};
  if (!runtimeDir.empty()) {
    command.arguments.push_back("--runtime-dir");
    command.arguments.push_back(runtimeDir);
  }
  command.workingDirectory = workspace;
  command.environment = self::environment();
  command.standardInput = Stream::absent();
  Result<process::Captured> ran = process::runCapturingOutput(std::move(command), kAnswerLimit);
  if (ran.error) return {{}, Error::wrap("cannot start " + launcher + ": ", ran.error)};
  Result<LauncherAnswer> answer = parseLauncherAnswer(ran.value.output);
  if (answer.error) {
    return {{},
            Error::make(launcher + " printed no answer on standard output (exit " +
                        std::to_string(ran.value.exitCode) + "): " + answer.error.message())};
  }
  return {{ran.value.exitCode, std::move(answer.value)}, {}};
}

// The rehearsal's temporary workspace, removed at the end unless asked to
// keep it.
class Workspace {
 public:
  Workspace(std::string path, bool keep) : path_(std::move(path)), keep_(keep) {}
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  // Only when remove() was never asked, and so there is no one to tell.
  ~Workspace() {
    if (!keep_) (void)fs::removeTree(path_);
  }
  const std::string& path() const { return path_; }

  // Removes it (unless kept); the error says why it is still there.
  Error remove() {
    if (keep_) return {};
    keep_ = true;  // asked once
    return fs::removeTree(path_);
  }

 private:
  std::string path_;
  bool keep_;
};

int failed(std::string_view step, const std::string& why, Narrator& n) {
  n.say("step " + std::string(step) + " failed: " + why);
  return kExitFindings;
}

// What one rehearsal works with: absolute paths, so that the launcher,
// started in the workspace, finds them.
struct Rehearsal {
  std::string skillRoot;
  std::string zipPath;
  std::string launcher;
  std::string workspace;
};

// 1. The first check: nothing is prepared, so the launcher must ask for the
// runtime, and for nothing else. Returns the plan's answer.
Result<LauncherAnswer> askForPlan(const Rehearsal& r, Narrator& n) {
  n.say("1. " + r.launcher + " check --workspace " + r.workspace);
  Result<Call> first = check(r.launcher, r.workspace, "");
  if (first.error) return {{}, first.error};
  describe(first.value.answer, first.value.exitCode, n);
  const LauncherAnswer& plan = first.value.answer;
  if (plan.status != "prepare_required" || plan.actionTypes.empty() ||
      plan.actionTypes.front() != "prepare_runtime_in_clean_directory") {
    quote(plan, n);
    return {{},
            Error::make("expected prepare_required with the runtime preparation plan; "
                        "'skill-launcher-kit lint " +
                        r.skillRoot + " --launcher " + r.launcher + "' explains the findings")};
  }
  if (!plan.zipUrl.empty()) n.say("   an agent would download " + plan.zipUrl);
  if (plan.suggestedVersionRoot.empty()) {
    return {{}, Error::make("the plan names no suggestedVersionRoot")};
  }
  return {std::move(first.value.answer), {}};
}

// 2. Unpack, as the plan's first action asks: into a new, clean directory.
Error unpack(const Rehearsal& r, const std::string& runtimeDir, Narrator& n) {
  n.say("2. unpack " + r.zipPath + " into " + runtimeDir);
  Result<UnpackSummary> unpacked = unpackRuntimeZip(r.zipPath, runtimeDir);
  if (unpacked.error) return unpacked.error;
  // What the kit refuses in the manifest beyond the launcher's rules.
  const std::string manifest = joinPath(kNativeFlavor, runtimeDir, kRuntimeManifestName);
  fs::ReadResult text = fs::readFileLimited(manifest, kMaxManifestBytes);
  if (!text.openError && !text.readError) {
    const std::vector<ConfigProblem> found = jsonTextProblems(text.bytes);
    if (!found.empty()) {
      return Error::make(r.zipPath + ": its " + std::string(kRuntimeManifestName) + " has " +
                         problemCount(found.size()) + "\n" +
                         problemLines(found, kRuntimeManifestName, "the manifest text"));
    }
  }
  n.say("   " + std::to_string(unpacked.value.files) + " files, " +
        std::to_string(unpacked.value.executables) + " with execute bits");
  return {};
}

// 3. Check again until ready; a permission plan alone is carried out.
// Returns the ready answer.
Result<LauncherAnswer> checkUntilReady(const Rehearsal& r, const std::string& runtimeDir,
                                       Narrator& n) {
  for (int round = 1;; ++round) {
    n.say("3. " + r.launcher + " check --workspace " + r.workspace + " --runtime-dir " +
          runtimeDir);
    Result<Call> again = check(r.launcher, r.workspace, runtimeDir);
    if (again.error) return {{}, again.error};
    describe(again.value.answer, again.value.exitCode, n);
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
      return {{},
              Error::make("the runtime archive does not give a directory the launcher accepts; "
                          "'skill-launcher-kit lint " +
                          r.skillRoot + " --launcher " + r.launcher + " --runtime-dir " +
                          runtimeDir + " --platform " + std::string(hostPlatformKey()) +
                          "' lists every finding (add --keep to keep the directory)")};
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
  std::string words;
  for (std::size_t i = 1; i < run.arguments.size(); ++i) words += " " + run.arguments[i];
  n.say("4. " + run.program + words);
  n.flush();
  Result<int> code = process::run(run);
  if (code.error) return code;
  n.say("   exit code " + std::to_string(code.value) +
        (code.value >= 20 && code.value <= 31
             ? " (if standard error holds a JSON line from skill-launcher, the launcher refused "
               "to start the program and this is its code)"
             : ""));
  return code;
}

// Steps 1 to 4 in the workspace; the business program's exit code once it
// ran, otherwise 1 with the failed step told.
int rehearse(const Rehearsal& r, const std::vector<std::string>& businessArgs, Narrator& n) {
  Result<LauncherAnswer> plan = askForPlan(r, n);
  if (plan.error) return failed("1 (check)", plan.error.message(), n);
  const std::string runtimeDir = plan.value.suggestedVersionRoot;
  if (Error e = unpack(r, runtimeDir, n)) return failed("2 (unpack)", e.message(), n);
  Result<LauncherAnswer> ready = checkUntilReady(r, runtimeDir, n);
  if (ready.error) return failed("3 (check again)", ready.error.message(), n);
  Result<int> code = runBusiness(r, ready.value, businessArgs, n);
  if (code.error) return failed("4 (run)", code.error.message(), n);
  return code.value;
}

}  // namespace

int runTry(const ParsedArgs& a, Output& output) {
  const Command& self = kTryCommand;
  if (a.positionals.empty()) {
    return usageError(self, "expected the Skill root (and the business arguments after --)",
                      output);
  }
  if (!a.has("runtime")) return usageError(self, "--runtime RUNTIME.zip is required", output);
  Rehearsal r;
  r.skillRoot = absolutePath(a.positionals[0]);
  const std::vector<std::string> businessArgs(a.positionals.begin() + 1, a.positionals.end());
  r.zipPath = absolutePath(a.value("runtime"));
  r.launcher = absolutePath(
      a.has("launcher")
          ? a.value("launcher")
          : joinPath(kNativeFlavor, r.skillRoot,
                     fromSlash(kNativeFlavor, documentedLauncherPath(hostPlatformKey()))));
  Result<fs::FileStatus> present = fs::status(r.launcher, true);
  if (present.error || present.value.type != fs::FileType::kRegular) {
    return usageError(self,
                      "no launcher at " + r.launcher +
                          "; stamp this platform's launcher there, or "
                          "give --launcher PATH",
                      output);
  }

  Narrator n(output);
  Result<std::string> made = fs::makeTemporaryDirectory("skill-launcher-try-");
  if (made.error) {
    // Not the author's command line: nothing could be tried.
    n.say("cannot make a workspace: " + made.error.message());
    return kExitFindings;
  }
  const bool keep = a.has("keep");
  Workspace workspace(made.value, keep);
  r.workspace = workspace.path();
  n.say("workspace " + r.workspace + (keep ? " (kept)" : " (removed at the end)"));
  const int code = rehearse(r, businessArgs, n);
  if (Error e = workspace.remove()) {
    // The outcome stays the rehearsal's (the business program's exit code
    // once it ran); what is left behind is said.
    n.say("cannot remove the workspace " + r.workspace + ": " + e.message() +
          "; remove it yourself");
  }
  return code;
}

}  // namespace sl::kit
