// System errors in words: every error number the standard names (and the
// codes Windows gives for the same failures) reads as a reason, never as a
// bare "error 28".
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>

#include "platform/os_error_win32.h"
#else
#include <cerrno>

#include "platform/os_error_posix.h"
#endif

namespace sl {
namespace {

#if !defined(_WIN32)

// The values of std::errc are this system's errno numbers, so the list can be written without
// knowing the numbers themselves.
TEST(ErrnoText, EveryStandardNumberHasWords) {
  using std::errc;
  // Some names may share a number, as operation_would_block and resource_unavailable_try_again do
  // on Linux; such a number is merely tried twice.
  const errc all[] = {
      errc::address_family_not_supported,
      errc::address_in_use,
      errc::address_not_available,
      errc::already_connected,
      errc::argument_list_too_long,
      errc::argument_out_of_domain,
      errc::bad_address,
      errc::bad_file_descriptor,
      errc::bad_message,
      errc::broken_pipe,
      errc::connection_aborted,
      errc::connection_already_in_progress,
      errc::connection_refused,
      errc::connection_reset,
      errc::cross_device_link,
      errc::destination_address_required,
      errc::device_or_resource_busy,
      errc::directory_not_empty,
      errc::executable_format_error,
      errc::file_exists,
      errc::file_too_large,
      errc::filename_too_long,
      errc::function_not_supported,
      errc::host_unreachable,
      errc::identifier_removed,
      errc::illegal_byte_sequence,
      errc::inappropriate_io_control_operation,
      errc::interrupted,
      errc::invalid_argument,
      errc::invalid_seek,
      errc::io_error,
      errc::is_a_directory,
      errc::message_size,
      errc::network_down,
      errc::network_reset,
      errc::network_unreachable,
      errc::no_buffer_space,
      errc::no_child_process,
      errc::no_link,
      errc::no_lock_available,
      errc::no_message,
      errc::no_protocol_option,
      errc::no_space_on_device,
      errc::no_such_device_or_address,
      errc::no_such_device,
      errc::no_such_file_or_directory,
      errc::no_such_process,
      errc::not_a_directory,
      errc::not_a_socket,
      errc::not_connected,
      errc::not_enough_memory,
      errc::not_supported,
      errc::operation_canceled,
      errc::operation_in_progress,
      errc::operation_not_permitted,
      errc::operation_not_supported,
      errc::operation_would_block,
      errc::owner_dead,
      errc::permission_denied,
      errc::protocol_error,
      errc::protocol_not_supported,
      errc::read_only_file_system,
      errc::resource_deadlock_would_occur,
      errc::resource_unavailable_try_again,
      errc::result_out_of_range,
      errc::state_not_recoverable,
      errc::text_file_busy,
      errc::timed_out,
      errc::too_many_files_open_in_system,
      errc::too_many_files_open,
      errc::too_many_links,
      errc::too_many_symbolic_link_levels,
      errc::value_too_large,
      errc::wrong_protocol_type,
  };
  for (errc e : all) {
    const int number = static_cast<int>(e);
    const std::string text = posix::errnoText(number);
    // Numbers without words come back as "error " and the number, so that beginning gives away a
    // missing entry. The system's own message in the failure output tells which one it is.
    EXPECT_FALSE(text.starts_with("error ")) << number << " " << std::make_error_code(e).message();
  }
  // What a full disk, a read-only one and an existing file read as.
  EXPECT_EQ(posix::errnoText(ENOSPC), "no space left on device");
  // The loop only rules out the fallback; these lines fix the exact wording, in lower case and
  // without a full stop.
  EXPECT_EQ(posix::errnoText(EROFS), "read-only file system");
  EXPECT_EQ(posix::errnoText(EEXIST), "file exists");
  // std::errc has no name for EDQUOT, so the loop can't reach it and it needs a line of its own.
  EXPECT_EQ(posix::errnoText(EDQUOT), "disk quota exceeded");
  // An unknown number must still appear in the text, or the reader would have nothing to look up.
  EXPECT_EQ(posix::errnoText(100000), "error 100000");  // no number of any system
  // The action and the path come first, then the same words errnoText() gives, so a change of
  // wording there also changes these messages.
  const Error e = posix::pathError("open", "/x/y", EACCES);
  EXPECT_EQ(e.message(), "open /x/y: permission denied");
}

#else

TEST(SystemText, TheCodesOfFileAndProcessWorkHaveWords) {
  // A fixed selection, since Windows codes have no counterpart here to the list of std::errc.
  // Codes for similar failures, such as the two for a full disk, are listed separately because
  // each needs its own lookup.
  const DWORD codes[] = {
      ERROR_FILE_NOT_FOUND,     ERROR_PATH_NOT_FOUND,
      ERROR_ACCESS_DENIED,      ERROR_WRITE_PROTECT,
      ERROR_SHARING_VIOLATION,  ERROR_LOCK_VIOLATION,
      ERROR_HANDLE_DISK_FULL,   ERROR_DISK_FULL,
      ERROR_FILE_EXISTS,        ERROR_ALREADY_EXISTS,
      ERROR_DIR_NOT_EMPTY,      ERROR_INVALID_NAME,
      ERROR_DIRECTORY,          ERROR_FILENAME_EXCED_RANGE,
      ERROR_BROKEN_PIPE,        ERROR_BAD_EXE_FORMAT,
      ERROR_PRIVILEGE_NOT_HELD, ERROR_DISK_QUOTA_EXCEEDED,
      ERROR_NOT_READY,          ERROR_INVALID_PARAMETER,
      ERROR_DELETE_PENDING,
  };
  // Only the form of the text is checked, not its wording.
  for (DWORD code : codes) {
    const std::string text = win32::systemText(code);
    EXPECT_FALSE(text.empty()) << code;
    // The same sign of a missing entry as in the POSIX test: the bare number in place of a reason.
    EXPECT_FALSE(text.starts_with("error ")) << code;
    // The message texts Windows supplies commonly end in a full stop; the words returned here must
    // not, so that they can stand inside a longer message.
    EXPECT_NE(text.back(), '.') << code;
  }
}

#endif

}  // namespace
}  // namespace sl
