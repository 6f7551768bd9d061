#include "skill_package/skill_package.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/fs.h"
#include "support/path_rules.h"
#include "texts/texts.h"

namespace sl {
namespace {

constexpr std::string_view kSkillFile = "SKILL.md";

bool isRegularFile(const std::string& path, bool followLinks) {
  const Result<fs::FileStatus> st = fs::status(path, followLinks);
  return st.ok() && st.value.type == fs::FileType::kRegular;
}

}  // namespace

Result<std::string> locateSkillRoot(const std::string& executablePath) {
  std::string dir = dirPath(kNativeFlavor, executablePath);
  for (;;) {
    if (isRegularFile(joinPath(kNativeFlavor, dir, kSkillFile), /*followLinks=*/true)) {
      return {std::move(dir), {}};
    }
    std::string parent = dirPath(kNativeFlavor, dir);
    if (parent == dir) return {{}, Error::make(std::string(text::kRootNotFoundMessage))};
    dir = std::move(parent);
  }
}

Result<SkillIdentity> readSkillIdentity(const std::string& path) {
  // A link is refused even when it leads to a regular file: SKILL.md belongs
  // to the package itself. The detail says what is there instead.
  const Result<fs::FileStatus> st = fs::status(path, /*followLinks=*/false);
  if (!st.ok() || st.value.type != fs::FileType::kRegular) {
    const Error notRegular = Error::withDetail(
        std::string(text::kSkillFileNotRegularMessage), ErrorKind::kSkillFileNotRegular,
        !st.ok()                                    ? ""
        : st.value.type == fs::FileType::kSymlink   ? "link"
        : st.value.type == fs::FileType::kDirectory ? "directory"
                                                    : "special");
    return {{}, st.ok() ? notRegular : notRegular.because(st.error)};
  }
  // Read through the limit plus one byte: the extra byte tells a file that
  // is too large from one of exactly the limit's size.
  fs::ReadResult read = fs::readFileLimited(path, kMaxSkillFileBytes + 1);
  if (read.openError) return {{}, read.openError};
  if (read.readError) {
    return {{},
            Error::of(ErrorKind::kSkillFileUnreadable, text::kSkillFileIncompleteReadMessage)
                .because(read.readError)};
  }
  if (read.bytes.size() > kMaxSkillFileBytes) {
    return {{}, Error::of(ErrorKind::kSkillFileTooLarge, text::kSkillFileIncompleteReadMessage)};
  }
  return parseSkillFrontMatter(read.bytes);
}

Findings checkSkillRoot(const std::string& root, const Config& config,
                        std::string_view targetVersion, FindingScope scope) {
  Findings findings;
  const Result<SkillIdentity> identity =
      readSkillIdentity(joinPath(kNativeFlavor, root, kSkillFile));
  if (!identity.ok() || identity.value.name != config.skillId ||
      identity.value.version != config.skillVersion || identity.value.version != targetVersion) {
    Finding f{FindingKind::kSkillIdentity, std::string(kSkillFile), {}, {}, identity.error};
    f.expected = "name " + config.skillId + ", version " + config.skillVersion;
    if (targetVersion != config.skillVersion) {
      f.expected += " (and the target version " + std::string(targetVersion) + ")";
    }
    if (identity.ok()) {
      f.found = "name " + identity.value.name + ", version " + identity.value.version;
    }
    findings.push_back(std::move(f));
  }

  // Every legacy name is one plain segment, which a join appends to the
  // cleaned root as it is: the root is joined and cleaned once.
  std::string path = joinPath(kNativeFlavor, root, "x");
  path.pop_back();
  const std::size_t rootLength = path.size();
  for (const std::string_view name : kLegacyNames) {
    path.resize(rootLength);
    path += name;
    const Result<fs::FileStatus> st = fs::status(path, /*followLinks=*/false);
    if (st.ok()) {
      findings.push_back({FindingKind::kLegacyContent, std::string(name), {}, {}, {}});
    } else if (!st.error.is(ErrorKind::kNotFound)) {
      findings.push_back(
          {FindingKind::kLegacyUnreadable, std::string(name), {}, {}, st.error, /*stops=*/true});
      if (scope == FindingScope::kUntilStop) break;
    }
  }
  return findings;
}

Findings checkSkillPackage(const std::string& executablePath, const Config& config,
                           std::string_view targetVersion, FindingScope scope) {
  const Result<std::string> root = locateSkillRoot(executablePath);
  if (!root.ok()) {
    return {{FindingKind::kNoSkillRoot, std::string(kSkillFile), {}, {}, root.error}};
  }
  return checkSkillRoot(root.value, config, targetVersion, scope);
}

}  // namespace sl
