#include "validation/runtime_path.h"

#include <utility>

#include "config/rules.h"
#include "platform/fs.h"
#include "support/path_rules.h"
#include "texts/texts.h"
#include "validation/walk.h"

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

namespace {

// The status of a segment judged: a link first, so that a link in the last
// position is reported as a link rather than as a non-regular file. The
// error's detail names the path up to the entry at fault.
Error judgeSegment(const fs::FileStatus& st, bool last, std::string_view upTo) {
  const auto refuse = [&](std::string_view message, ErrorKind kind) {
    return Error::withDetail(std::string(message), kind, std::string(upTo));
  };
  if (st.type == fs::FileType::kSymlink) {
    return refuse(text::kRuntimePathLinkMessage, ErrorKind::kRuntimePathLink);
  }
  if (!last && st.type != fs::FileType::kDirectory) {
    return refuse(text::kRuntimeParentMessage, ErrorKind::kRuntimeParentNotDirectory);
  }
  if (last && st.type != fs::FileType::kRegular) {
    return refuse(text::kRuntimeNotRegularMessage, ErrorKind::kRuntimeNotRegular);
  }
  return {};
}

std::string_view lastSegmentOf(std::string_view relativePath) {
  const std::size_t slash = relativePath.rfind('/');
  return slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1);
}

}  // namespace

RuntimeResolver::RuntimeResolver(std::string runtimeRoot)
    : root_(runtimeRoot), rootPath_(std::move(runtimeRoot)) {}

Result<fs::FileStatus> RuntimeResolver::resolveByWholePaths(std::string_view relativePath,
                                                            std::string& nativePath) const {
  // One buffer holds the candidate: each segment is appended to the
  // current path once the path before it has passed.
  std::string& current = nativePath;
  current.reserve(root_.size() + 1 + relativePath.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relativePath.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment =
        relativePath.substr(start, last ? std::string_view::npos : slash - start);
    // After the first join the path is clean, and a safe segment (no empty,
    // "." or ".." segment, no separator of any platform) keeps it so.
    if (start == 0) {
      root_.joinInto(current, segment);
    } else {
      current += pathSeparator(kNativeFlavor);
      current += segment;
    }
    Result<fs::FileStatus> st = fs::status(current, /*followLinks=*/false);
    if (st.error) return st;
    if (Error e = judgeSegment(st.value, last,
                               relativePath.substr(0, last ? relativePath.size() : slash)))
      return {{}, e};
    if (last) return st;
    start = slash + 1;
  }
}

Result<fs::FileStatus> RuntimeResolver::resolve(std::string_view relativePath,
                                                std::string& nativePath) {
  lastResolvedByHandles_ = false;
  if (!rootTried_) {
    rootTried_ = true;
    // A root that can't be opened as a directory of its own (a link to one,
    // or a missing one) is resolved by whole paths, which tell the same.
    Result<fs::Directory> root = fs::Directory::open(rootPath_);
    if (root.ok()) rootDir_ = std::move(root.value);
  }
  if (!rootDir_.isOpen()) return resolveByWholePaths(relativePath, nativePath);

  // The directories this path shares with the last one are open already
  // (when the deepest of them still is).
  std::size_t shared = 0;
  for (std::size_t start = 0; shared < chain_.size();) {
    const std::size_t slash = relativePath.find('/', start);
    if (slash == std::string_view::npos) break;
    if (relativePath.substr(start, slash - start) != chain_[shared].name) break;
    ++shared;
    start = slash + 1;
  }
  if (shared > 0 && shared - 1 < firstOpen_) shared = 0;
  chain_.resize(shared);
  if (shared == 0) firstOpen_ = 0;

  std::string& current = nativePath;
  current.reserve(root_.size() + 1 + relativePath.size());
  std::string segmentName;
  std::size_t index = 0;
  for (std::size_t start = 0;; ++index) {
    const std::size_t slash = relativePath.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment =
        relativePath.substr(start, last ? std::string_view::npos : slash - start);
    if (start == 0) {
      root_.joinInto(current, segment);
    } else {
      current += pathSeparator(kNativeFlavor);
      current += segment;
    }
    start = slash + 1;
    if (index < shared) continue;
    const fs::Directory& dir = index == 0 ? rootDir_ : chain_[index - 1].dir;
    segmentName.assign(segment);
    Result<fs::FileStatus> st = dir.status(segmentName, current);
    if (st.error) return st;
    if (Error e = judgeSegment(st.value, last,
                               relativePath.substr(0, last ? relativePath.size() : slash)))
      return {{}, e};
    if (last) {
      lastResolvedByHandles_ = true;
      return st;
    }
    Result<fs::Directory> child = dir.openChild(segmentName, current);
    if (child.error) {
      chain_.clear();
      firstOpen_ = 0;
      return resolveByWholePaths(relativePath, nativePath);
    }
    chain_.push_back(Level{segmentName, std::move(child.value)});
    if (chain_.size() - firstOpen_ > kOpenDirectories) {
      chain_[firstOpen_].dir = fs::Directory();
      ++firstOpen_;
    }
  }
}

const fs::Directory* RuntimeResolver::resolvedParent() const {
  if (!lastResolvedByHandles_) return nullptr;
  return chain_.empty() ? &rootDir_ : &chain_.back().dir;
}

fs::ReadResult RuntimeResolver::readResolved(std::string_view relativePath,
                                             const std::string& nativePath,
                                             std::size_t limit) const {
  const fs::Directory* dir = resolvedParent();
  if (dir == nullptr) return fs::readFileLimited(nativePath, limit);
  return dir->readFileLimited(std::string(lastSegmentOf(relativePath)), nativePath, limit);
}

Result<std::string> ordinaryRuntimePath(const std::string& runtimeRoot,
                                        std::string_view relativePath) {
  if (Error unsafe = validateRelativePath(relativePath)) return {{}, unsafe};
  std::string nativePath;
  RuntimeResolver resolver(runtimeRoot);
  Result<fs::FileStatus> st = resolver.resolve(relativePath, nativePath);
  if (st.error) return {{}, st.error};
  return {std::move(nativePath), {}};
}

}  // namespace sl
