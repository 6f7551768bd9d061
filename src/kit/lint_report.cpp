#include "kit/lint_report.h"

#include "kit/lint_advice.h"
#include "protocol/finding_answers.h"
#include "protocol/vocabulary.h"
#include "support/json_writer.h"

namespace sl::kit {

std::string lintText(const LintReport& r) {
  std::string out;
  const Findings& findings = r.findings;
  const std::string& runtimeDir = r.runtimeDir;
  for (const LintProblem& p : r.problems) {
    out += "error: " + p.what + "\n" + p.lines + "  fix: " + p.fix + "\n";
  }
  for (const Finding& f : findings) {
    const Told told = tell(f, r.skillRoot, runtimeDir);
    out += told.where + ": " + told.what + "\n";
    if (!f.expected.empty() || !f.found.empty()) {
      out += "  expected: " + f.expected +
             "\n  found:    " + (f.found.empty() ? std::string("(nothing)") : f.found) + "\n";
    }
    for (const std::string& cause : told.causes) out += "  cause: " + cause + "\n";
    out += "  rule: " + told.rule + "\n";
    out += "  fix: " + told.fix + "\n";
    out += "  launcher: " + std::string(statusName(answerStatusOf(f.kind)));
    if (const auto item = missingItemOf(f.kind)) {
      out += ", missing item " + std::string(missingKindName(*item));
    }
    if (f.stops) out += "; the launcher's check stops here";
    out += "\n";
    // The agent's words, for an author matching what an agent reports.
    out += "  launcher says: " + launcherText(f) + "\n";
  }
  for (const Warning& w : r.warnings) {
    out += "warning: " + w.where + ": " + w.what + "\n  fix: " + w.fix + "\n";
  }
  if (runtimeDir.empty() && r.problems.empty()) {
    out += "runtime: not checked (give --runtime-dir DIR to check a prepared runtime directory)\n";
  }
  const std::size_t count = findings.size() + r.problems.size();
  if (count > 0) {
    out += std::to_string(count) + (count == 1 ? " finding\n" : " findings\n");
  } else if (runtimeDir.empty()) {
    out += "ready: the Skill package is as the launcher wants it\n";
  } else {
    out += "ready: the launcher would answer ready\n";
  }
  if (!r.todos.empty()) {
    out += "left to do before publishing:\n";
    for (const Todo& t : r.todos) out += t.where + ": " + t.what + "\n  fix: " + t.fix + "\n";
    out += std::to_string(r.todos.size()) + (r.todos.size() == 1 ? " thing" : " things") +
           " left to do\n";
  }
  return out;
}

std::string lintJson(const LintReport& r) {
  const Findings& findings = r.findings;
  json::Writer w;
  w.beginObject();
  w.key("ready").boolean(findings.empty() && r.problems.empty());
  w.key("runtimeChecked").boolean(!r.runtimeDir.empty());
  w.key("problems").beginArray();
  for (const LintProblem& p : r.problems) {
    w.beginObject().key("what").string(p.what).key("fix").string(p.fix).endObject();
  }
  w.endArray();
  w.key("warnings").beginArray();
  for (const Warning& warning : r.warnings) {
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
    const Told told = tell(f, r.skillRoot, r.runtimeDir);
    w.beginObject();
    w.key("kind").string(findingName(f.kind));
    w.key("area").string(findingArea(f.kind) == Area::kSkillRoot ? "skill_root"
                                                                 : "runtime_directory");
    w.key("path").string(f.path);
    w.key("where").string(told.where);
    w.key("expected").string(f.expected);
    w.key("found").string(f.found);
    std::string causes;
    for (const std::string& cause : told.causes) causes += (causes.empty() ? "" : "; ") + cause;
    w.key("cause").string(causes);
    w.key("what").string(told.what);
    w.key("rule").string(told.rule);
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
  for (const Todo& t : r.todos) {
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
  std::string out = w.take();
  out += '\n';
  return out;
}

}  // namespace sl::kit
