#include "validation/runtime_path.h"

#include <utility>

#include "config/rules.h"
#include "platform/fs.h"
#include "support/path_rules.h"
#include "support/texts.h"

namespace sl {

RuntimeRoot::RuntimeRoot(std::string root) : root_(std::move(root)) {
  std::string prefix = root_;
  if (!prefix.empty() && !isPathSeparator(kNativeFlavor, prefix.back())) {
    prefix += pathSeparator(kNativeFlavor);
  }
  const std::string probe = joinPath(kNativeFlavor, root_, "x");
  if (probe.size() == prefix.size() + 1 && probe.starts_with(prefix) && probe.back() == 'x') {
    root_ = std::move(prefix);
    appendOnly_ = true;
  }
}

std::string RuntimeRoot::join(std::string_view segment) const {
  std::string joined;
  joinInto(joined, segment);
  return joined;
}

void RuntimeRoot::joinInto(std::string& out, std::string_view segment) const {
  if (!appendOnly_) {
    out = joinPath(kNativeFlavor, root_, segment);
    return;
  }
  out.reserve(root_.size() + segment.size());
  out.assign(root_);
  out.append(segment);
}

Error resolveValidatedRuntimePath(const RuntimeRoot& runtimeRoot, std::string_view relativePath,
                                  std::string& nativePath) {
  // One buffer holds the candidate: each segment is appended to the
  // current path once the path before it has passed.
  std::string& current = nativePath;
  current.reserve(runtimeRoot.size() + 1 + relativePath.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relativePath.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment =
        relativePath.substr(start, last ? std::string_view::npos : slash - start);
    // After the first join the path is clean, and a safe segment (no empty,
    // "." or ".." segment, no separator of any platform) keeps it so.
    if (start == 0) {
      runtimeRoot.joinInto(current, segment);
    } else {
      current += pathSeparator(kNativeFlavor);
      current += segment;
    }
    Result<fs::FileStatus> st = fs::status(current, /*followLinks=*/false);
    if (st.error) return st.error;
    // The link test comes first, so a link in the last position is reported
    // as a link rather than as a non-regular file.
    // The detail names the path up to the entry at fault.
    const auto refuse = [&](std::string_view message, ErrorKind kind) {
      return Error::withDetail(
          std::string(message), kind,
          std::string(relativePath.substr(0, last ? relativePath.size() : slash)));
    };
    if (st.value.type == fs::FileType::kSymlink) {
      return refuse(text::kRuntimePathLinkMessage, ErrorKind::kRuntimePathLink);
    }
    if (!last && st.value.type != fs::FileType::kDirectory) {
      return refuse(text::kRuntimeParentMessage, ErrorKind::kRuntimeParentNotDirectory);
    }
    if (last && st.value.type != fs::FileType::kRegular) {
      return refuse(text::kRuntimeNotRegularMessage, ErrorKind::kRuntimeNotRegular);
    }
    if (last) return {};
    start = slash + 1;
  }
}

Result<std::string> ordinaryRuntimePath(const std::string& runtimeRoot,
                                        std::string_view relativePath) {
  if (Error unsafe = validateRelativePath(relativePath)) return {{}, unsafe};
  std::string nativePath;
  if (Error e = resolveValidatedRuntimePath(RuntimeRoot(runtimeRoot), relativePath, nativePath)) {
    return {{}, e};
  }
  return {std::move(nativePath), {}};
}

}  // namespace sl
