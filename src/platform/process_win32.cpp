// The inherited-handle list of CreateProcess needs Windows Vista or later.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os_error_win32.h"
#include "platform/process.h"
#include "support/windows_command_line.h"

namespace sl::process {
namespace {

using win32::wide;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

Error startError(const Command& command, DWORD code) {
  // The only error CreateProcess gives for an unusable working directory.
  const bool directory = code == ERROR_DIRECTORY;
  std::string text = directory ? "chdir " : "exec ";
  text += directory ? command.workingDirectory : command.program;
  text += ": ";
  text += win32::systemText(code);
  return Error::make(std::move(text));
}

// An inheritable duplicate of a stream's handle, so that exactly the three
// streams, and no other handle of this process, reach the child. Nothing
// when the stream is absent or its handle can't be duplicated (a process
// started without that stream): the child then has none either.
Handle inheritableCopy(const Stream& stream) {
  if (!stream.present()) return {};
  const HANDLE source = static_cast<HANDLE>(stream.handle());
  if (source == nullptr || source == INVALID_HANDLE_VALUE) return {};
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), source, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return Handle(copy);
}

class AttributeList {
 public:
  AttributeList() = default;
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() {
    if (initialized_) ::DeleteProcThreadAttributeList(get());
  }

  // Room for one attribute; returns the system's error code, 0 on success.
  DWORD initialize() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(get(), 1, 0, &size)) return ::GetLastError();
    initialized_ = true;
    return 0;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
};

// "NAME=VALUE\0...\0\0" in the given order.
std::wstring environmentBlock(const std::vector<std::string>& entries) {
  std::wstring block;
  for (const std::string& entry : entries) {
    block += wide(entry);
    block.push_back(L'\0');
  }
  if (entries.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// Ctrl+C and Ctrl+Break reach every process of the console, the child
// included; the launcher stays to take the child's exit code. Windows has
// no way to send these on to another process, so there is nothing to
// forward.
BOOL WINAPI keepWaiting(DWORD event) {
  return (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? TRUE : FALSE;
}

// Registered only while the child runs, and with a handler rather than the
// "ignore" flag, which a child would inherit.
class ConsoleInterruptGuard {
 public:
  ConsoleInterruptGuard() { registered_ = ::SetConsoleCtrlHandler(keepWaiting, TRUE) != FALSE; }
  ConsoleInterruptGuard(const ConsoleInterruptGuard&) = delete;
  ConsoleInterruptGuard& operator=(const ConsoleInterruptGuard&) = delete;
  ~ConsoleInterruptGuard() {
    if (registered_) ::SetConsoleCtrlHandler(keepWaiting, FALSE);
  }

 private:
  bool registered_ = false;
};

}  // namespace

Result<int> run(const Command& command) {
  const std::wstring program = wide(command.program);
  std::wstring commandLine = wide(buildWindowsCommandLine(command.arguments));
  const std::wstring directory = wide(command.workingDirectory);
  std::wstring environment = environmentBlock(command.environment);

  const Handle input = inheritableCopy(command.standardInput);
  const Handle output = inheritableCopy(command.standardOutput);
  const Handle error = inheritableCopy(command.standardError);
  std::vector<HANDLE> inherited;
  for (const Handle* h : {&input, &output, &error}) {
    if (h->get() != nullptr) inherited.push_back(h->get());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = error.get();

  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  AttributeList attributes;
  if (!inherited.empty()) {
    if (DWORD code = attributes.initialize(); code != 0) return {1, startError(command, code)};
    if (!::UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                     nullptr)) {
      return {1, startError(command, ::GetLastError())};
    }
    startup.lpAttributeList = attributes.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  // The application name is given, so no search path is consulted and the
  // command line only tells the child its arguments.
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                        inherited.empty() ? FALSE : TRUE, flags, environment.data(),
                        directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo,
                        &info)) {
    return {1, startError(command, ::GetLastError())};
  }
  const Handle process(info.hProcess);
  const Handle thread(info.hThread);

  int code = 1;
  {
    const ConsoleInterruptGuard guard;
    DWORD exitCode = 0;
    if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(process.get(), &exitCode)) {
      // Exit codes are 32-bit here and go on unchanged.
      code = static_cast<int>(exitCode);
    }
  }
  return {code, {}};
}

}  // namespace sl::process
