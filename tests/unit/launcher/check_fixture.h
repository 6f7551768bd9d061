// A runtime directory on disk and the Launcher, Options and Response the
// check pipeline hands to checkRuntime, for tests of whole answers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "launcher/answer.h"
#include "protocol/response.h"
#include "support/path_rules.h"
#include "validation/manifest.h"
#include "validation/temp_tree.h"

namespace sl::test {

// The same on every platform, Windows included. The configuration and the default manifest both
// take it from here, so they agree until a test changes one of them.
inline constexpr std::string_view kEntry = "bin/corvane_linux_amd64";

// The platform key the fixture's launcher is built for: that of a build for
// this system, so that what the check asks of the disk (execute bits or
// none) is what this system has.
#if defined(_WIN32)
inline constexpr std::string_view kPlatform = "windows-amd64";
#else
inline constexpr std::string_view kPlatform = "linux-amd64";
#endif
// Whether regular files carry execute bits here.
#if defined(_WIN32)
inline constexpr bool kExecuteBits = false;
#else
inline constexpr bool kExecuteBits = true;
#endif
// The manifest takes its size from this text, 23 bytes, so the two cannot drift apart.
inline constexpr std::string_view kEntryContent = "#!/bin/sh\necho corvane\n";

// Escapes quotes and backslashes only: a"b becomes "a\"b". Control characters pass through
// unescaped, so callers must not give any.
inline std::string jsonQuoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The manifest's text; the versions are raw JSON so that tests can give
// strings, fractions or huge numbers.
struct ManifestText {
  std::string schemaVersion = "1";
  std::string launcherProtocolVersion = "1";
  std::string skillId = "corvane";
  std::string runtimeVersion = "0.1.9";
  std::string platform = std::string(kPlatform);
  std::string entry = std::string(kEntry);
  // Tests change these by index: 0 is the entry, 1 the data file. The sizes are those of the files
  // writeRuntime() creates, "{}" being 2 bytes.
  std::vector<RequiredFile> files = {
      {std::string(kEntry), static_cast<std::int64_t>(kEntryContent.size()), true},
      {"assets/data.json", 2, false},
  };

  // Put together by hand, with no checks, so that a negative size or a repeated path reaches the
  // manifest as given. requiredFiles has to stay the last key, because a test cuts the text there
  // and appends its own ending.
  std::string text() const {
    std::string out = "{\"schemaVersion\":" + schemaVersion +
                      ",\"launcherProtocolVersion\":" + launcherProtocolVersion +
                      ",\"skillId\":" + jsonQuoted(skillId) +
                      ",\"runtimeVersion\":" + jsonQuoted(runtimeVersion) +
                      ",\"platform\":" + jsonQuoted(platform) + ",\"entry\":" + jsonQuoted(entry) +
                      ",\"requiredFiles\":[";
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (i > 0) out += ',';
      out += "{\"path\":" + jsonQuoted(files[i].path) +
             ",\"bytes\":" + std::to_string(files[i].bytes) +
             ",\"executable\":" + (files[i].executable ? "true" : "false") + "}";
    }
    return out + "]}";
  }
};

using Item = std::tuple<std::string, std::string, std::string>;  // kind, relativePath, reason

// Keeps the order of the response, which tests compare exactly. An absent list and an empty one
// both give an empty result.
inline std::vector<Item> itemsOf(const Response& r) {
  std::vector<Item> out;
  if (r.missingItems) {
    for (const MissingItem& m : *r.missingItems)
      out.emplace_back(missingKindName(m.kind), m.relativePath, m.reason);
  }
  return out;
}

inline constexpr std::string_view kMismatch = "运行时包与本次目标不匹配，需要正确的完整包";

