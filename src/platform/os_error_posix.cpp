#include "platform/os_error_posix.h"

#include <cerrno>
#include <cstring>

#include "support/macos_errors.h"

namespace sl::posix {

std::string errnoText(int err) {
  switch (err) {
    case ENOENT:
      return "no such file or directory";
    case EACCES:
      return "permission denied";
    case EPERM:
      return "operation not permitted";
    case ENOTDIR:
      return "not a directory";
    case EISDIR:
      return "is a directory";
    case ELOOP:
      return "too many levels of symbolic links";
    case ENAMETOOLONG:
      return "file name too long";
    case EIO:
      return "input/output error";
    case ENOMEM:
      return "cannot allocate memory";
    case EMFILE:
      return "too many open files";
    case ENFILE:
      return "too many open files in system";
    case EOVERFLOW:
      return "value too large for defined data type";
    case ENOEXEC:
      return "exec format error";
    case ETXTBSY:
      return "text file busy";
    case E2BIG:
      return "argument list too long";
    case EAGAIN:
      return "resource temporarily unavailable";
    case ENXIO:
      return "no such device or address";
    case ENOSPC:
      return "no space left on device";
    case EPIPE:
      return "broken pipe";
    case EBADF:
      return "bad file descriptor";
    default:
      break;
  }
#if defined(__APPLE__)
  if (const std::string_view own = macosErrorText(err); !own.empty()) return std::string(own);
#endif
  return "error " + std::to_string(err);
}

Error pathError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += errnoText(err);
  return Error::make(std::move(text), err == ENOENT ? ErrorKind::kNotFound : ErrorKind::kPlain);
}

}  // namespace sl::posix
