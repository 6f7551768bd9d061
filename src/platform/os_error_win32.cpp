/*
 * Turns a Windows error code into readable text, and joins that text with an operation and a path
 * into an Error. The system is asked first for its US English message, then for one in whatever
 * language it finds; if both fail or the message is blank, a built-in table answers, and after
 * that the bare number. The system allocates its message, so a small owner frees it on every way
 * out. The code comes in as an argument, and callers must take it from GetLastError before other
 * calls, since the lookup here can itself change that value.
 */
#include "platform/os_error_win32.h"

#include <windows.h>

namespace sl::win32 {
namespace {

// Owns the memory that FormatMessageW allocates, which has to be given back with LocalFree and not
// with delete or free.
class LocalBuffer {
 public:
  LocalBuffer() = default;
  // A copy would hold the same pointer, and the memory would be freed twice.
  LocalBuffer(const LocalBuffer&) = delete;
  LocalBuffer& operator=(const LocalBuffer&) = delete;
  ~LocalBuffer() {
    if (p_ != nullptr) ::LocalFree(p_);
  }
  // Hands out the address of the pointer for the system to fill in. What the pointer held before
  // is not freed, so this is for a buffer that is still empty.
  wchar_t** out() { return &p_; }
  const wchar_t* get() const { return p_; }

 private:
  wchar_t* p_ = nullptr;
};

struct CodeText {
  DWORD code;
  // Written without a final dot or line break, because these words are returned as they are, past
  // the trimming in systemText.
  const char* text;
};

// Words for the codes the kit's file and process work can meet, for a
// system that has no text for them (a stripped-down or emulated one). Codes
// that mingw-w64's headers lack are written as numbers.
constexpr CodeText kOwnTexts[] = {
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file"},
    {ERROR_ACCESS_DENIED, "Access is denied"},
    {ERROR_INVALID_HANDLE, "The handle is invalid"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command"},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation"},
    {ERROR_WRITE_PROTECT, "The media is write protected"},
    {ERROR_NOT_READY, "The device is not ready"},
    {ERROR_CRC, "Data error (cyclic redundancy check)"},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device"},
    {ERROR_READ_FAULT, "The system cannot read from the specified device"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process"},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the "
     "file"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full"},
    {ERROR_NOT_SUPPORTED, "The request is not supported"},
    {ERROR_BAD_NETPATH, "The network path was not found"},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available"},
    {ERROR_FILE_EXISTS, "The file exists"},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended"},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified"},
    {ERROR_DISK_FULL, "There is not enough space on the disk"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists"},
    {ERROR_BAD_EXE_FORMAT, "The file is not a valid Win32 application"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long"},
    {ERROR_EXE_MACHINE_TYPE_MISMATCH,
     "This version of the file is not compatible with the version of Windows you're running"},
    {ERROR_NO_DATA, "The pipe is being closed"},
    {ERROR_DIRECTORY, "The directory name is invalid"},
    {ERROR_DELETE_PENDING,
     "The file cannot be opened because it is in the process of being deleted"},
    {740, "The requested operation requires elevation"},  // ERROR_ELEVATION_REQUIRED
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application "
     "request"},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error"},
    {ERROR_USER_MAPPED_FILE,
     "The requested operation cannot be performed on a file with a user-mapped section open"},
    {1295, "The disk quota was exceeded"},  // ERROR_DISK_QUOTA_EXCEEDED
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client"},
    {ERROR_CANT_ACCESS_FILE, "The file cannot be accessed by the system"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system"},
    {ERROR_NOT_A_REPARSE_POINT, "The file or directory is not a reparse point"},
};

// The words of kOwnTexts, or "error N".
std::string ownText(DWORD code) {
  for (const CodeText& c : kOwnTexts) {
    if (c.code == code) return c.text;
  }
  return "error " + std::to_string(code);
}

}  // namespace

// Tries the sources from the most to the least specific, and each later one is used only when
// those before it gave nothing.
std::string systemText(unsigned long code) {
  // With ALLOCATE_BUFFER the system picks the size, so no message is cut short. IGNORE_INSERTS
  // leaves placeholders such as %1 in the text; without it the system would look for arguments,
  // and none are passed.
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  LocalBuffer buffer;
  // Because of ALLOCATE_BUFFER the parameter declared as LPWSTR really takes the address of a
  // pointer, hence the cast. The size of 0 is then only a minimum to allocate.
  DWORD n = ::FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<LPWSTR>(buffer.out()), 0, nullptr);
  if (n == 0) {
    // A system without the English messages fails the first call. Language 0 lets Windows go
    // through its own order of languages, so the text may then be in the user's language.
    n = ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<LPWSTR>(buffer.out()), 0,
                         nullptr);
  }
  if (n == 0) return ownText(code);
  std::wstring_view text(buffer.get(), n);
  // System messages usually end in a dot and a line break: "Access is denied.\r\n" loses the \n,
  // the \r and the dot, and "Access is denied" remains to close the "OP PATH: REASON" line.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  // A message made of nothing but trimmed characters counts as none.
  if (text.empty()) return ownText(code);
  // The view points into the buffer, so the text is converted here, before the buffer is freed on
  // return.
  return narrow(text);
}

bool isNotFound(unsigned long code) {
  // A share that a reachable server doesn't have (ERROR_BAD_NET_NAME) is not
  // among them: the server answered, so the path is unusable rather than
  // absent.
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
}

// With "open", "C:\a" and ERROR_FILE_NOT_FOUND, an English system gives "open C:\a: The system
// cannot find the file specified".
Error pathError(std::string_view op, std::string_view path, unsigned long code) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += systemText(code);
  // The kind depends on the code and not on the words, so it is the same in every system language.
  return Error::make(std::move(text), isNotFound(code) ? ErrorKind::kNotFound : ErrorKind::kPlain);
}

}  // namespace sl::win32
