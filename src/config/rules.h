// Leaf rules for texts from the configuration, the command line, SKILL.md and
// runtime manifests: the skill identifier and version grammars, the HTTPS URL
// rule and the safe relative path rule. The grammars are matched by hand:
// there is nothing to compile at start-up and no regular-expression engine in
// the binary.
#pragma once

#include <string_view>

#include "support/error.h"

namespace sl {

// At most 64 bytes of lower-case ASCII letters and digits in groups joined by
// single hyphens.
bool validSkillId(std::string_view id);

// Semantic version, at most 128 bytes: MAJOR.MINOR.PATCH without leading
// zeros, optional "-" pre-release and "+" build identifiers of
// [0-9A-Za-z-] separated by dots (numeric pre-release identifiers may have
// leading zeros).
bool validVersion(std::string_view version);

// An https URL with a host, without user information, query or fragment (a
// bare "?" or "#" at the end passes), and without "{", "}" or "\".
Error validateHttpsUrl(std::string_view url);

// A plain, portable, "/"-separated relative path that cannot leave its root,
// name a drive or a device, or hold control or wildcard characters. The same
// rule on every platform.
Error validateRelativePath(std::string_view path);

}  // namespace sl