// The constructor makes launcher_ and options_ agree with a default ManifestText but creates no
// runtime directory. A test usually calls writeRuntime(), spoils one thing, then calls check() and
// compares the whole answer.
class CheckRuntimeTest : public ::testing::Test {
 protected:
  explicit CheckRuntimeTest(bool inMemory = false) : tree_(inMemory) {
    launcher_.config.schemaVersion = 1;
    launcher_.config.launcherProtocolVersion = 1;
    launcher_.config.skillId = "corvane";
    launcher_.config.skillVersion = "0.1.9";
    launcher_.config.platforms[std::string(kPlatform)].entry = std::string(kEntry);
    launcher_.platform = std::string(kPlatform);
    options_.command = "check";
    // Absolute in the system's own notation; the fixture creates neither this directory nor the
    // cache.
    options_.workspace = kNativeFlavor == PathFlavor::kWindows ? "C:\\work" : "/work";
    options_.cacheDir = kNativeFlavor == PathFlavor::kWindows ? "C:\\cache" : "/cache";
    options_.runtimeDir = tree_.path("rt");
    options_.targetVersion = "0.1.9";
  }

  // The response as the check pipeline has it when it calls checkRuntime.
  Response given() const {
    // Built anew from launcher_ and options_ at each call, so a test's change to either shows up
    // here as well.
    Response r;
    r.schemaVersion = 1;
    r.source = "skill-launcher";
    r.command = "check";
    r.skillId = "corvane";
    r.skillVersion = "0.1.9";
    r.runtimeVersion = "0.1.9";
    r.platform = launcher_.platform;
    r.workspace = options_.workspace;
    r.runtimeRoot = options_.cacheDir;
    r.runtimeDir = options_.runtimeDir;
    // Present but empty, which is not the same as no list at all.
    r.missingItems.emplace();
    r.expectedLayout = ExpectedLayout{"runtime-package.json", std::string(kEntry),
                                      "runtime-package.json.requiredFiles"};
    // Both URLs are filled in so that tests can see which of them an answer blanks.
    r.preparation = Preparation{"https://dl.example/runtime.zip", "https://dl.example/skill.zip",
                                "/cache/corvane/0.1.9/linux-amd64", std::nullopt};
    return r;
  }

  Outcome check() const {
    // Looks the entry up under kPlatform, whatever launcher_.platform says; at() throws if a test
    // has removed it.
    return runtimeAnswer(launcher_, options_, given(),
                         launcher_.config.platforms.at(std::string(kPlatform)).entry);
  }

  // A complete runtime directory for the configured entry.
  void writeRuntime(const ManifestText& manifest = {}) const {
    // Writes the two files of the default manifest and no others. A test that lists more has to
    // create them itself, or they are reported as missing.
    tree_.file("rt/" + std::string(kEntry), kEntryContent, 0755);
    tree_.file("rt/assets/data.json", "{}");
    tree_.file("rt/runtime-package.json", manifest.text());
  }

  // Does not look at the items, since a failure can keep those found before it; callers that care
  // compare itemsOf() themselves.
  static void expectFailure(const Outcome& out, int code, std::string_view status,
                            std::string_view message) {
    EXPECT_EQ(out.code, code);
    EXPECT_EQ(statusName(out.response.status), status);
    EXPECT_EQ(out.response.message, message);
    // Fatal, because the next lines dereference the error.
    ASSERT_TRUE(out.response.error.has_value());
    EXPECT_EQ(out.response.error->code, status);
    EXPECT_EQ(out.response.error->message, message);
    EXPECT_FALSE(out.response.preparation.has_value());
    EXPECT_TRUE(out.response.nextInvocation.empty());
    EXPECT_TRUE(out.response.entryPath.empty());
  }

  // Compares the items in order and in full, so an extra one fails the test too. A prepare answer
  // carries a plan and no error, the reverse of a failure.
  static void expectPrepare(const Outcome& out, const std::vector<Item>& items) {
    EXPECT_EQ(out.code, 20);
    EXPECT_EQ(statusName(out.response.status), "prepare_required");
    EXPECT_FALSE(out.response.error.has_value());
    EXPECT_TRUE(out.response.preparation.has_value());
    EXPECT_TRUE(out.response.entryPath.empty());
    EXPECT_EQ(itemsOf(out.response), items);
  }

  TempTree tree_;
  Launcher launcher_;
  Options options_;
};

}  // namespace sl::test
