/*
 * Turns an errno value into a lower-case reason, and joins that reason with an operation and a
 * path into an Error. The words come from a table fixed at compile time; on Apple systems a second
 * lookup serves numbers the table lacks, and the bare number is the last resort, so there is
 * always some text. The error number comes in as an argument and errno itself is not read here, so
 * a caller has to save it before another call can change it. Nothing is shared or changed between
 * calls, and the returned strings own their characters.
 */
#include "platform/os_error_posix.h"

#include <cerrno>
#include <string_view>

#include "support/macos_errors.h"

namespace sl::posix {

namespace {

struct ErrnoText {
  int number;
  // Views a string literal, which lasts as long as the program, so a row owns nothing and the
  // table can be constexpr.
  std::string_view text;
};

// Every number of <cerrno> the standard names (and a few more a file system
// gives), in the words of the GNU C library's texts, lower-cased, so the
// same failure reads the same on every C library. Numbers that a system
// gives two names (EAGAIN and EWOULDBLOCK, ENOTSUP and EOPNOTSUPP on Linux)
// take the first entry's words.
constexpr ErrnoText kErrnoTexts[] = {
    {ENOENT, "no such file or directory"},
    {EACCES, "permission denied"},
    {EPERM, "operation not permitted"},
    {EEXIST, "file exists"},
    {ENOTDIR, "not a directory"},
    {EISDIR, "is a directory"},
    {ENOTEMPTY, "directory not empty"},
    {ELOOP, "too many levels of symbolic links"},
    {ENAMETOOLONG, "file name too long"},
    {ENOSPC, "no space left on device"},
    {EROFS, "read-only file system"},
    {EDQUOT, "disk quota exceeded"},
    {EFBIG, "file too large"},
    {EIO, "input/output error"},
    {EXDEV, "invalid cross-device link"},
    {EMLINK, "too many links"},
    {EBUSY, "device or resource busy"},
    {ETXTBSY, "text file busy"},
    {ESTALE, "stale file handle"},
    {ENOMEM, "cannot allocate memory"},
    {EMFILE, "too many open files"},
    {ENFILE, "too many open files in system"},
    {EOVERFLOW, "value too large for defined data type"},
    {ENOEXEC, "exec format error"},
    {E2BIG, "argument list too long"},
    {EAGAIN, "resource temporarily unavailable"},
    {EWOULDBLOCK, "resource temporarily unavailable"},
    {EINTR, "interrupted system call"},
    {EINVAL, "invalid argument"},
    {ENXIO, "no such device or address"},
    {ENODEV, "no such device"},
    {EPIPE, "broken pipe"},
    {EBADF, "bad file descriptor"},
    {ESPIPE, "illegal seek"},
    {ENOTTY, "inappropriate ioctl for device"},
    {EFAULT, "bad address"},
    {ESRCH, "no such process"},
    {ECHILD, "no child processes"},
    {EDEADLK, "resource deadlock avoided"},
    {ENOLCK, "no locks available"},
    {ENOSYS, "function not implemented"},
    {ENOTSUP, "operation not supported"},
    {EOPNOTSUPP, "operation not supported"},
    {ECANCELED, "operation canceled"},
    {EDOM, "numerical argument out of domain"},
    {ERANGE, "numerical result out of range"},
    {EILSEQ, "invalid or incomplete multibyte or wide character"},
    {ETIMEDOUT, "connection timed out"},
    {EALREADY, "operation already in progress"},
    {EINPROGRESS, "operation now in progress"},
    {EBADMSG, "bad message"},
    {EIDRM, "identifier removed"},
    {ENOMSG, "no message of desired type"},
    {ENOLINK, "link has been severed"},
    {EPROTO, "protocol error"},
    {EOWNERDEAD, "owner died"},
    {ENOTRECOVERABLE, "state not recoverable"},
    {EMSGSIZE, "message too long"},
    {ENOBUFS, "no buffer space available"},
    {EADDRINUSE, "address already in use"},
    {EADDRNOTAVAIL, "cannot assign requested address"},
    {EAFNOSUPPORT, "address family not supported by protocol"},
    {ECONNABORTED, "software caused connection abort"},
    {ECONNREFUSED, "connection refused"},
    {ECONNRESET, "connection reset by peer"},
    {EDESTADDRREQ, "destination address required"},
    {EHOSTUNREACH, "no route to host"},
    {EISCONN, "transport endpoint is already connected"},
    {ENETDOWN, "network is down"},
    {ENETRESET, "network dropped connection on reset"},
    {ENETUNREACH, "network is unreachable"},
    {ENOPROTOOPT, "protocol not available"},
    {ENOTCONN, "transport endpoint is not connected"},
    {ENOTSOCK, "socket operation on non-socket"},
    {EPROTONOSUPPORT, "protocol not supported"},
    {EPROTOTYPE, "protocol wrong type for socket"},
#if defined(ENODATA)
    {ENODATA, "no data available"},
#endif
#if defined(ENOSR)
    {ENOSR, "out of streams resources"},
#endif
#if defined(ENOSTR)
    {ENOSTR, "device not a stream"},
#endif
#if defined(ETIME)
    {ETIME, "timer expired"},
#endif
};

}  // namespace

// The scan stops at the first row that matches, so the order of rows matters only for numbers with
// two names. A switch could not hold both names where they are one number, as duplicate case
// labels don't compile.
std::string errnoText(int err) {
  for (const ErrnoText& e : kErrnoTexts) {
    if (e.number == err) return std::string(e.text);
  }
#if defined(__APPLE__)
  // An empty view means that this lookup has no words either. Without the check the reason after
  // the colon would be blank.
  if (const std::string_view own = macosErrorText(err); !own.empty()) return std::string(own);
#endif
  // Keeps the number for whoever reads the message: 9999, which has no row, gives "error 9999".
  return "error " + std::to_string(err);
}

// The path goes in as given, without quotes or escapes. With "chdir", "/x" and EACCES the text is
// "chdir /x: permission denied" and the kind is kPlain.
Error pathError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += errnoText(err);
  // ENOENT alone makes the kind kNotFound. ENOTDIR, which the system gives when a part on the way
  // to the path is not a directory, stays kPlain.
  return Error::make(std::move(text), err == ENOENT ? ErrorKind::kNotFound : ErrorKind::kPlain);
}

}  // namespace sl::posix
