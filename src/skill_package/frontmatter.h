// The SKILL.md front matter subset the launcher reads: the `name` and
// `version` keys between two "---" lines, each a plain, single- or
// double-quoted scalar. Pure text rules; reading the file is done by
// readSkillIdentity in skill_package.h.
#pragma once

#include <string>
#include <string_view>

#include "support/error.h"

namespace sl {

struct SkillIdentity {
  std::string name;
  std::string version;
  // The lines (from 1) they were read from, for the author's messages.
  std::size_t nameLine = 0;
  std::size_t versionLine = 0;
};

// The identity named by the front matter of a SKILL.md text (a leading UTF-8
// byte order mark is ignored; lines end with LF or CR LF). On failure both
// fields are empty.
Result<SkillIdentity> parseSkillFrontMatter(std::string_view content);

// The value of a front-matter line from the raw text after its first ":":
// trimmed, then read as a double-quoted string with escapes, a single-quoted
// string with '' for a quote, or else taken as it is.
Result<std::string> frontmatterScalar(std::string_view raw);

}  // namespace sl
