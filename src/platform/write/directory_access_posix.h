// The descriptor of an open fs::Directory, for the writes the kit makes
// through it (platform/write/ alone; the launcher does not link this part).
#pragma once

#include "platform/fs.h"

namespace sl::fs {

struct DirectoryAccess {
  static int handle(const Directory& directory) { return directory.fd_; }
};

}  // namespace sl::fs
