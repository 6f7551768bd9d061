#include "validation/walk.h"

#include <utility>
#include <vector>

#include "support/path_rules.h"
#include "texts/texts.h"

namespace sl {
namespace {

// One directory being walked: its sorted listing, the next entry to visit,
// the lengths of the shared path buffers that lead to its entries (the
// directory's own path and the separator after it), and the directory
// itself while it is held open.
struct Frame {
  std::vector<fs::DirectoryEntry> entries;
  std::size_t next = 0;
  std::size_t pathLength = 0;  // the directory's own native path
  std::size_t nativeLength = 0;
  std::size_t relativeLength = 0;
  fs::Directory dir;
  // Recorded when the directory is closed, to know it again on reopening.
  fs::DirectoryIdentity identity;
};

}  // namespace

Error walkTree(const std::string& root, const std::function<Error(const WalkEntry&)>& visit,
               const UnreadableDirectory& unreadable) {
  Result<fs::FileStatus> rootStatus = fs::status(root, /*followLinks=*/false);
  if (rootStatus.error) return rootStatus.error;
  const WalkEntry top{root, ".", rootStatus.value.type};
  if (Error e = visit(top)) return e;
  if (top.type != fs::FileType::kDirectory || top.skipContents) return {};

  // A directory that can't be opened or listed ends the walk, unless the
  // caller goes on without it.
  const auto notListed = [&unreadable](const WalkEntry& dir, Error why) {
    return unreadable ? unreadable(dir, why) : why;
  };

  // Both paths are built in place: each frame remembers where its own
  // directory's path ends, so no entry copies the path of its parents. The
  // native path is for error texts (and Windows' queries), never walked
  // again by the system.
  const char separator = pathSeparator(kNativeFlavor);
  std::string native = root;
  std::string relative;
  std::vector<Frame> stack;
  // Frames below this index have their directories closed. Each closed
  // directory is opened again from its child (as "..") when the walk comes
  // back to it.
  std::size_t firstOpen = 0;

  Result<fs::Directory> opened = fs::Directory::open(native);
  if (opened.error) return notListed(top, opened.error);
  Result<std::vector<fs::DirectoryEntry>> listing = opened.value.list(native);
  if (listing.error) return notListed(top, listing.error);
  const std::size_t rootLength = native.size();
  if (native.empty() || !isPathSeparator(kNativeFlavor, native.back())) native += separator;
  stack.push_back(Frame{
      std::move(listing.value), 0, rootLength, native.size(), 0, std::move(opened.value), {}});

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      const std::size_t depth = stack.size() - 1;
      if (depth > 0 && firstOpen == depth) {
        // The parent was closed on the way down: it is opened again from
        // here, so that the walk can go on in it (or climb through it).
        Frame& parent = stack[depth - 1];
        Result<fs::Directory> reopened =
            frame.dir.openParent(native.substr(0, parent.pathLength), parent.identity);
        if (reopened.error) return reopened.error;
        parent.dir = std::move(reopened.value);
        firstOpen = depth - 1;
      }
      stack.pop_back();
      continue;
    }
    const fs::DirectoryEntry& entry = frame.entries[frame.next++];
    native.resize(frame.nativeLength);
    native += entry.name;
    relative.resize(frame.relativeLength);
    relative += entry.name;

    const WalkEntry visited{native, relative, entry.type, &frame.dir, &entry.name};
    if (Error e = visit(visited)) return e;
    if (visited.type != fs::FileType::kDirectory || visited.skipContents) continue;

    Result<fs::Directory> child = frame.dir.openChild(entry.name, native);
    if (child.ok()) listing = child.value.list(native);
    if (Error why = child.error ? child.error : listing.error) {
      if (Error e = notListed(visited, why)) return e;
      continue;
    }
    const std::size_t pathLength = native.size();
    native += separator;
    relative += '/';
    // `frame`, `entry` and `visited` are not used past this point: the push
    // may move the stack.
    stack.push_back(Frame{std::move(listing.value),
                          0,
                          pathLength,
                          native.size(),
                          relative.size(),
                          std::move(child.value),
                          {}});
    if (stack.size() - firstOpen > kOpenDirectories) {
      Frame& oldest = stack[firstOpen];
      Result<fs::DirectoryIdentity> id = oldest.dir.identity(native.substr(0, oldest.pathLength));
      if (id.error) return id.error;
      oldest.identity = id.value;
      oldest.dir = fs::Directory();
      ++firstOpen;
    }
  }
  return {};
}

Error unsafeRuntimeEntryError(std::string relative) {
  std::string message(text::kUnsafeRuntimeEntryPrefix);
  message += relative;
  return Error::withDetail(std::move(message), ErrorKind::kUnsafeRuntimeEntry, std::move(relative));
}

Error validateRuntimeEntryTypes(const std::string& runtimeDir) {
  return walkTree(runtimeDir, [](const WalkEntry& entry) -> Error {
    if (entry.type == fs::FileType::kDirectory) return {};
    // The listing's word is not enough: only the entry's own status,
    // without following a link, tells a regular file.
    Result<fs::FileStatus> st = entry.status();
    if (st.error) return st.error;
    if (st.value.type != fs::FileType::kRegular) {
      return unsafeRuntimeEntryError(std::string(entry.relativePath));
    }
    return {};
  });
}

Error listUnsafeRuntimeEntries(const std::string& runtimeDir, std::vector<std::string>& unsafe) {
  return walkTree(runtimeDir, [&](const WalkEntry& entry) -> Error {
    if (entry.type == fs::FileType::kDirectory) return {};
    Result<fs::FileStatus> st = entry.status();
    if (st.error) return st.error;
    if (st.value.type != fs::FileType::kRegular) unsafe.emplace_back(entry.relativePath);
    return {};
  });
}

}  // namespace sl
