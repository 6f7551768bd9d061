#include "kit/skill_root.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "skill_package/skill_package.h"
#include "support/unicode.h"

namespace sl::kit {
namespace {

constexpr std::string_view kSkillFile = "SKILL.md";

// Whether the usual file system of a platform finds a name by another
// spelling: NTFS ignores letter case, APFS and HFS+ (as macOS formats them
// by default) ignore case and Unicode normalization.
bool foldsNames(std::string_view platform) {
  return windowsPlatform(platform) || platform.starts_with("darwin-");
}

// The configured platforms whose file systems fold names, and those whose
// file systems compare bytes, as readable lists ("windows-amd64,
// darwin-arm64").
struct FileSystems {
  std::string folding;
  std::string exact;
};

FileSystems fileSystemsOf(const Config& config) {
  FileSystems fs;
  for (const auto& [platform, entry] : config.platforms) {
    std::string& list = foldsNames(platform) ? fs.folding : fs.exact;
    list += (list.empty() ? "" : ", ") + platform;
  }
  return fs;
}

}  // namespace

Findings skillRootFindings(const std::string& root, const Config& config) {
  Findings findings = checkSkillRoot(root, config, config.skillVersion, FindingScope::kEvery);
  Result<std::vector<fs::DirectoryEntry>> listing = fs::listDirectory(root);
  // A root that can't be listed: what the launcher's own queries found is
  // all there is to say.
  if (listing.error) return findings;
  const FileSystems systems = fileSystemsOf(config);

  // The reserved names by the listing, not by this host's lookups: the
  // host's file system may fold names where the configured platforms' do
  // not, or the other way round.
  std::erase_if(findings, [](const Finding& f) { return f.kind == FindingKind::kLegacyContent; });
  Findings legacy;
  for (std::string_view reserved : kLegacyNames) {
    for (const fs::DirectoryEntry& e : listing.value) {
      if (e.name == reserved) {
        legacy.push_back({FindingKind::kLegacyContent, e.name, {}, {}, {}});
      } else if (!systems.folding.empty() && unicode::sameNameLoosely(e.name, reserved)) {
        legacy.push_back({FindingKind::kLegacyContent,
                          e.name,
                          std::string(reserved),
                          e.name + ", which the launchers for " + systems.folding +
                              " find under the name " + std::string(reserved) +
                              " (their file systems ignore letter case)",
                          {}});
      }
    }
  }
  // In the launcher's order: SKILL.md first, then the reserved names.
  auto at = std::find_if(findings.begin(), findings.end(),
                         [](const Finding& f) { return f.kind != FindingKind::kSkillIdentity; });
  findings.insert(at, std::make_move_iterator(legacy.begin()),
                  std::make_move_iterator(legacy.end()));

  // SKILL.md by its exact name where a configured platform compares bytes.
  const bool exact = std::any_of(listing.value.begin(), listing.value.end(),
                                 [](const fs::DirectoryEntry& e) { return e.name == kSkillFile; });
  if (!exact && !systems.exact.empty()) {
    for (const fs::DirectoryEntry& e : listing.value) {
      if (!unicode::sameNameLoosely(e.name, kSkillFile)) continue;
      std::erase_if(findings,
                    [](const Finding& f) { return f.kind == FindingKind::kSkillIdentity; });
      findings.insert(findings.begin(),
                      Finding{FindingKind::kSkillIdentity,
                              std::string(kSkillFile),
                              "a file named SKILL.md, spelt so",
                              e.name + ", which the launchers for " + systems.exact +
                                  " do not find under the name SKILL.md (their file systems "
                                  "tell letter case apart)",
                              {}});
      break;
    }
  }
  return findings;
}

std::size_t identityLine(std::string_view skillFile, const Config& config) {
  Result<SkillIdentity> identity = parseSkillFrontMatter(skillFile);
  if (identity.error) return 0;
  if (identity.value.name != config.skillId) return identity.value.nameLine;
  if (identity.value.version != config.skillVersion) return identity.value.versionLine;
  return 0;
}

}  // namespace sl::kit
