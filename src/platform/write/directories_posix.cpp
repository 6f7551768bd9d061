#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fs.h"
#include "platform/os_error_posix.h"
#include "platform/write/directories.h"
#include "platform/write/directory_access_posix.h"

namespace sl::fs {

Error createDirectories(const std::string& path) {
  // Each prefix that ends before a "/" in turn; the root needs nothing.
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end != path.size() && path[end] != '/') continue;
    const std::string prefix = path.substr(0, end);
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return posix::pathError("mkdir", prefix, err);
  }
  return {};
}

Error setPermissions(const std::string& path, std::uint32_t permissions) {
  if (::chmod(path.c_str(), static_cast<mode_t>(permissions & 07777)) != 0) {
    return posix::pathError("chmod", path, errno);
  }
  return {};
}

Result<std::string> makeTemporaryDirectory(std::string_view prefix) {
  const char* base = ::getenv("TMPDIR");
  std::string pattern = base != nullptr && base[0] == '/' ? base : "/tmp";
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    return {{}, posix::pathError("mkdtemp", pattern, errno)};
  }
  return {std::string(buffer.data()), {}};
}

namespace {

// One directory of the tree being removed: the subdirectories it still
// holds (its other entries are gone), where its path ends in the path
// being built, and the identity of its parent, to know the parent again on
// the way back up.
struct Level {
  std::string name;
  std::vector<std::string> subdirectories;
  std::size_t parentPathLength = 0;
  DirectoryIdentity parent;
};

// Removes every entry of `dir` but its subdirectories, whose names it
// returns. Every name is read before any is removed: removing entries while
// the directory is being read may make the reading skip some. A link is
// removed as itself, never entered.
Result<std::vector<std::string>> removeAllButDirectories(const Directory& dir,
                                                         const std::string& path) {
  Result<std::vector<DirectoryEntry>> listed = dir.list(path);
  if (listed.error) return {{}, listed.error};
  const int fd = DirectoryAccess::handle(dir);
  std::vector<std::string> subdirectories;
  for (DirectoryEntry& entry : listed.value) {
    if (entry.type == FileType::kDirectory) {
      subdirectories.push_back(std::move(entry.name));
    } else if (::unlinkat(fd, entry.name.c_str(), 0) != 0) {
      return {{}, posix::pathError("unlink", path + "/" + entry.name, errno)};
    }
  }
  return {std::move(subdirectories), {}};
}

}  // namespace

Error removeTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? Error() : posix::pathError("stat", path, errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return posix::pathError("unlink", path, errno);
    return {};
  }
  // Depth first, with one directory open at a time however deep the tree:
  // each level keeps only the names of the subdirectories it has left, and
  // the way back up opens ".." and makes sure it is the directory the way
  // down came through. (A descriptor per level would run out at the
  // process's limit, a thousand or so on many systems.)
  Result<Directory> current = Directory::open(path);
  if (current.error) return current.error;
  std::string native = path;
  std::vector<Level> levels;
  Result<std::vector<std::string>> rest = removeAllButDirectories(current.value, native);
  if (rest.error) return rest.error;
  levels.push_back(Level{"", std::move(rest.value), 0, {}});
  for (;;) {
    Level& level = levels.back();
    if (!level.subdirectories.empty()) {
      std::string name = std::move(level.subdirectories.back());
      level.subdirectories.pop_back();
      const std::string child = native + "/" + name;
      Result<DirectoryIdentity> here = current.value.identity(native);
      if (here.error) return here.error;
      // A directory without search rights (a runtime unpacked with odd
      // modes) is opened after its owner's bits are restored.
      (void)::fchmodat(DirectoryAccess::handle(current.value), name.c_str(), 0700, 0);
      Result<Directory> opened = current.value.openChild(name, child);
      if (opened.error) return opened.error;
      rest = removeAllButDirectories(opened.value, child);
      if (rest.error) return rest.error;
      current.value = std::move(opened.value);
      levels.push_back(Level{std::move(name), std::move(rest.value), native.size(), here.value});
      native = child;
      continue;
    }
    if (levels.size() == 1) break;
    Result<Directory> parent =
        current.value.openParent(native.substr(0, level.parentPathLength), level.parent);
    if (parent.error) return parent.error;
    if (::unlinkat(DirectoryAccess::handle(parent.value), level.name.c_str(), AT_REMOVEDIR) != 0) {
      return posix::pathError("rmdir", native, errno);
    }
    native.resize(level.parentPathLength);
    current.value = std::move(parent.value);
    levels.pop_back();
  }
  current.value = Directory();
  if (::rmdir(path.c_str()) != 0) return posix::pathError("rmdir", path, errno);
  return {};
}

Result<std::string> makeDirectoryBeside(const std::string& target) {
  std::string trimmed = target;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  std::string pattern = parent + "." + name + ".tmp-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    return {{}, posix::pathError("mkdtemp", pattern, errno)};
  }
  return {std::string(buffer.data()), {}};
}

Error renameDirectory(const std::string& from, const std::string& to) {
  // rename() would replace an empty directory at `to`: refuse any.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return posix::pathError("rename", to, EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return posix::pathError("rename", to, errno);
  return {};
}

}  // namespace sl::fs
