#include "validation/runtime_path.h"

#include "config/rules.h"
#include "platform/fs.h"
#include "support/path_rules.h"

namespace sl {

Result<std::string> ordinaryRuntimePath(const std::string& runtimeRoot,
                                        std::string_view relativePath) {
  if (Error unsafe = validateRelativePath(relativePath)) return {{}, unsafe};
  std::string current = runtimeRoot;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relativePath.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment =
        relativePath.substr(start, last ? std::string_view::npos : slash - start);
    std::string candidate = joinPath(kNativeFlavor, current, segment);
    Result<fs::FileStatus> st = fs::status(candidate, /*followLinks=*/false);
    if (st.error) return {{}, st.error};
    // The link test comes first, so a link in the last position is reported
    // as a link rather than as a non-regular file.
    if (st.value.type == fs::FileType::kSymlink) {
      return {{}, Error::make(std::string(kRuntimePathLinkMessage))};
    }
    if (!last && st.value.type != fs::FileType::kDirectory) {
      return {{}, Error::make(std::string(kRuntimeParentMessage))};
    }
    if (last && st.value.type != fs::FileType::kRegular) {
      return {{}, Error::make(std::string(kRuntimeNotRegularMessage))};
    }
    current = std::move(candidate);
    if (last) return {std::move(current), {}};
    start = slash + 1;
  }
}

}  // namespace sl
