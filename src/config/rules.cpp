#include "config/rules.h"
#include "texts/texts.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace sl {

namespace {

constexpr std::size_t kMaxSkillIdBytes = 64;
constexpr std::size_t kMaxVersionBytes = 128;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLowerAlnum(char c) {
  return (c >= 'a' && c <= 'z') || isDigit(c);
}
bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// ---- version -------------------------------------------------------------

// "0" or a decimal number without a leading zero, at `pos`; advances `pos`.
bool readVersionNumber(std::string_view s, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < s.size() && isDigit(s[pos])) ++pos;
  const std::size_t length = pos - start;
  return length == 1 || (length > 1 && s[start] != '0');
}

bool isIdentifierChar(char c) {
  return isAlpha(c) || isDigit(c) || c == '-';
}

// One or more non-empty dot-separated identifiers of [0-9A-Za-z-]; stops at
// the first other character.
bool readIdentifiers(std::string_view s, std::size_t& pos) {
  while (true) {
    const std::size_t start = pos;
    while (pos < s.size() && isIdentifierChar(s[pos])) ++pos;
    if (pos == start) return false;
    if (pos == s.size() || s[pos] != '.') return true;
    ++pos;
  }
}

// ---- HTTPS URL -----------------------------------------------------------

bool isControlByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// ASCII a host may hold as it is: letters, digits, the unreserved marks, the
// sub-delimiters, ":" and brackets for the port and IPv6 literals, and the
// few characters common parsers leave alone there. Space, braces, backslash,
// "^", "`", "|" and the like are refused; bytes from 0x80 up are allowed.
bool isHostByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80 || isAlpha(c) || isDigit(c)) return true;
  constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:[]<>\"";
  return kAllowed.find(c) != std::string_view::npos;
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  return asciiLower(c) - 'a' + 10;
}

// Every "%" starts a "%" + two hex digits escape.
bool validEscapes(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
    i += 2;
  }
  return true;
}

// Host text: only host bytes, and escapes only for bytes outside ASCII, or
// "%25", which introduces the zone of an IPv6 literal.
bool validHostText(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      if (hexValue(s[i + 1]) < 8 && s.substr(i, 3) != "%25") return false;
      i += 2;
    } else if (!isHostByte(s[i])) {
      return false;
    }
  }
  return true;
}

// The zone of an IPv6 literal may escape anything it could hold plainly, and
// a space.
bool validZoneText(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      const char decoded = static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      const bool plainAscii = static_cast<unsigned char>(decoded) < 0x80 && isHostByte(decoded);
      if (s.substr(i, 3) != "%25" && decoded != ' ' && !plainAscii) return false;
      i += 2;
    } else if (!isHostByte(s[i])) {
      return false;
    }
  }
  return true;
}

