#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/os_error_posix.h"
#include "platform/write/directory_access_posix.h"
#include "platform/write/new_tree.h"

namespace sl::fs {

NameLimits nameLimits() {
  return NameLimits{255, false, 0};
}

namespace {

// The next "/"-separated name of `path` from `at`, which moves past it.
std::string_view nextName(std::string_view path, std::size_t& at) {
  const std::size_t slash = path.find('/', at);
  const std::string_view name =
      path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
  at = slash == std::string_view::npos ? path.size() + 1 : slash + 1;
  return name;
}

// `relative` split into the directory that holds it and its own name.
std::pair<std::string_view, std::string> split(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  if (slash == std::string_view::npos) return {{}, std::string(relative)};
  return {relative.substr(0, slash), std::string(relative.substr(slash + 1))};
}

}  // namespace

Result<NewTree> NewTree::create(const std::string& root) {
  Result<NewTree> result;
  if (::mkdir(root.c_str(), 0777) != 0) {
    result.error = posix::pathError("mkdir", root, errno);
    return result;
  }
  Result<Directory> dir = Directory::open(root);
  if (dir.error) {
    result.error = dir.error;
    return result;
  }
  result.value.rootDir_ = std::move(dir.value);
  result.value.root_ = root;
  return result;
}

std::string NewTree::nativePath(std::string_view relative) const {
  std::string path = root_;
  if (!relative.empty()) {
    path += '/';
    path += relative;
  }
  return path;
}

Result<const Directory*> NewTree::enter(std::string_view directory) {
  std::vector<std::string_view> names;
  for (std::size_t at = 0; !directory.empty() && at <= directory.size();) {
    names.push_back(nextName(directory, at));
  }
  // The levels the last directory shares with this one stay.
  std::size_t common = 0;
  while (common < chain_.size() && common < names.size() && chain_[common].name == names[common]) {
    ++common;
  }
  chain_.resize(common);
  // The path of the first `count` names, for messages.
  const auto pathOf = [&](std::size_t count) {
    const std::string_view& last = names[count - 1];
    return nativePath(directory.substr(
        0, static_cast<std::size_t>(last.data() - directory.data()) + last.size()));
  };
  // The deepest shared level lost its handle while the tree went deeper
  // still: it is opened again from the root, one name at a time.
  if (common > 0 && !chain_[common - 1].dir.isOpen()) {
    Directory walked;
    for (std::size_t i = 0; i < common; ++i) {
      Result<Directory> opened =
          (i == 0 ? rootDir_ : walked).openChild(chain_[i].name, pathOf(i + 1));
      if (opened.error) return {nullptr, opened.error};
      walked = std::move(opened.value);
    }
    chain_[common - 1].dir = std::move(walked);
  }
  for (std::size_t i = common; i < names.size(); ++i) {
    const Directory& from = chain_.empty() ? rootDir_ : chain_.back().dir;
    std::string name(names[i]);
    Result<Directory> opened = from.openChild(name, pathOf(i + 1));
    if (opened.error) return {nullptr, opened.error};
    chain_.push_back(Level{std::move(name), std::move(opened.value)});
    if (chain_.size() > kHeldDirectories) {
      chain_[chain_.size() - kHeldDirectories - 1].dir = Directory();
    }
  }
  return {chain_.empty() ? &rootDir_ : &chain_.back().dir, {}};
}

Error NewTree::makeDirectory(std::string_view relative) {
  const auto [directory, name] = split(relative);
  Result<const Directory*> in = enter(directory);
  if (in.error) return in.error;
  if (::mkdirat(DirectoryAccess::handle(*in.value), name.c_str(), 0777) != 0) {
    return posix::pathError("mkdir", nativePath(relative), errno);
  }
  return {};
}

Result<NewFile> NewTree::createFile(std::string_view relative) {
  Result<NewFile> result;
  const auto [directory, name] = split(relative);
  Result<const Directory*> in = enter(directory);
  if (in.error) {
    result.error = in.error;
    return result;
  }
  result.value.path_ = nativePath(relative);
  // O_EXCL: a new file, never one that exists or a link's target.
  const int fd = ::openat(DirectoryAccess::handle(*in.value), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    result.error = posix::pathError("create", result.value.path_, errno);
    return result;
  }
  result.value.handle_ = fd;
  result.value.open_ = true;
  return result;
}

void NewFile::close() {
  if (open_) ::close(handle_);
  open_ = false;
}

Error NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return posix::pathError("write", path_, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Error NewFile::finish(std::uint32_t permissions) {
  if (::fchmod(handle_, static_cast<mode_t>(permissions & 07777)) != 0) {
    return posix::pathError("chmod", path_, errno);
  }
  open_ = false;
  // Its own failure (a full disk on a network file system, say) is seen.
  if (::close(handle_) != 0) return posix::pathError("close", path_, errno);
  return {};
}

}  // namespace sl::fs
