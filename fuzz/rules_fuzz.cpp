// The identifier, version, URL and safe relative path rules, each against
// a small reference written another way.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "config/rules.h"
#include "fuzz_check.h"
#include "support/path_rules.h"
#include "support/unicode.h"
#include "texts/texts.h"

namespace {

// The grammars as regular expressions; std::regex recurses per character,
// so the reference only looks at inputs a little over the length limits.
constexpr std::size_t kRegexLimit = 300;

bool referenceSkillId(const std::string& s) {
  static const std::regex pattern("[a-z0-9]+(-[a-z0-9]+)*");
  return s.size() <= 64 && std::regex_match(s, pattern);
}

bool referenceVersion(const std::string& s) {
  static const std::regex pattern(
      "(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)"
      "(-[0-9A-Za-z-]+(\\.[0-9A-Za-z-]+)*)?(\\+[0-9A-Za-z-]+(\\.[0-9A-Za-z-]+)*)?");
  return s.size() <= 128 && std::regex_match(s, pattern);
}

// What an accepted URL must be, whatever else the full rule checks: https
// in any case, an authority without user information, no query and no
// fragment beyond a bare "?" or "#" at the end, no control byte and none of
// "{", "}" and "\".
bool plausibleHttps(std::string_view url) {
  for (char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '{' || c == '}' || c == '\\') return false;
  }
  if (url.size() < 8) return false;
  std::string scheme(url.substr(0, 8));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (scheme != "https://") return false;
  const std::size_t question = url.find('?');
  if (question != std::string_view::npos && question + 1 != url.size() &&
      !(question + 2 == url.size() && url.back() == '#')) {
    return false;
  }
  const std::size_t hash = url.find('#');
  if (hash != std::string_view::npos && hash + 1 != url.size()) return false;
  const std::string_view rest = url.substr(8);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return !authority.empty() && authority.find('@') == std::string_view::npos;
}

// The relative path rule written out step by step.
std::string_view referenceRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' ||
      path.find_first_of("\\:<>\"|?*") != std::string_view::npos ||
      sl::cleanPath(sl::PathFlavor::kPosix, path) != path) {
    return sl::text::kUnsafeRelativePathMessage;
  }
  for (std::size_t pos = 0; pos < path.size();) {
    const sl::unicode::Decoded d = sl::unicode::decodeAt(path, pos);
    if (d.valid && (d.rune <= 0x1F || (d.rune >= 0x7F && d.rune <= 0x9F))) {
      return sl::text::kControlCharacterMessage;
    }
    pos += d.width;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view seg = path.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == ".." || seg.back() == '.' || seg.back() == ' ') {
      return sl::text::kUnsafeSegmentMessage;
    }
    std::string base(seg.substr(0, seg.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    static const std::regex device(
        "CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|(COM|LPT)([1-9]|\xC2[\xB9\xB2\xB3])");
    if (base.size() <= 8 && std::regex_match(base, device)) return sl::text::kDeviceNameMessage;
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string text(input);

  const bool id = sl::validSkillId(input);
  const bool version = sl::validVersion(input);
  if (size <= kRegexLimit) {
    SL_FUZZ_CHECK(id == referenceSkillId(text), input);
    SL_FUZZ_CHECK(version == referenceVersion(text), input);
  } else {
    SL_FUZZ_CHECK(!id && !version, input);
  }

  if (!sl::validateHttpsUrl(input)) SL_FUZZ_CHECK(plausibleHttps(input), input);

  const sl::Error relative = sl::validateRelativePath(input);
  SL_FUZZ_CHECK(relative.message() == referenceRelativePath(input), input);
  return 0;
}
