// Link-free resolution of a manifest path below the runtime directory.
#pragma once

#include <string>
#include <string_view>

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

// ordinaryRuntimePath for a path that has already passed
// validateRelativePath, as every listed path of a consistent manifest has:
// the same answers without checking thousands of paths a second time. The
// native path is built in `nativePath` (whose capacity is reused from call
// to call); after a failure it holds the path that failed, not a result.
Error resolveValidatedRuntimePath(const RuntimeRoot& runtimeRoot, std::string_view relativePath,
                                  std::string& nativePath);

}  // namespace sl
