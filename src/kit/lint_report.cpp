/*
 * Turns one finished LintReport into text, a JSON object or GitHub workflow commands, without
 * changing it. The three renderers walk the same lists; for each finding they ask tell() for the
 * author's wording and place, and launcherText() and launcherLine() for what the launcher would
 * answer. Problems, warnings and to-do items already carry their own wording and are printed from
 * their fields. Text and GitHub output end with the verdict lines of readyLine() and strictLine(),
 * while JSON gives the verdict as booleans, with lintPasses() deciding "passed".
 */
#include "kit/lint_report.h"

#include "kit/english.h"
#include "kit/lint_advice.h"
#include "protocol/finding_answers.h"
#include "protocol/vocabulary.h"
#include "support/json_writer.h"

namespace sl::kit {
namespace {

// What the lint found, as the launcher sees it.
std::string readyLine(const LintReport& r) {
  // Warnings and to-do items stay out of this count: two findings, one problem and five warnings
  // count as 3. strictLine() reports the rest.
  const std::size_t count = r.findings.size() + r.problems.size();
  if (count > 0) return counted(count, "finding", "findings") + "\n";
  // Without a runtime directory only the Skill package was looked at, so the line must not promise
  // that the launcher would answer ready.
  if (r.runtimeDir.empty()) return "ready: the Skill package is as the launcher wants it\n";
  return "ready: the launcher would answer ready\n";
}

// What fails a strict lint besides: empty when nothing does.
std::string strictLine(const LintReport& r) {
  // Empty also when the run isn't strict, so callers can append the result unconditionally. With
  // --strict, one warning or one to-do item is enough for the line, and both counts are then
  // given, even a zero.
  if (!r.strict || (r.warnings.empty() && r.todos.empty())) return {};
  return "not ready to publish (--strict): " + counted(r.warnings.size(), "warning", "warnings") +
         " and " + counted(r.todos.size(), "thing", "things") + " left to do\n";
}

std::string launcherLine(const Finding& f) {
  std::string line(statusName(answerStatusOf(f.kind)));
  // Not every kind has a missing item; without one the line is the status name alone.
  if (const auto item = missingItemOf(f.kind)) {
    line += ", missing item " + std::string(missingKindName(*item));
  }
  return line;
}

// The place and its parts, the same keys for every kind of entry.
void writePlace(json::Writer& w, const std::string& file, std::size_t line, std::size_t column) {
  std::string where = file;
  if (line > 0) where += ":" + std::to_string(line);
  if (line > 0 && column > 0) where += ":" + std::to_string(column);
  w.key("where").string(where);
  w.key("file").string(file);
  // The numbers are written even when they are 0, so a script finds the same keys in every entry
  // and must take 0 as "no position".
  w.key("line").integer(static_cast<std::int64_t>(line));
  w.key("column").integer(static_cast<std::int64_t>(column));
}

void writeProblems(json::Writer& w, std::string_view key, const std::vector<Problem>& list) {
  w.key(key).beginArray();
  for (const Problem& p : list) {
    w.beginObject();
    writePlace(w, p.file, p.line, p.column);
    w.key("what").string(p.what).key("fix").string(p.fix);
    w.endObject();
  }
  w.endArray();
}

// A workflow command's message and properties, escaped as GitHub Actions
// reads them.
std::string githubEscaped(std::string_view text, bool property) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // The percent sign introduces the escapes, so it has to be escaped itself: a literal "%0A"
      // in a message would otherwise turn into a line break. One pass over the input keeps added
      // escapes from being escaped again: "50%" and a newline become "50%25%0A".
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      // Colon and comma separate the properties of a command, so they are escaped there only; in
      // the message they are ordinary characters and stay readable.
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string githubLine(std::string_view level, const std::string& file, std::size_t line,
                       std::size_t column, std::string_view title, const std::string& message) {
  // A workflow command ends at its line break, so the only raw one is appended at the end; those
  // inside the message go through githubEscaped().
  std::string out = "::" + std::string(level) + " file=" + githubEscaped(file, true);
  if (line > 0) out += ",line=" + std::to_string(line);
  if (line > 0 && column > 0) out += ",col=" + std::to_string(column);
  out += ",title=" + githubEscaped(title, true) + "::" + githubEscaped(message, false) + "\n";
  return out;
}

}  // namespace

bool lintPasses(const LintReport& r) {
  if (!r.findings.empty() || !r.problems.empty()) return false;
  // Reached only with no problems and no findings, so without strict the answer is yes however
  // many warnings there are.
  return !r.strict || (r.warnings.empty() && r.todos.empty());
}

std::string lintText(const LintReport& r) {
  std::string out;
  for (const Problem& p : r.problems) {
    out += "error: " + problemText(p);
  }
  for (const Finding& f : r.findings) {
    const Told told = tell(f, r.skillRoot, r.runtimeDir, r.config);
    out += placeText(told.where, told.line, told.column) + ": " + told.what + "\n";
    // Kinds that compare nothing leave both fields empty and get no block. If only one is filled
    // both lines are printed, so an empty found reads as "(nothing)" beside what was expected.
    if (!f.expected.empty() || !f.found.empty()) {
      out += "  expected: " + shown(f.expected) +
             "\n  found:    " + (f.found.empty() ? std::string("(nothing)") : shown(f.found)) +
             "\n";
    }
    for (const std::string& cause : told.causes) out += "  cause: " + cause + "\n";
    out += "  rule: " + told.rule + "\n";
    out += "  fix: " + told.fix + "\n";
    out += "  launcher: " + launcherLine(f);
    if (f.stops) out += "; the launcher's check stops here";
    out += "\n";
    // The agent's words, for an author matching what an agent reports.
    out += "  launcher says: " + launcherText(f) + "\n";
  }
  for (const Problem& w : r.warnings) {
    out += "warning: " + problemText(w);
  }
  // Left out when there are problems, where the missing runtime check is not the news.
  if (r.runtimeDir.empty() && r.problems.empty()) {
    out += "runtime: not checked (give --runtime-dir DIR to check a prepared runtime directory)\n";
  }
  out += readyLine(r);
  if (!r.todos.empty()) {
    out += "left to do before publishing:\n";
    for (const Problem& t : r.todos) out += problemText(t);
    out += counted(r.todos.size(), "thing", "things") + " left to do\n";
  }
  out += strictLine(r);
  return out;
}

std::string lintJson(const LintReport& r) {
  json::Writer w;
  w.beginObject();
  // "ready" ignores strict and "passed" obeys it: a strict run with one warning and nothing else
  // gives ready true and passed false.
  w.key("ready").boolean(r.findings.empty() && r.problems.empty());
  w.key("passed").boolean(lintPasses(r));
  w.key("strict").boolean(r.strict);
  w.key("runtimeChecked").boolean(!r.runtimeDir.empty());
  writeProblems(w, "problems", r.problems);
  writeProblems(w, "warnings", r.warnings);
  w.key("findings").beginArray();
  for (const Finding& f : r.findings) {
    const Told told = tell(f, r.skillRoot, r.runtimeDir, r.config);
    w.beginObject();
    w.key("kind").string(findingName(f.kind));
    w.key("area").string(findingArea(f.kind) == Area::kSkillRoot ? "skill_root"
                                                                 : "runtime_directory");
    w.key("path").string(f.path);
    writePlace(w, told.where, told.line, told.column);
    w.key("expected").string(f.expected);
    w.key("found").string(f.found);
    std::string causes;
    // JSON holds the causes as one string: "a" and "b" become "a; b", and no cause gives an empty
    // string.
    for (const std::string& cause : told.causes) causes += (causes.empty() ? "" : "; ") + cause;
    w.key("cause").string(causes);
    w.key("what").string(told.what);
    w.key("rule").string(told.rule);
    w.key("fix").string(told.fix);
    w.key("launcherSays").string(launcherText(f));
    w.key("stops").boolean(f.stops);
    w.key("status").string(statusName(answerStatusOf(f.kind)));
    // The key is written before the choice, so both branches must write exactly one value; null
    // keeps the key present for kinds without a missing item.
    w.key("missingItemKind");
    if (const auto item = missingItemOf(f.kind)) {
      w.string(missingKindName(*item));
    } else {
      w.null();
    }
    w.endObject();
  }
  w.endArray();
  writeProblems(w, "todo", r.todos);
  w.endObject();
  std::string out = w.take();
  out += '\n';
  return out;
}

std::string lintGithub(const LintReport& r) {
  std::string out;
  constexpr std::string_view kTitle = "skill-launcher-kit lint";
  // Warnings and to-do items fail a strict lint, so their annotations are raised to errors to
  // match the result.
  const std::string_view leftover = r.strict ? "error" : "warning";
  for (const Problem& p : r.problems) {
    out += githubLine("error", p.file, p.line, p.column, kTitle,
                      p.what + "\n" + p.details + "fix: " + p.fix);
  }
  for (const Finding& f : r.findings) {
    const Told told = tell(f, r.skillRoot, r.runtimeDir, r.config);
    std::string message = told.what;
    if (!f.expected.empty() || !f.found.empty()) {
      message +=
          "\nexpected: " + f.expected + "\nfound: " + (f.found.empty() ? "(nothing)" : f.found);
    }
    for (const std::string& cause : told.causes) message += "\ncause: " + cause;
    message += "\nfix: " + told.fix + "\nlauncher: " + launcherLine(f) +
               "\nlauncher says: " + launcherText(f);
    out += githubLine("error", told.where, told.line, told.column,
                      std::string(kTitle) + ": " + std::string(findingName(f.kind)), message);
  }
  for (const Problem& w : r.warnings) {
    out += githubLine(leftover, w.file, w.line, w.column, kTitle, w.what + "\nfix: " + w.fix);
  }
  for (const Problem& t : r.todos) {
    out += githubLine(leftover, t.file, t.line, t.column, std::string(kTitle) + ": left to do",
                      t.what + "\nfix: " + t.fix);
  }
  out += readyLine(r) + strictLine(r);
  return out;
}

}  // namespace sl::kit