// ":" followed by decimal digits (possibly none), or nothing at all.
bool validOptionalPort(std::string_view s) {
  if (s.empty()) return true;
  if (s[0] != ':') return false;
  for (char c : s.substr(1)) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// Checks the authority's host part (user information already excluded) and
// yields the host name without port and IPv6 brackets.
bool parseHost(std::string_view hostPort, std::string_view& hostName) {
  if (!hostPort.empty() && hostPort[0] == '[') {
    const std::size_t close = hostPort.rfind(']');
    if (close == std::string_view::npos) return false;
    if (!validOptionalPort(hostPort.substr(close + 1))) return false;
    const std::string_view literal = hostPort.substr(0, close + 1);
    const std::size_t zone = literal.find("%25");
    if (zone == std::string_view::npos) {
      if (!validHostText(literal)) return false;
    } else if (!validHostText(literal.substr(0, zone)) ||
               !validZoneText(literal.substr(zone, close - zone)) ||
               !validHostText(literal.substr(close))) {
      return false;
    }
  } else {
    const std::size_t colon = hostPort.rfind(':');
    if (colon != std::string_view::npos && !validOptionalPort(hostPort.substr(colon))) return false;
    if (!validHostText(hostPort)) return false;
  }

  hostName = hostPort;
  const std::size_t colon = hostName.rfind(':');
  if (colon != std::string_view::npos && validOptionalPort(hostName.substr(colon))) {
    hostName = hostName.substr(0, colon);
  }
  if (hostName.size() >= 2 && hostName.front() == '[' && hostName.back() == ']') {
    hostName = hostName.substr(1, hostName.size() - 2);
  }
  return true;
}

// Parses `url` as an RFC 3986 reference and tells whether it is an https URL
// with a host, no user information, no query and no fragment.
bool isPlainHttpsUrl(std::string_view url) {
  for (char c : url) {
    if (isControlByte(c)) return false;
  }

  std::string_view rest = url;
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    if (hash + 1 != rest.size()) return false;  // a fragment
    rest = rest.substr(0, hash);
  }

  // The scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  std::size_t schemeEnd = 0;
  while (schemeEnd < rest.size() &&
         (isAlpha(rest[schemeEnd]) ||
          (schemeEnd > 0 && (isDigit(rest[schemeEnd]) || rest[schemeEnd] == '+' ||
                             rest[schemeEnd] == '-' || rest[schemeEnd] == '.')))) {
    ++schemeEnd;
  }
  if (schemeEnd == 0 || schemeEnd == rest.size() || rest[schemeEnd] != ':') return false;
  constexpr std::string_view kHttps = "https";
  const std::string_view scheme = rest.substr(0, schemeEnd);
  if (scheme.size() != kHttps.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (asciiLower(scheme[i]) != kHttps[i]) return false;
  }
  rest = rest.substr(schemeEnd + 1);

  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    if (question + 1 != rest.size()) return false;  // a query
    rest = rest.substr(0, question);
  }

  if (rest.substr(0, 2) != "//") return false;
  rest = rest.substr(2);
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path =
      slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

  if (authority.find('@') != std::string_view::npos) return false;  // user information
  std::string_view hostName;
  if (!parseHost(authority, hostName) || hostName.empty()) return false;
  return validEscapes(path);
}

// ---- relative paths ------------------------------------------------------

// What a byte of a relative path may start, for the one-pass check below.
enum class PathByte : unsigned char { kPlain, kSlash, kDot, kForbidden, kControl, kC2 };

constexpr std::array<PathByte, 256> makePathByteTable() {
  std::array<PathByte, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = PathByte::kControl;
  table[0x7F] = PathByte::kControl;
  for (unsigned char c : std::string_view("\\:<>\"|?*")) table[c] = PathByte::kForbidden;
  table['/'] = PathByte::kSlash;
  table['.'] = PathByte::kDot;
  table[0xC2] = PathByte::kC2;
  return table;
}
constexpr std::array<PathByte, 256> kPathByteTable = makePathByteTable();

// Windows opens a device for these names whatever the extension, so they
// are refused on every platform to keep packages portable: CON, PRN, AUX,
// NUL, COM and LPT with a digit from 1 to 9 or a superscript 1, 2 or 3, and
// the console names CONIN$ and CONOUT$, in any ASCII case. COM0 and LPT0 are
// ordinary names (Windows creates files by those names), so they pass. `base` is the
// part of a segment before its first dot; Windows drops the spaces at its
// end before it compares ("con .txt" opens the console too).
bool isDeviceBase(std::string_view base) {
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  if (base.size() < 3 || base.size() > 7) return false;
  std::array<char, 7> upper{};
  for (std::size_t i = 0; i < base.size(); ++i) upper[i] = asciiUpper(base[i]);
  const std::string_view name(upper.data(), base.size());
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
      name == "CONOUT$") {
    return true;
  }
  const std::string_view stem = name.substr(0, 3);
  if (stem != "COM" && stem != "LPT") return false;
  const std::string_view number = name.substr(3);
  // "¹", "²" and "³" in UTF-8.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

bool validSkillId(std::string_view id) {
  if (id.size() > kMaxSkillIdBytes || id.empty()) return false;
  // Groups of [a-z0-9]+ joined by single hyphens: no hyphen at either end and
  // none next to another.
  if (id.front() == '-' || id.back() == '-') return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (id[i] == '-') {
      if (id[i + 1] == '-') return false;
    } else if (!isLowerAlnum(id[i])) {
      return false;
    }
  }
  return true;
}

bool validVersion(std::string_view version) {
  if (version.size() > kMaxVersionBytes) return false;
  std::size_t pos = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (pos == version.size() || version[pos] != '.') return false;
      ++pos;
    }
    if (!readVersionNumber(version, pos)) return false;
  }
  if (pos < version.size() && version[pos] == '-') {
    ++pos;
    if (!readIdentifiers(version, pos)) return false;
  }
  if (pos < version.size() && version[pos] == '+') {
    ++pos;
    if (!readIdentifiers(version, pos)) return false;
  }
  return pos == version.size();
}

