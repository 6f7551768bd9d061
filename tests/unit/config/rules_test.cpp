#include "config/rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/path_rules.h"
#include "support/unicode.h"
#include "texts/texts.h"

namespace sl {
namespace {

struct ValidityCase {
  std::string text;
  bool valid;
};

// The message an error carries, "" for none.
std::string messageOf(const Error& e) {
  return e ? e.message() : std::string();
}

TEST(ValidSkillId, Grammar) {
  const std::vector<ValidityCase> cases = {
      {"a", true},
      {"0", true},
      {"pdf-tools", true},
      {"a1-b2-c3", true},
      {"x-1", true},
      {"", false},
      {"Pdf-tools", false},
      {"pdf-Tools", false},
      {"-pdf", false},
      {"pdf-", false},
      {"-", false},
      {"pdf--tools", false},
      {"pdf_tools", false},
      {"pdf.tools", false},
      {"pdf tools", false},
      {"pdf-tools\n", false},
      {"\xC3\xA9t\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validSkillId(c.text), c.valid) << "id: " << c.text;
  }
}

TEST(ValidSkillId, LengthBoundInBytes) {
  EXPECT_TRUE(validSkillId(std::string(64, 'a')));
  EXPECT_FALSE(validSkillId(std::string(65, 'a')));
  std::string grouped;
  while (grouped.size() < 63) grouped += "ab-";
  grouped.resize(63);
  grouped += "z";  // 64 bytes, ends with a letter
  ASSERT_EQ(grouped.size(), 64u);
  EXPECT_TRUE(validSkillId(grouped));
  EXPECT_FALSE(validSkillId(grouped + "z"));
}

TEST(ValidVersion, Grammar) {
  const std::vector<ValidityCase> cases = {
      {"0.0.0", true},
      {"1.2.3", true},
      {"10.20.30", true},
      {"1.0.0-rc.1+build.5", true},
      {"1.2.3-rc.1", true},
      {"1.0.0-01", true},  // numeric pre-release identifiers may have leading zeros
      {"1.0.0-alpha-beta", true},
      {"1.0.0--", true},
      {"1.0.0-0A.is.legal", true},
      {"1.0.0+001", true},
      {"1.0.0+build-7.x", true},
      {"1.0.0-x+y", true},
      {"", false},
      {"1", false},
      {"1.0", false},
      {"1.0.0.0", false},
      {"01.0.0", false},
      {"1.00.0", false},
      {"1.0.00", false},
      {"v1.0.0", false},
      {"1.0.0-", false},
      {"1.0.0+", false},
      {"1.0.0-rc..1", false},
      {"1.0.0-rc.", false},
      {"1.0.0+b.", false},
      {"1.0.0-.rc", false},
      {"1.0.0-rc_1", false},
      {"1.0.0+b+c", false},
      {"1.0.0+b-c-", true},
      {"1.0.0-é", false},
      {"1.0.0\n", false},
      {" 1.0.0", false},
      {"1.0.0 ", false},
      {"1..0", false},
      {"-1.0.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validVersion(c.text), c.valid) << "version: " << c.text;
  }
}

TEST(ValidVersion, LengthBoundInBytes) {
  const std::string base = "1.0.0-";
  std::string longest = base + std::string(128 - base.size(), 'a');
  ASSERT_EQ(longest.size(), 128u);
  EXPECT_TRUE(validVersion(longest));
  EXPECT_FALSE(validVersion(longest + "a"));

  std::string withBuild = "1.2.3+" + std::string(122, '9');
  ASSERT_EQ(withBuild.size(), 128u);
  EXPECT_TRUE(validVersion(withBuild));
  EXPECT_FALSE(validVersion("1" + withBuild));
}

enum class UrlVerdict { kOk, kHttps, kUnresolved };

struct UrlCase {
  std::string url;
  UrlVerdict verdict;
};

std::string expectedMessage(UrlVerdict v) {
  switch (v) {
    case UrlVerdict::kOk:
      return "";
    case UrlVerdict::kHttps:
      return std::string(text::kHttpsUrlMessage);
    case UrlVerdict::kUnresolved:
      return std::string(text::kUnresolvedUrlMessage);
  }
  return "";
}

TEST(ValidateHttpsUrl, Messages) {
  EXPECT_EQ(text::kHttpsUrlMessage, "地址必须是不含凭据、查询或片段的 HTTPS URL");
  EXPECT_EQ(text::kUnresolvedUrlMessage, "地址包含未解析模板或非法字符");
}

TEST(ValidateHttpsUrl, Table) {
  using enum UrlVerdict;
  const std::vector<UrlCase> cases = {
      // Accepted forms.
      {"https://example.com", kOk},
      {"https://example.com/", kOk},
      {"https://example.com/docs/install.md", kOk},
      {"HTTPS://EXAMPLE.COM/x", kOk},
      {"HtTpS://example.com", kOk},
      {"https://example.com:443/x", kOk},
      {"https://example.com:/x", kOk},  // empty port
      {"https://example.com?", kOk},
      {"https://example.com/x?", kOk},
      {"https://example.com/x#", kOk},
      {"https://example.com/x?#", kOk},
      {"https://[::1]/x", kOk},
      {"https://[2001:db8::1]:8443/x", kOk},
      {"https://[fe80::1%25en0]/x", kOk},
      {"https://a:b:443/x", kOk},  // the text after the last colon is the port
      {"https://例子.测试/x", kOk},
      {"https://example.com/a%20b%7Bc%7D", kOk},  // escaped braces are no template
      {"https://example.com/a b/é", kOk},
      {"https://example.com/p@x/y:z", kOk},  // "@" and ":" in the path are no authority
      {"https://h/v1.0.0/app-linux-amd64.zip", kOk},
      // Scheme.
      {"http://example.com/x", kHttps},
      {"ftp://example.com/x", kHttps},
      {"https:example.com/x", kHttps},
      {"https:/example.com/x", kHttps},
      {"//example.com/x", kHttps},
      {"example.com/x", kHttps},
      {"https//example.com", kHttps},
      {"httpss://example.com", kHttps},
      {" https://example.com", kHttps},
      {"{scheme}://example.com", kHttps},
      {"", kHttps},
      // Host and port.
      {"https://", kHttps},
      {"https:///x", kHttps},
      {"https://:443/x", kHttps},
      {"https://:/x", kHttps},
      {"https://[]/x", kHttps},
      {"https://[::1/x", kHttps},
      {"https://[::1]x/x", kHttps},
      {"https://example.com:44a/x", kHttps},
      {"https://example.com: 443/x", kHttps},
      {"https://exa mple.com/x", kHttps},
      {"https://ex%41mple.com/x", kHttps},  // hosts escape only non-ASCII bytes
      {"https://ex%zzmple.com/x", kHttps},
      {"https://%C3%A9.example/x", kOk},
      // User information.
      {"https://user@example.com/x", kHttps},
      {"https://user:secret@example.com/x", kHttps},
      {"https://@example.com/x", kHttps},
      // Query and fragment.
      {"https://example.com/x?a=1", kHttps},
      {"https://example.com/x??", kHttps},
      {"https://example.com/x#top", kHttps},
      {"https://example.com/x#?", kHttps},
      {"https://example.com/x?#a", kHttps},
      {"https://example.com/x##", kHttps},
      // Escapes.
      {"https://example.com/%zz", kHttps},
      {"https://example.com/%4", kHttps},
      {"https://example.com/%", kHttps},
      {"https://example.com/a%2", kHttps},
      // Control characters, wherever they are.
      {"https://example.com/a\tb", kHttps},
      {"https://example.com/x\n", kHttps},
      {"https://exam\x7Fple.com/x", kHttps},
      {std::string("https://example.com/\0", 21), kHttps},
      // Braces and backslashes: in the host the parse fails, in the path
      // they mark an unrendered template.
      {"https://example.com/{version}/x.zip", kUnresolved},
      {"https://example.com/x}", kUnresolved},
      {"https://example.com/a\\b", kUnresolved},
      {"https://example.com/x?{", kHttps},  // the query comes first
      {"https://{host}/x", kHttps},
      {"https://exa\\mple.com/x", kHttps},
      {"https://example.com\\x", kHttps},
      {"https://[{::1}]/x", kHttps},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messageOf(validateHttpsUrl(c.url)), expectedMessage(c.verdict)) << "url: " << c.url;
  }
}

TEST(ValidateHttpsUrl, ControlBytesAnywhereFail) {
  for (int b = 0; b < 0x20; ++b) {
    for (const std::string& at :
         {std::string("https://ex"), std::string("https://example.com/a")}) {
      const std::string url = at + static_cast<char>(b) + "z";
      EXPECT_EQ(messageOf(validateHttpsUrl(url)), text::kHttpsUrlMessage) << "byte " << b;
    }
  }
}

struct PathCase {
  std::string path;
  std::string_view message;  // empty when the path is safe
};

TEST(ValidateRelativePath, Messages) {
  EXPECT_EQ(text::kUnsafeRelativePathMessage, "必须是普通文件的安全相对路径");
  EXPECT_EQ(text::kControlCharacterMessage, "路径包含控制字符");
  EXPECT_EQ(text::kUnsafeSegmentMessage, "路径包含不安全片段");
  EXPECT_EQ(text::kDeviceNameMessage, "路径包含设备名称");
}

TEST(ValidateRelativePath, Table) {
  const std::string_view ok;
  const std::string_view unsafe = text::kUnsafeRelativePathMessage;
  const std::string_view control = text::kControlCharacterMessage;
  const std::string_view segment = text::kUnsafeSegmentMessage;
  const std::string_view device = text::kDeviceNameMessage;
  const std::vector<PathCase> cases = {
      {"bin/app.exe", ok},
      {"app", ok},
      {".hidden/x", ok},
      {"assets/a b/c.json", ok},
      {" leading", ok},
      {"a/ b", ok},
      {"..x/y", ok},
      {"x..y", ok},
      {"数据/文件.txt", ok},
      {"COM0", ok},  // Windows creates files by these names
      {"LPT0.txt", ok},
      {"COM10", ok},
      {"LPT10.txt", ok},
      {"COM\xC2\xB4", ok},  // U+00B4 is no superscript digit
      {"COM\xC2\xB9x", ok},
      {"CONIN", ok},
      {"CONOUT$x", ok},
      {" con", ok},  // only spaces at the end are dropped
      {"con x.txt", ok},
      {"CONX", ok},
      {"console", ok},
      {"con-x.txt", ok},
      {"my.con", ok},
      {"com1x", ok},
      // Not a plain relative path in cleaned form, or a forbidden character.
      {"", unsafe},
      {"/bin/x", unsafe},
      {"/", unsafe},
      {"bin//x", unsafe},
      {"bin/", unsafe},
      {"./bin/x", unsafe},
      {"bin/./x", unsafe},
      {"bin/.", unsafe},
      {"a/../b", unsafe},
      {"x/..", unsafe},
      {"C:/x", unsafe},
      {"C:x", unsafe},
      {"a?b", unsafe},
      {"a*b", unsafe},
      {"a|b", unsafe},
      {"a\\b", unsafe},
      {"..\\x", unsafe},
      {"a\"b", unsafe},
      {"a<b", unsafe},
      {"a>b", unsafe},
      {"a/b\t?", unsafe},  // the forbidden character is found before the control
      {"bin//\t", unsafe},
      // Control characters.
      {"a\tb", control},
      {"a\nb", control},
      {"a\rb", control},
      {"\x01", control},
      {"a\x7F", control},
      {"a\xC2\x80", control},  // U+0080
      {"a\xC2\x85", control},  // U+0085
      {"a\xC2\x9F", control},  // U+009F
      {"\x1F/x", control},
      {"x/a\nb/..y", control},
      {"a\x85", ok},            // a lone continuation byte is no character
      {"a\xC2", ok},            // truncated sequence
      {"a\xE0\x82\x85", ok},    // overlong form of U+0085
      {"a\xC0\x85", ok},        // overlong two-byte form
      {"a\xC2\xA0", ok},        // U+00A0 is a space, not a control
      {"a\xE2\x80\xA8", ok},    // U+2028
      {"a\xC2\x85.", control},  // controls before unsafe segments
      {"CON\t", control},
      // Unsafe segments.
      {"..", segment},
      {"../x", segment},
      {"../..", segment},
      {".", segment},
      {"x.", segment},
      {"x/y.", segment},
      {"dir./x", segment},
      {"a /y", segment},
      {"x/y ", segment},
      {"...", segment},
      {"CON./x", segment},  // the unsafe test comes before the device test
      {"ok/CON ", segment},
      // Device names, ignoring ASCII case and anything after the first dot.
      {"nul", device},
      {"con", device},
      {"Con.txt", device},
      {"bin/CON.txt", device},
      {"aux.json", device},
      {"aux.tar.gz", device},
      {"lpt3", device},
      {"lpt9.log", device},
      {"Com1", device},
      {"COM9", device},
      {"PRN", device},
      {"x/y/nUl.a.b", device},
      {"con/x", device},
      {"x/con/..y", device},
      // Windows also reserves the superscript-digit ports, the console
      // names, and drops spaces before the extension.
      {"COM\xC2\xB9", device},  // COM¹
      {"com\xC2\xB2", device},  // com²
      {"COM\xC2\xB3.log", device},
      {"LPT\xC2\xB9", device},
      {"Lpt\xC2\xB2", device},
      {"LPT\xC2\xB3", device},
      {"CONIN$", device},
      {"conout$", device},
      {"x/CONOUT$.txt", device},
      {"con .txt", device},
      {"NUL   .tar.gz", device},
      {"a/com1 .x", device},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messageOf(validateRelativePath(c.path)), c.message) << "path: " << c.path;
  }
}

TEST(ValidateRelativePath, FirstFailingSegmentDecides) {
  EXPECT_EQ(messageOf(validateRelativePath("con/x.")), text::kDeviceNameMessage);
  EXPECT_EQ(messageOf(validateRelativePath("x./con")), text::kUnsafeSegmentMessage);
}

TEST(ValidateRelativePath, EmbeddedNulIsAControl) {
  EXPECT_EQ(messageOf(validateRelativePath(std::string("a\0b", 3))),
            text::kControlCharacterMessage);
}

// The rule written out step by step, with the lexical cleaning and the
// UTF-8 decoding of the support library, as the oracle for the one-pass
// check.
std::string referenceRelativePathMessage(std::string_view path) {
  const bool forbidden = path.find_first_of("\\:<>\"|?*") != std::string_view::npos;
  if (path.empty() || path.front() == '/' || forbidden ||
      cleanPath(PathFlavor::kPosix, path) != path) {
    return std::string(text::kUnsafeRelativePathMessage);
  }
  for (std::size_t pos = 0; pos < path.size();) {
    const unicode::Decoded d = unicode::decodeAt(path, pos);
    if (d.valid && (d.rune <= 0x1F || (d.rune >= 0x7F && d.rune <= 0x9F))) {
      return std::string(text::kControlCharacterMessage);
    }
    pos += d.width;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view seg = path.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == ".." || seg.back() == '.' || seg.back() == ' ') {
      return std::string(text::kUnsafeSegmentMessage);
    }
    std::string base(seg.substr(0, seg.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    bool numbered = false;
    for (const char* port : {"COM", "LPT"}) {
      for (const char* digit :
           {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
        numbered = numbered || base == std::string(port) + digit;
      }
    }
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$" || numbered) {
      return std::string(text::kDeviceNameMessage);
    }
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

// Every sequence of up to five pieces from a small set that can build
// every kind of fault (climbing, empty and "." segments, forbidden and
// control characters, broken UTF-8, device names) gets the oracle's answer.
TEST(ValidateRelativePath, AgreesWithTheRuleAsWritten) {
  const std::vector<std::string_view> pieces = {
      "a", ".", "..", "/", " ", "?", "\t", "\xC2", "\x85", "con", "com1", "\xB9", "$",
  };
  std::vector<std::size_t> index;
  for (std::size_t length = 0; length <= 5; ++length) {
    index.assign(length, 0);
    for (;;) {
      std::string path;
      for (std::size_t i : index) path += pieces[i];
      ASSERT_EQ(messageOf(validateRelativePath(path)), referenceRelativePathMessage(path))
          << "path: " << path;
      std::size_t pos = 0;
      while (pos < length && ++index[pos] == pieces.size()) index[pos++] = 0;
      if (pos == length) break;
    }
  }
}

void appendUtf8(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

// The control characters are exactly the general category Cc of the Unicode
// Character Database: every scalar value of the Basic Multilingual Plane, and
// a spread of the others, is tried between two letters.
TEST(ValidateRelativePath, ControlsAreExactlyCategoryCc) {
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  if (!data) GTEST_SKIP() << "UnicodeData.txt not installed";
  std::set<char32_t> cc;
  std::string line;
  while (std::getline(data, line)) {
    std::istringstream fields(line);
    std::string code, name, category;
    std::getline(fields, code, ';');
    std::getline(fields, name, ';');
    std::getline(fields, category, ';');
    if (category == "Cc") cc.insert(static_cast<char32_t>(std::stoul(code, nullptr, 16)));
  }
  ASSERT_FALSE(cc.empty());

  const std::string_view forbidden = "\\:<>\"|?*/";
  for (char32_t r = 0; r <= 0x10FFFF; r += (r < 0x10000 ? 1 : 97)) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    if (r < 0x80 && forbidden.find(static_cast<char>(r)) != std::string_view::npos) continue;
    std::string path = "x";
    appendUtf8(path, r);
    path += "x";
    const bool isControl = messageOf(validateRelativePath(path)) == text::kControlCharacterMessage;
    ASSERT_EQ(isControl, cc.count(r) == 1) << "U+" << std::hex << static_cast<unsigned>(r);
  }
}

}  // namespace
}  // namespace sl
