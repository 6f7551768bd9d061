#include "skill_package/frontmatter.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "config/rules.h"
#include "support/unicode.h"
#include "texts/texts.h"

namespace sl {
namespace {

constexpr std::string_view kDelimiter = "---";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Error invalidString() {
  return Error::of(ErrorKind::kFrontMatterBadString, text::kFrontMatterInvalidString);
}

std::optional<std::uint32_t> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

// The value of `count` hexadecimal digits at s[pos], if they are all there.
std::optional<std::uint32_t> hexValue(std::string_view s, std::size_t pos, std::size_t count) {
  if (s.size() - pos < count) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto digit = hexDigit(s[pos + i]);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  return value;
}

bool isOctalDigit(char c) {
  return c >= '0' && c <= '7';
}

bool isScalarValue(std::uint32_t v) {
  return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
}

// `text` begins with a double quote. Escapes are applied one at a time; the
// only unescaped double quote allowed is the last character.
Result<std::string> doubleQuoted(std::string_view text) {
  std::string out;
  std::size_t i = 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      if (i + 1 != text.size()) return {{}, invalidString()};
      return {std::move(out), {}};
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return {{}, invalidString()};
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'a':
        out += '\a';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'v':
        out += '\v';
        continue;
      case '\\':
        out += '\\';
        continue;
      case '"':
        out += '"';
        continue;
      case 'x': {
        const auto v = hexValue(text, i, 2);
        if (!v) return {{}, invalidString()};
        out += static_cast<char>(*v);
        i += 2;
        continue;
      }
      case 'u':
      case 'U': {
        const std::size_t digits = e == 'u' ? 4 : 8;
        const auto v = hexValue(text, i, digits);
        if (!v || !isScalarValue(*v)) return {{}, invalidString()};
        unicode::appendUtf8(out, static_cast<char32_t>(*v));
        i += digits;
        continue;
      }
      default:
        break;
    }
    // Three octal digits naming one byte; "\0" alone or "\400" is no escape.
    if (!isOctalDigit(e) || text.size() - i < 2 || !isOctalDigit(text[i]) ||
        !isOctalDigit(text[i + 1])) {
      return {{}, invalidString()};
    }
    const int v = (e - '0') * 64 + (text[i] - '0') * 8 + (text[i + 1] - '0');
    if (v > 255) return {{}, invalidString()};
    out += static_cast<char>(v);
    i += 2;
  }
  return {{}, invalidString()};  // no closing quote
}

// `text` begins with a single quote.
Result<std::string> singleQuoted(std::string_view text) {
  if (text.size() < 2 || text.back() != '\'') return {{}, invalidString()};
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
  }
  return {std::move(out), {}};
}

// Lines end at LF; a CR directly before the LF belongs to the line end, a
// lone CR stays in the line. A final LF gives a last, empty line.
std::vector<std::string_view> splitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = content.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(content.substr(start));
      return lines;
    }
    std::size_t end = lf;
    if (end > start && content[end - 1] == '\r') --end;
    lines.push_back(content.substr(start, end - start));
    start = lf + 1;
  }
}

bool isDelimiter(std::string_view line) {
  return unicode::trimSpace(line) == kDelimiter;
}

// A key the launcher does not read but a person may have meant as `want`:
// the same letters in another case, or with spaces around them.
bool nearKey(std::string_view key, std::string_view want) {
  const std::string_view trimmed = unicode::trimSpace(key);
  if (trimmed.size() != want.size() || key == want) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    char c = trimmed[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

// An error of `kind` with the launcher's `message`, at `line` (from 1).
Error at(std::string_view message, ErrorKind kind, std::size_t line, std::string detail = {}) {
  return Error::withDetail(std::string(message), kind, std::move(detail), line);
}

// Where a key was met: its value and its line.
struct Seen {
  std::string value;
  std::size_t line = 0;
};

}  // namespace

Result<std::string> frontmatterScalar(std::string_view raw) {
  const std::string_view text = unicode::trimSpace(raw);
  if (!text.empty() && text.front() == '"') return doubleQuoted(text);
  if (!text.empty() && text.front() == '\'') return singleQuoted(text);
  return {std::string(text), {}};
}

Result<SkillIdentity> parseSkillFrontMatter(std::string_view content) {
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  const std::vector<std::string_view> lines = splitLines(content);
  if (lines.size() < 3 || !isDelimiter(lines[0])) {
    return {{}, at(text::kFrontMatterMissing, ErrorKind::kFrontMatterMissing, 1)};
  }

  // Line numbers travel with the errors, for the author's sake; the launcher
  // passes on the texts alone.
  std::optional<Seen> name;
  std::optional<Seen> version;
  std::optional<Seen> nearName;  // the value is the key as written
  std::optional<Seen> nearVersion;
  std::size_t closing = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (isDelimiter(line)) {
      closing = i + 1;
      break;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    std::optional<Seen>* slot = nullptr;
    if (key == "name") {
      slot = &name;
    } else if (key == "version") {
      slot = &version;
    } else {
      if (!nearName && nearKey(key, "name")) nearName = Seen{std::string(key), i + 1};
      if (!nearVersion && nearKey(key, "version")) nearVersion = Seen{std::string(key), i + 1};
      continue;
    }
    if (slot->has_value()) {
      return {{},
              at(std::string(text::kFrontMatterRepeatedPrefix) + std::string(key) +
                     std::string(text::kFrontMatterRepeatedSuffix),
                 ErrorKind::kFrontMatterRepeated, i + 1, std::string(key))};
    }
    Result<std::string> value = frontmatterScalar(line.substr(colon + 1));
    if (!value.ok()) {
      return {{},
              at(value.error.message(), ErrorKind::kFrontMatterBadString, i + 1, std::string(key))};
    }
    *slot = Seen{std::move(value.value), i + 1};
  }

  const auto incomplete = [](ErrorKind kind, std::size_t line, std::string detail = {}) {
    return Result<SkillIdentity>{{},
                                 at(text::kFrontMatterIncomplete, kind, line, std::move(detail))};
  };
  if (closing == 0) return incomplete(ErrorKind::kFrontMatterUnclosed, lines.size());
  if (!name || name->value.empty()) {
    if (!name && nearName) {
      return incomplete(ErrorKind::kFrontMatterNearKey, nearName->line, nearName->value);
    }
    return incomplete(ErrorKind::kFrontMatterNoName, name ? name->line : closing);
  }
  if (!version) {
    if (nearVersion) {
      return incomplete(ErrorKind::kFrontMatterNearKey, nearVersion->line, nearVersion->value);
    }
    return incomplete(ErrorKind::kFrontMatterNoVersion, closing);
  }
  if (!validVersion(version->value)) {
    return incomplete(ErrorKind::kFrontMatterBadVersion, version->line, version->value);
  }
  return {
      SkillIdentity{std::move(name->value), std::move(version->value), name->line, version->line},
      {}};
}

}  // namespace sl