Error validateHttpsUrl(std::string_view url) {
  if (!isPlainHttpsUrl(url)) return Error::of(ErrorKind::kNotHttpsUrl, text::kHttpsUrlMessage);
  // Left-over template braces or Windows separators mean the URL was not
  // rendered as intended, even where a parser would accept them.
  if (url.find_first_of("{}\\") != std::string_view::npos) {
    return Error::of(ErrorKind::kUnresolvedUrl, text::kUnresolvedUrlMessage);
  }
  return {};
}

Error validateRelativePath(std::string_view path) {
  const std::size_t n = path.size();
  if (n == 0 || path[0] == '/') {
    return Error::of(ErrorKind::kUnsafeRelativePath, text::kUnsafeRelativePathMessage);
  }

  // One pass over the bytes settles every step; the steps' order decides
  // only which message wins.
  //
  // Lexical cleaning leaves a relative path unchanged when it is "." alone,
  // or when it has no empty and no "." segment and every ".." comes before
  // the first other segment (cleaning removes a ".." together with the
  // segment before it).
  //
  // The control characters are U+0000 to U+001F and U+007F to U+009F, read
  // as UTF-8 with invalid bytes as U+FFFD. Above ASCII only the two-byte
  // forms C2 80 to C2 9F encode them (longer forms are overlong, hence
  // invalid), and C2 is never a continuation byte, so a decoder stepping
  // through the text meets such a pair at its first byte: looking at the
  // bytes is exact.
  bool clean = true;
  bool forbidden = false;
  bool control = false;
  bool sawName = false;
  ErrorKind segmentKind = ErrorKind::kPlain;
  std::size_t start = 0;
  std::size_t firstDot = std::string_view::npos;
  for (std::size_t i = 0; i <= n; ++i) {
    while (i < n && kPathByteTable[static_cast<unsigned char>(path[i])] == PathByte::kPlain) ++i;
    if (i < n) {
      switch (kPathByteTable[static_cast<unsigned char>(path[i])]) {
        case PathByte::kPlain:
          continue;
        case PathByte::kDot:
          if (firstDot == std::string_view::npos) firstDot = i;
          continue;
        case PathByte::kForbidden:
          forbidden = true;
          continue;
        case PathByte::kControl:
          control = true;
          continue;
        case PathByte::kC2:
          if (i + 1 < n && static_cast<unsigned char>(path[i + 1]) <= 0x9F) {
            // A byte below 0x80 after C2 is no continuation; C2 + 80..9F
            // is a C1 control.
            control = control || static_cast<unsigned char>(path[i + 1]) >= 0x80;
          }
          continue;
        case PathByte::kSlash:
          break;
      }
    }

    // The segment [start, i) has ended.
    const std::string_view segment = path.substr(start, i - start);
    if (segment == "..") {
      if (sawName) clean = false;
    } else if (segment.empty() || (segment == "." && n != 1)) {
      clean = false;
    } else {
      sawName = true;
    }
    if (segmentKind == ErrorKind::kPlain) {
      // Empty, ".", ".." and every name ending in a dot or a space.
      if (segment.empty() || segment.back() == '.' || segment.back() == ' ') {
        segmentKind = ErrorKind::kUnsafeSegment;
      } else if (isDeviceBase(segment.substr(
                     0, firstDot == std::string_view::npos ? segment.size() : firstDot - start))) {
        segmentKind = ErrorKind::kDeviceName;
      }
    }
    start = i + 1;
    firstDot = std::string_view::npos;
  }

  if (!clean || forbidden) {
    return Error::of(ErrorKind::kUnsafeRelativePath, text::kUnsafeRelativePathMessage);
  }
  if (control) return Error::of(ErrorKind::kControlCharacter, text::kControlCharacterMessage);
  if (segmentKind == ErrorKind::kUnsafeSegment) {
    return Error::of(segmentKind, text::kUnsafeSegmentMessage);
  }
  if (segmentKind == ErrorKind::kDeviceName)
    return Error::of(segmentKind, text::kDeviceNameMessage);
  return {};
}

}  // namespace sl
