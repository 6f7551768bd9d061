// The pure rules behind init, pack-skill and try: which hosts are
// placeholders, and which ZIP members a careful agent refuses to unpack.
#include <gtest/gtest.h>

#include <string>

#include "kit/placeholders.h"
#include "kit/runtime_manifest.h"
#include "kit/unpack_plan.h"

namespace sl::kit {
namespace {

TEST(KitPlaceholders, Hosts) {
  struct Case {
    const char* url;
    const char* host;
    bool placeholder;
  };
  const Case cases[] = {
      {"https://downloads.example.com/x", "downloads.example.com", true},
      {"https://EXAMPLE.org", "example.org", true},
      {"https://example.net:8443/a?", "example.net", true},
      {"https://a.b.example/{version}", "a.b.example", true},
      {"https://dl.invalid/x", "dl.invalid", true},
      {"https://mirror.test/x", "mirror.test", true},
      {"https://localhost/x", "localhost", true},
      {"https://example.com./x", "example.com", true},  // the root's dot changes nothing
      {"https://notexample.com/x", "notexample.com", false},
      {"https://example.com.evil.dev/x", "example.com.evil.dev", false},
      {"https://downloads.corvane.dev/x", "downloads.corvane.dev", false},
      {"https://testing.dev/x", "testing.dev", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urlHost(c.url), c.host) << c.url;
    EXPECT_EQ(placeholderHost(urlHost(c.url)), c.placeholder) << c.url;
  }
}

TEST(KitPlaceholders, OnlyTheUrlsOnPlaceholderHosts) {
  Config config;
  config.installDocUrl = "https://docs.corvane.dev/install.md";
  config.runtimeArchiveUrlTemplate = "https://downloads.example.com/{version}/{platform}.zip";
  config.skillArchiveUrlTemplate = "https://downloads.corvane.dev/{version}.zip";
  const std::vector<PlaceholderUrl> found = placeholderUrls(config);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].field, "runtimeArchiveUrlTemplate");
  EXPECT_EQ(found[0].host, "downloads.example.com");
}

// What marks a file executable where the disk has no execute bits: the
// programs of Linux and macOS, not Windows programs, texts or Java classes.
TEST(KitExecutableByContent, ProgramsOfLinuxAndMacOS) {
  using namespace std::string_literals;
  const std::pair<std::string, bool> cases[] = {
      {"\x7f"
       "ELF\x02\x01\x01\x00"s,
       true},
      {"#!/bin/sh\n"s, true},
      {"\xcf\xfa\xed\xfe\x07\x00\x00\x01"s, true},   // Mach-O 64, little-endian
      {"\xce\xfa\xed\xfe\x07\x00\x00\x00"s, true},   // Mach-O 32
      {"\xfe\xed\xfa\xcf\x01\x00\x00\x07"s, true},   // big-endian
      {"\xca\xfe\xba\xbe\x00\x00\x00\x02"s, true},   // fat, two architectures
      {"\xca\xfe\xba\xbe\x00\x00\x00\x34"s, false},  // a Java class (version 52)
      {"MZ\x90\x00\x03\x00\x00\x00"s, false},        // a Windows program
      {"# not a script\n"s, false},
      {"\x7f"
       "EL"s,
       false},
      {""s, false},
  };
  for (const auto& [head, executable] : cases) {
    EXPECT_EQ(executableByContent(head), executable) << head;
  }
}

TEST(KitUnpack, MemberRefusals) {
  struct Case {
    const char* name;
    std::uint32_t mode;   // 0: no Unix mode recorded
    const char* refusal;  // a piece of the reason; "" when accepted
  };
  const Case cases[] = {
      {"bin/app", 0100755, ""},
      {"bin/", 0040755, ""},
      {"assets/a b.txt", 0, ""},
      {"runtime-package.json", 0100644, ""},
      {"../evil.txt", 0100644, "'..' segment"},
      {"bin/../../evil.txt", 0, "'..' segment"},
      {"bin/..", 0, "'..' segment"},
      {"/etc/passwd", 0100644, "absolute path"},
      {"\\evil.txt", 0, "absolute path"},
      {"C:/evil.txt", 0, "absolute path"},
      {"bin\\app.exe", 0, "backslash"},
      {"bin/link", 0120777, "symbolic link"},
      {"bin/fifo", 0010644, "special file"},
      {"bin//app", 0, "a path the launcher refuses"},
      {"./app", 0, "a path the launcher refuses"},
      {"con.txt", 0, "a path the launcher refuses"},
      {"", 0, "an empty name"},
  };
  for (const Case& c : cases) {
    ZipMemberInfo m;
    m.name = c.name;
    m.unixMode = c.mode;
    m.unixModeKnown = c.mode != 0;
    m.directory = m.name.ends_with("/") || (c.mode & 0170000) == 0040000;
    const std::string why = memberRefusal(m);
    if (*c.refusal == '\0') {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
    }
  }
}

}  // namespace
}  // namespace sl::kit
