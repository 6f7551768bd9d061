#include <windows.h>

#include "platform/stream.h"

namespace sl {
namespace {

// A process started without a stream has a null handle in its place.
Stream standardStream(DWORD which) {
  const HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return Stream::absent();
  return Stream::fromHandle(h);
}

}  // namespace

Stream Stream::standardInput() {
  return standardStream(STD_INPUT_HANDLE);
}
Stream Stream::standardOutput() {
  return standardStream(STD_OUTPUT_HANDLE);
}
Stream Stream::standardError() {
  return standardStream(STD_ERROR_HANDLE);
}

bool Stream::writeOnce(std::string_view text) const {
  if (!present_) return false;
  // The bytes go out as they are: no carriage return is added and nothing
  // is converted for a console, whatever the handle is.
  DWORD written = 0;
  if (!::WriteFile(static_cast<HANDLE>(handle_), text.data(), static_cast<DWORD>(text.size()),
                   &written, nullptr)) {
    return false;
  }
  return written == text.size();
}

}  // namespace sl
