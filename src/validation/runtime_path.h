// Link-free resolution of a manifest path below the runtime directory.
#pragma once

#include <string>
#include <string_view>

#include "support/error.h"

namespace sl {

inline constexpr std::string_view kRuntimePathLinkMessage = "运行时必需文件路径不能包含链接";
inline constexpr std::string_view kRuntimeParentMessage = "运行时父路径不是目录";
inline constexpr std::string_view kRuntimeNotRegularMessage = "运行时必需文件必须是普通文件";

// Checks `relativePath` with validateRelativePath, then looks at each of its
// segments below `runtimeRoot` without following links: every parent must
// be a directory and the last segment a regular file. Returns the native
// path of that file. A failed status query is returned unchanged, so a
// missing segment keeps its kNotFound kind (and names that segment's path).
Result<std::string> ordinaryRuntimePath(const std::string& runtimeRoot,
                                        std::string_view relativePath);

}  // namespace sl
