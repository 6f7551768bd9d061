/*
 * Moves and closes a NewFile for both platforms: open_, not the handle's value, marks the owner,
 * so a move clears it in the source.
 */
#include "platform/write/new_tree.h"

#include <utility>

namespace sl::fs {

NewFile::NewFile(NewFile&& other) noexcept
    : handle_(other.handle_),
      open_(std::exchange(other.open_, false)),
      path_(std::move(other.path_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    open_ = std::exchange(other.open_, false);
    path_ = std::move(other.path_);
  }
  return *this;
}

NewFile::~NewFile() {
  close();
}

}  // namespace sl::fs
