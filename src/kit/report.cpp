/*
 * Turns problems and input files into what the commands print. Problems take one of two ways:
 * problemLines builds text for people from problemLine, and writeProblems builds JSON for scripts,
 * both from the same ConfigProblem fields. The functions keep no state between calls.
 */
#include "kit/report.h"

#include "kit/english.h"
#include "platform/write/file_write.h"
#include "support/json_reader.h"

namespace sl::kit {

// Asks for one byte beyond the limit, which tells a file that just fits from one that doesn't:
// with a limit of 1,048,576, a result of 1,048,577 bytes is refused without reading the rest.
Result<std::string> readInput(const std::string& path, std::size_t limit) {
  // The author's own files, so links are followed and pipes read; the
  // no-follow reading of fs.h is the launcher's rule for the runtime.
  Result<std::string> file = fs::readInput(path, limit + 1);
  if (file.error) return {{}, Error::wrap("cannot read " + path + ": ", file.error)};
  if (file.value.size() > limit) return {{}, tooLarge(path, limit)};
  return {std::move(file.value), {}};
}

Error tooLarge(const std::string& path, std::size_t limit) {
  return Error::make(path + " is larger than " + sizeInWords(limit) +
                     ", too large for its purpose");
}

std::string problemLine(const ConfigProblem& p, std::string_view source,
                        std::string_view textName) {
  std::string text;
  if (p.line > 0) {
    text += source;
    text += ':';
    text += std::to_string(p.line);
    text += ':';
    text += std::to_string(p.column);
    text += ": ";
  }
  text += p.path.empty() ? textName : p.path;
  text += p.missing ? ": missing; " : ": ";
  text += p.rule;
  if (!p.found.empty()) text += " (found " + p.found + ")";
  return text;
}

std::string problemLines(const std::vector<ConfigProblem>& problems, std::string_view source,
                         std::string_view textName) {
  std::string text;
  for (const ConfigProblem& p : problems) {
    text += "  - ";
    text += problemLine(p, source, textName);
    text += '\n';
  }
  return text;
}

std::string problemCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " problem" : " problems");
}

void writeProblems(json::Writer& w, const std::vector<ConfigProblem>& problems) {
  w.beginArray();
  for (const ConfigProblem& p : problems) {
    w.beginObject().key("field").string(p.path).key("rule").string(p.rule).key("found");
    if (p.found.empty()) {
      w.null();
    } else {
      // The found value is JSON text already; written as a string, a number 5 would become "5".
      w.raw(p.found);
    }
    w.key("missing").boolean(p.missing);
    if (p.line > 0) {
      w.key("line").integer(static_cast<std::int64_t>(p.line));
      w.key("column").integer(static_cast<std::int64_t>(p.column));
    }
    w.endObject();
  }
  w.endArray();
}

// Copies the text token by token instead of parsing it into values, so numbers and escapes keep
// their spelling. With indent 0, { "a" : [1, 2] } becomes {"a":[1,2]}.
std::string reformatJSON(std::string_view json, int indent) {
  json::Reader check(json);
  // The loops below look ahead without bounds checks; they depend on this test having proved that
  // strings and brackets are closed.
  if (check.skipValue() || !check.atEnd()) return {};
  std::string out;
  int depth = 0;
  auto newline = [&] {
    if (indent > 0) {
      out += '\n';
      out.append(static_cast<std::size_t>(depth * indent), ' ');
    }
  };
  auto nextSignificant = [&](std::size_t i) {
    while (i < json.size() &&
           (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r'))
      ++i;
    return i;
  };
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      case '"': {
        // Strings are copied as written, escapes included.
        std::size_t end = i + 1;
        while (json[end] != '"') end += json[end] == '\\' ? 2 : 1;
        out.append(json.substr(i, end + 1 - i));
        i = end;
        break;
      }
      case '{':
      case '[': {
        out += c;
        const std::size_t next = nextSignificant(i + 1);
        // An empty object or array stays on one line as {} or [], and depth is left alone because
        // its closing bracket is consumed here.
        if (json[next] == '}' || json[next] == ']') {
          out += json[next];
          i = next;
        } else {
          ++depth;
          newline();
        }
        break;
      }
      case '}':
      case ']':
        // Lowered before the line break, so that the bracket lines up with the line that opened
        // it.
        --depth;
        newline();
        out += c;
        break;
      case ',':
        out += c;
        newline();
        break;
      case ':':
        out += indent > 0 ? ": " : ":";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool hasPlatformEntry(const Config& config, std::string_view platform) {
  return config.platforms.find(std::string(platform)) != config.platforms.end();
}

}  // namespace sl::kit
