/*
 * Asks isatty about present streams only, and hands text to Stream::writeAll as it is, without
 * conversion.
 */
#include <unistd.h>

#include "platform/write/console.h"

namespace sl::console {

bool isTerminal(const Stream& stream) {
  return stream.present() && ::isatty(stream.handle()) == 1;
}

Error writeText(const Stream& stream, std::string_view text) {
  return stream.writeAll(text);
}

bool filesHaveExecuteBits() {
  return true;
}

}  // namespace sl::console
