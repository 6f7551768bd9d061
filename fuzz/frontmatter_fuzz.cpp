// The SKILL.md front matter and its scalar forms.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "skill_package/frontmatter.h"
#include "support/unicode.h"

// Gives the same bytes to the front matter parser and, separately, to the scalar parser, and
// aborts when either breaks its property.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const sl::Result<sl::SkillIdentity> identity = sl::parseSkillFrontMatter(input);
  // A failed parse must hand back no partial identity, even if the name was read before the error.
  if (!identity.ok()) {
    SL_FUZZ_CHECK(identity.value.name.empty() && identity.value.version.empty(), input);
  }

  const sl::Result<std::string> scalar = sl::frontmatterScalar(input);
  const std::string_view trimmed = sl::unicode::trimSpace(input);
  // Emptiness is tested first because front() on an empty view is undefined; blank input must
  // therefore succeed with an empty value.
  if (trimmed.empty() || (trimmed.front() != '"' && trimmed.front() != '\'')) {
    // A plain scalar is the trimmed text itself.
    SL_FUZZ_CHECK(scalar.ok() && scalar.value == trimmed, input);
  }
  return 0;
}
