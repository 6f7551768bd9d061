// Link-free resolution of a manifest path below the runtime directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "support/error.h"

namespace sl {

// Checks `relativePath` with validateRelativePath, then looks at each of its
// segments below `runtimeRoot` without following links: every parent must
// be a directory and the last segment a regular file. Returns the native
// path of that file. A failed status query is returned unchanged, so a
// missing segment keeps its kNotFound kind (and names that segment's path).
Result<std::string> ordinaryRuntimePath(const std::string& runtimeRoot,
                                        std::string_view relativePath);

// Joins single safe segments (as validateRelativePath admits them) to one
// runtime root, giving what joinPath gives. Whether the root needs lexical
// cleaning is settled once, by a probe join: when the probe shows that a
// join only appends the segment, every join is an append.
class RuntimeRoot {
 public:
  explicit RuntimeRoot(std::string root);
  std::string join(std::string_view segment) const;
  // The same join written into `out`, whose capacity is kept where it can be.
  void joinInto(std::string& out, std::string_view segment) const;
  // Length of the root as joins begin with it.
  std::size_t size() const { return root_.size(); }

 private:
  std::string root_;
  bool appendOnly_ = false;
};

// ordinaryRuntimePath for paths that have already passed
// validateRelativePath, as every listed path of a consistent manifest has:
// the same answers without checking thousands of paths a second time.
//
// Each segment is looked at relative to the open directory that holds it,
// so a deep path costs one name's lookup per segment and is bounded by no
// path-length limit. Listed files come in runs that share their
// directories; the directories of the last resolved path stay open (at most
// a few of them), and a run looks at and opens each of its directories
// once. Where a directory can't be opened although its status says it is
// one (searchable but not readable), the path is resolved again by whole
// paths, as a system without open directories would.
class RuntimeResolver {
 public:
  explicit RuntimeResolver(std::string runtimeRoot);

  // Resolves `relativePath`: the native path is built in `nativePath`
  // (whose capacity is reused from call to call), and the result is the
  // status of the file. After a failure `nativePath` holds the path that
  // failed, not a result.
  Result<fs::FileStatus> resolve(std::string_view relativePath, std::string& nativePath);

  // Reads the file that the last successful resolve() found, at
  // `nativePath`, through the directory that holds it.
  fs::ReadResult readResolved(std::string_view relativePath, const std::string& nativePath,
                              std::size_t limit) const;

  // The open directory that holds the file the last successful resolve()
  // found; null when that path was resolved by whole paths.
  const fs::Directory* resolvedParent() const;

 private:
  struct Level {
    std::string name;
    fs::Directory dir;
  };

  Result<fs::FileStatus> resolveByWholePaths(std::string_view relativePath,
                                             std::string& nativePath) const;

  RuntimeRoot root_;
  std::string rootPath_;
  fs::Directory rootDir_;
  bool rootTried_ = false;
  // The open directories of the last resolved path, first segment first;
  // those before firstOpen_ have been closed again to bound how many are
  // held.
  std::vector<Level> chain_;
  std::size_t firstOpen_ = 0;
  // Segments of the last resolved path held in chain_ (its directories).
  bool lastResolvedByHandles_ = false;
};

}  // namespace sl
