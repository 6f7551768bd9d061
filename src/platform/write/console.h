// The kit's side of the standard streams and the host, for a person at a
// terminal: whether a stream is one, text written so that it shows as
// written, and whether files carry execute bits. Linked by the kit alone:
// the launcher's answer is bytes, written by Stream::writeAll.
#pragma once

#include <string_view>

#include "platform/stream.h"
#include "support/error.h"

namespace sl::console {

// Whether the stream is a terminal (a console on Windows), where a person
// reads it.
bool isTerminal(const Stream& stream);

// Stream::writeAll, except that on a Windows console the UTF-8 text goes
// through the console's wide API, so that it shows as written whatever the
// console's code page.
Error writeText(const Stream& stream, std::string_view text);

// Whether this system's files carry execute bits (fs::FileStatus's
// permissions hold them): true on POSIX systems, false on Windows.
bool filesHaveExecuteBits();

}  // namespace sl::console
