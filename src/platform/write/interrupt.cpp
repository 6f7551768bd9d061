/*
 * Builds the kInterrupted error for a watch, with what() in its message.
 */
#include "platform/write/interrupt.h"

#include <string>

namespace sl::interrupt {

Error Watch::error() const {
  return Error::make(std::string("interrupted (") + what() + ")", ErrorKind::kInterrupted);
}

}  // namespace sl::interrupt
