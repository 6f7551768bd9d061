/*
 * Opens a walked file again by resolving its relative path first, which fills native_ and yields
 * the directory that holds it, and then opening its last name in that directory.
 */
#include "kit/tree_reader.h"

#include <utility>

#include "kit/english.h"

namespace sl::kit {

TreeReader::TreeReader(std::string root) : resolver_(std::move(root)) {}

Result<fs::InputFile> TreeReader::open(std::string_view relativePath) {
  Result<fs::FileStatus> st = resolver_.resolve(relativePath, native_);
  if (st.error) return {{}, Error::make("cannot read " + native_ + ": " + english(st.error))};
  const fs::Directory* parent = resolver_.resolvedParent();
  // The last name (the whole path when it holds no "/": npos + 1 is 0).
  const std::string name(relativePath.substr(relativePath.rfind('/') + 1));
  // When the resolver has no directory to give, the file is opened by its whole native path.
  Result<fs::InputFile> file = parent == nullptr ? fs::InputFile::open(native_)
                                                 : fs::InputFile::openIn(*parent, name, native_);
  if (file.error) return {{}, Error::wrap("cannot read " + native_ + ": ", file.error)};
  return file;
}

}  // namespace sl::kit
