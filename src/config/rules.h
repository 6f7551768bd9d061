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

inline constexpr std::string_view kHttpsUrlMessage = "地址必须是不含凭据、查询或片段的 HTTPS URL";
inline constexpr std::string_view kUnresolvedUrlMessage = "地址包含未解析模板或非法字符";

// An https URL with a host, without user information, query or fragment (a
// bare "?" or "#" at the end passes), and without "{", "}" or "\".
Error validateHttpsUrl(std::string_view url);

inline constexpr std::string_view kUnsafeRelativePathMessage = "必须是普通文件的安全相对路径";
inline constexpr std::string_view kControlCharacterMessage = "路径包含控制字符";
inline constexpr std::string_view kUnsafeSegmentMessage = "路径包含不安全片段";
inline constexpr std::string_view kDeviceNameMessage = "路径包含设备名称";

// A plain, portable, "/"-separated relative path that cannot leave its root,
// name a drive or a device, or hold control or wildcard characters. The same
// rule on every platform.
Error validateRelativePath(std::string_view path);

}  // namespace sl
