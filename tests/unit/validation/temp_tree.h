// Real temporary directory trees for the validation tests: files with given
// sizes and modes, links, named pipes, sockets, and trees deeper than the
// system's path limit (built and removed through directory descriptors).
// On Windows the same interface builds what the system has (files,
// directories and, where it may, symbolic links) and records why anything
// else could not be built, so that a test can skip what its system lacks.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.h"

namespace sl::test {

#if !defined(_WIN32)

// Names and types of the entries of the directory open at `fd` (the
// descriptor stays open).
inline std::vector<std::pair<std::string, bool>> entriesOf(int fd) {
  std::vector<std::pair<std::string, bool>> out;
  DIR* dir = ::fdopendir(::dup(fd));
  if (dir == nullptr) return out;
  ::rewinddir(dir);
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    out.emplace_back(name, S_ISDIR(st.st_mode));
  }
  ::closedir(dir);
  return out;
}

// Removes everything below the directory open at `fd` (which is closed).
// Grandchild directories are moved up before their parent is removed, so
// a tree of any depth goes with two descriptors open at a time.
inline void removeContents(int fd) {
  int moved = 0;
  // Bounded, so that an entry that can't be removed ends the loop.
  for (int pass = 0; pass < 100000; ++pass) {
    const auto entries = entriesOf(fd);
    if (entries.empty()) break;
    for (const auto& [name, isDir] : entries) {
      if (!isDir) {
        ::unlinkat(fd, name.c_str(), 0);
        continue;
      }
      ::fchmodat(fd, name.c_str(), 0700, 0);
      const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (child >= 0) {
        for (const auto& [inner, innerIsDir] : entriesOf(child)) {
          if (innerIsDir) {
            const std::string up = ".rm-" + std::to_string(moved++);
            ::renameat(child, inner.c_str(), fd, up.c_str());
          } else {
            ::unlinkat(child, inner.c_str(), 0);
          }
        }
        ::close(child);
      }
      ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
  }
  ::close(fd);
}

class TempTree {
 public:
  // `inMemory` puts the tree on /dev/shm when there is one: removing
  // thousands of nested directories on a disk file system mounted with
  // synchronous discards takes many seconds.
  explicit TempTree(bool inMemory = false) : root_(makeTempDirectory("sl-validation", inMemory)) {}
  ~TempTree() {
    ::chmod(root_.c_str(), 0700);
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) removeContents(fd);
    ::rmdir(root_.c_str());
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view rel) const {
    return rel.empty() ? root_ : root_ + "/" + std::string(rel);
  }

  // Creates the directories on the way as needed.
  void dir(std::string_view rel) const {
    std::string partial;
    std::size_t start = 0;
    while (start <= rel.size()) {
      std::size_t slash = rel.find('/', start);
      if (slash == std::string_view::npos) slash = rel.size();
      partial = std::string(rel.substr(0, slash));
      ::mkdir(path(partial).c_str(), 0755);
      start = slash + 1;
    }
  }
  void file(std::string_view rel, std::string_view content, mode_t mode = 0644) const {
    makeParent(rel);
    const std::string p = path(rel);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << p;
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  }
  void setMode(std::string_view rel, mode_t mode) const {
    ASSERT_EQ(::chmod(path(rel).c_str(), mode), 0);
  }
  void symlink(std::string_view rel, const std::string& target) const {
    makeParent(rel);
    ASSERT_EQ(::symlink(target.c_str(), path(rel).c_str()), 0);
  }
  void fifo(std::string_view rel) const {
    makeParent(rel);
    ASSERT_EQ(::mkfifo(path(rel).c_str(), 0644), 0);
  }
  // A bound UNIX socket; the descriptor is closed at once, the entry stays.
  // Bound through a relative name, since the full path may be longer than
  // sun_path allows.
  void socket(std::string_view rel) const {
    makeParent(rel);
    const std::string p = path(rel);
    const std::size_t slash = p.rfind('/');
    const std::string dirPath = p.substr(0, slash);
    const std::string name = p.substr(slash + 1);
    ASSERT_LT(name.size(), sizeof(sockaddr_un{}.sun_path));
    const int cwd = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::chdir(dirPath.c_str()), 0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.c_str(), name.size());
    const int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::close(fd);
    ASSERT_EQ(::fchdir(cwd), 0);
    ::close(cwd);
    ASSERT_EQ(rc, 0);
  }
  // Removes the entry at `rel` and everything below it.
  void remove(std::string_view rel) const {
    const std::string p = path(rel);
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      ::chmod(p.c_str(), 0700);
      const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (fd >= 0) removeContents(fd);
      ::rmdir(p.c_str());
    } else {
      ::unlink(p.c_str());
    }
  }
  // A chain of `depth` directories named `name` below `rel`, built through
  // descriptors so that it may grow past the system's path limit.
  // `leaf`, when given, is made at the bottom: a file of that name holding
  // `content`, or with `link` a symbolic link of that name to `content`.
  void deepChain(std::string_view rel, int depth, const char* name = "d",
                 const char* leaf = nullptr, std::string_view content = {},
                 bool link = false) const {
    dir(rel);
    int fd = ::open(path(rel).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
      if (::mkdirat(fd, name, 0755) != 0) {
        ASSERT_EQ(errno, EEXIST);
      }
      const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
      ::close(fd);
      ASSERT_GE(next, 0);
      fd = next;
    }
    if (leaf != nullptr && link) {
      ASSERT_EQ(::symlinkat(std::string(content).c_str(), fd, leaf), 0);
    } else if (leaf != nullptr) {
      const int out = ::openat(fd, leaf, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(out, 0);
      ASSERT_EQ(::write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
      ::close(out);
    }
    ::close(fd);
  }

  // Why something asked for could not be built; empty when everything was.
  const std::string& unavailable() const { return unavailable_; }

 private:
  void makeParent(std::string_view rel) const {
    const std::size_t slash = rel.rfind('/');
    if (slash != std::string_view::npos) dir(rel.substr(0, slash));
  }

  std::string root_;
  std::string unavailable_;  // every kind of entry can be built here
};

#else  // _WIN32

class TempTree {
 public:
  // The whole tree lives on the disk: Windows has no memory file system.
  explicit TempTree(bool /*inMemory*/ = false) : root_(makeTempDirectory("sl-validation")) {}
  ~TempTree() { removeTree(widePath(root_)); }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // The native path, with backslashes.
  std::string path(std::string_view rel) const {
    return rel.empty() ? root_ : root_ + "\\" + nativeRelative(rel);
  }

  void dir(std::string_view rel) const {
    std::size_t start = 0;
    while (start <= rel.size()) {
      std::size_t slash = rel.find('/', start);
      if (slash == std::string_view::npos) slash = rel.size();
      ::CreateDirectoryW(widePath(path(rel.substr(0, slash))).c_str(), nullptr);
      start = slash + 1;
    }
  }
  // The mode is POSIX's: Windows has no permission bits to set.
  void file(std::string_view rel, std::string_view content, int /*mode*/ = 0644) const {
    makeParent(rel);
    const std::string p = path(rel);
    const HANDLE h = ::CreateFileW(widePath(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << p << ": error " << ::GetLastError();
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
      ok = ::WriteFile(h, content.data() + done, want, &n, nullptr) && n > 0;
      done += n;
    }
    ::CloseHandle(h);
    ASSERT_TRUE(ok) << p;
  }
  void setMode(std::string_view, int) const {}
  void symlink(std::string_view rel, const std::string& target) const {
    makeParent(rel);
    if (!makeSymlink(path(rel), target)) unavailable_ = kNoSymlinks;
  }
  void fifo(std::string_view) const { unavailable_ = kNoSpecialFiles; }
  void socket(std::string_view) const { unavailable_ = kNoSpecialFiles; }
  void remove(std::string_view rel) const { removeTree(widePath(path(rel))); }
  void deepChain(std::string_view, int, const char* = "d", const char* = nullptr,
                 std::string_view = {}, bool = false) const {
    unavailable_ =
        "Windows limits paths to 32767 units, and the tree can't be built or removed "
        "relative to a directory handle the way a POSIX test does";
  }

  // Why something asked for could not be built; empty when everything was.
  const std::string& unavailable() const { return unavailable_; }

 private:
  void makeParent(std::string_view rel) const {
    const std::size_t slash = rel.rfind('/');
    if (slash != std::string_view::npos) dir(rel.substr(0, slash));
  }

  std::string root_;
  mutable std::string unavailable_;
};

#endif  // _WIN32

// For a row of a table whose tree this system can't build: says so and
// tells the caller to go on with the next row.
inline bool skipRow(const TempTree& tree, std::string_view row) {
  if (tree.unavailable().empty()) return false;
  std::cout << "[ NOT RUN  ] row \"" << row << "\": " << tree.unavailable() << "\n";
  return true;
}

}  // namespace sl::test
