#include "kit/paths.h"

#include <string_view>

#include "platform/self.h"
#include "platform/write/file_write.h"
#include "support/error.h"
#include "support/path_rules.h"

namespace sl::kit {
namespace {

// The path with every link on its way resolved, or as it is when that
// can't be done (a directory that does not exist yet).
std::string resolved(const std::string& directory) {
  Result<std::string> real = fs::realDirectory(directory);
  return real.error ? directory : real.value;
}

}  // namespace

std::string absolutePath(const std::string& path) {
  if (isAbsolutePath(kNativeFlavor, path)) return cleanPath(kNativeFlavor, path);
  Result<std::string> cwd = self::currentDirectory();
  return cwd.error ? cleanPath(kNativeFlavor, path) : joinPath(kNativeFlavor, cwd.value, path);
}

bool inside(const std::string& path, const std::string& directory) {
  std::string file = absolutePath(path);
  const std::string parent = dirPath(kNativeFlavor, file);
  file = joinPath(kNativeFlavor, resolved(parent), std::string_view(file).substr(parent.size()));
  std::string dir = resolved(absolutePath(directory));
  if (dir.empty() || !isPathSeparator(kNativeFlavor, dir.back())) {
    dir += pathSeparator(kNativeFlavor);
  }
  return file.size() > dir.size() && file.compare(0, dir.size(), dir) == 0;
}

}  // namespace sl::kit
