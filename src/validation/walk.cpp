#include "validation/walk.h"

#include <utility>
#include <vector>

#include "support/path_rules.h"
#include "support/texts.h"

namespace sl {
namespace {

// One directory being walked: its sorted listing, the next entry to visit,
// and the lengths of the shared path buffers that lead to its entries (the
// directory's own path and the separator after it).
struct Frame {
  std::vector<fs::DirectoryEntry> entries;
  std::size_t next = 0;
  std::size_t nativeLength = 0;
  std::size_t relativeLength = 0;
};

}  // namespace

Error walkRuntimeTree(const std::string& runtimeDir,
                      const std::function<Error(const WalkEntry&)>& visit) {
  Result<fs::FileStatus> root = fs::status(runtimeDir, /*followLinks=*/false);
  if (root.error) return root.error;
  if (Error e = visit(WalkEntry{runtimeDir, ".", root.value.type})) return e;
  if (root.value.type != fs::FileType::kDirectory) return {};

  // Both paths are built in place: each frame remembers where its own
  // directory's path ends, so no entry copies the path of its parents.
  const char separator = pathSeparator(kNativeFlavor);
  std::string native = runtimeDir;
  std::string relative;
  std::vector<Frame> stack;

  Result<std::vector<fs::DirectoryEntry>> listing = fs::listDirectory(native);
  if (listing.error) return listing.error;
  if (native.empty() || !isPathSeparator(kNativeFlavor, native.back())) native += separator;
  stack.push_back(Frame{std::move(listing.value), 0, native.size(), 0});

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const fs::DirectoryEntry& entry = frame.entries[frame.next++];
    native.resize(frame.nativeLength);
    native += entry.name;
    relative.resize(frame.relativeLength);
    relative += entry.name;

    const fs::FileType type = entry.type;
    if (Error e = visit(WalkEntry{native, relative, type})) return e;
    if (type != fs::FileType::kDirectory) continue;

    // `frame` and `entry` are not used past this point: the push may move
    // the stack.
    listing = fs::listDirectory(native);
    if (listing.error) return listing.error;
    native += separator;
    relative += '/';
    stack.push_back(Frame{std::move(listing.value), 0, native.size(), relative.size()});
  }
  return {};
}

Error unsafeRuntimeEntryError(std::string relative) {
  std::string message(text::kUnsafeRuntimeEntryPrefix);
  message += relative;
  return Error::withDetail(std::move(message), ErrorKind::kUnsafeRuntimeEntry, std::move(relative));
}

Error validateRuntimeEntryTypes(const std::string& runtimeDir) {
  return walkRuntimeTree(runtimeDir, [](const WalkEntry& entry) -> Error {
    if (entry.type == fs::FileType::kDirectory) return {};
    // The listing's word is not enough: only the entry's own status,
    // without following a link, tells a regular file.
    Result<fs::FileStatus> st = fs::status(entry.nativePath, /*followLinks=*/false);
    if (st.error) return st.error;
    if (st.value.type != fs::FileType::kRegular) {
      return unsafeRuntimeEntryError(std::string(entry.relativePath));
    }
    return {};
  });
}

Error listUnsafeRuntimeEntries(const std::string& runtimeDir, std::vector<std::string>& unsafe) {
  return walkRuntimeTree(runtimeDir, [&](const WalkEntry& entry) -> Error {
    if (entry.type == fs::FileType::kDirectory) return {};
    Result<fs::FileStatus> st = fs::status(entry.nativePath, /*followLinks=*/false);
    if (st.error) return st.error;
    if (st.value.type != fs::FileType::kRegular) unsafe.emplace_back(entry.relativePath);
    return {};
  });
}

}  // namespace sl
