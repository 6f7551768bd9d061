// What the system calls an open file, a pipe or a console: a descriptor on
// POSIX, a HANDLE on Windows. The classes that own one name it so.
#pragma once

namespace sl {

#if defined(_WIN32)
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

}  // namespace sl
