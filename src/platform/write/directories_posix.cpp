#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/os_error_posix.h"
#include "platform/write/directories.h"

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

// Empties the directory open as `fd` (which this function closes).
Error emptyDirectory(int fd, const std::string& path) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return posix::pathError("opendir", path, err);
  }
  // Every name is read before any is removed: removing entries while the
  // directory is being read may make readdir skip some.
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // readdir ends a listing it could not finish as it ends a whole one, and
  // only errno tells them apart: a directory not fully read would not be
  // emptied.
  if (errno != 0) {
    const int err = errno;
    ::closedir(dir);
    return posix::pathError("readdir", path, err);
  }
  Error result;
  for (const std::string& name : names) {
    const std::string child = path + "/" + name;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      result = posix::pathError("stat", child, errno);
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      // A directory without search rights (a runtime unpacked with odd
      // modes) is opened after its owner's bits are restored.
      (void)::fchmodat(::dirfd(dir), name.c_str(), 0700, 0);
      const int sub =
          ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        result = posix::pathError("open", child, errno);
        break;
      }
      if (Error e = emptyDirectory(sub, child)) {
        result = e;
        break;
      }
      if (::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0) {
        result = posix::pathError("rmdir", child, errno);
        break;
      }
    } else if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0) {
      result = posix::pathError("unlink", child, errno);
      break;
    }
  }
  ::closedir(dir);
  return result;
}

}  // namespace

Error removeTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? Error() : posix::pathError("stat", path, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return posix::pathError("open", path, errno);
    if (Error e = emptyDirectory(fd, path)) return e;
    if (::rmdir(path.c_str()) != 0) return posix::pathError("rmdir", path, errno);
    return {};
  }
  if (::unlink(path.c_str()) != 0) return posix::pathError("unlink", path, errno);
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
