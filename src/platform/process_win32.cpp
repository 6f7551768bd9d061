// The launcher supports Windows 10 and later. Console handles are real
// handles there, so the standard streams fit the inherited-handle list
// whatever they are; jobs nest, so the child gets a job of its own even when
// the launcher already runs in one.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0A00
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/handle_win32.h"
#include "platform/os_error_win32.h"
#include "platform/process.h"
#include "support/windows_command_line.h"

namespace sl::process {
namespace {

using win32::wide;

using Handle = win32::UniqueHandle;

Error startError(const Command& command, DWORD code) {
  // The only error CreateProcess gives for an unusable working directory.
  const bool directory = code == ERROR_DIRECTORY;
  std::string text = directory ? "chdir " : "exec ";
  text += directory ? command.workingDirectory : command.program;
  text += ": ";
  text += win32::systemText(code);
  // Some systems start no program from a path beyond the classic limit,
  // whatever its prefix; say so rather than leave only "not found".
  if (!directory && wide(command.program).size() >= MAX_PATH) {
    text += " (the program's path is 260 characters or longer)";
  }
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

// The name of an environment entry: the text before the first "=" after
// the first character (the hidden "=C:=C:\\dir" entries start with one).
std::wstring_view nameOf(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

// "NAME=VALUE\0...\0\0", sorted by name without regard to letter case as
// Windows requires of a block it is given (ordinal upper-case comparison,
// no locale). Entries of the same name keep their order.
std::wstring environmentBlock(const std::vector<std::string>& entries) {
  std::vector<std::wstring> wideEntries;
  wideEntries.reserve(entries.size());
  std::size_t size = 2;
  for (const std::string& entry : entries) {
    wideEntries.push_back(wide(entry));
    size += wideEntries.back().size() + 1;
  }
  std::stable_sort(
      wideEntries.begin(), wideEntries.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring_view x = nameOf(a);
        const std::wstring_view y = nameOf(b);
        return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                      static_cast<int>(y.size()), TRUE) == CSTR_LESS_THAN;
      });
  std::wstring block;
  block.reserve(size);
  for (const std::wstring& entry : wideEntries) {
    block += entry;
    block.push_back(L'\0');
  }
  if (entries.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// A job that ends every process in it when its last handle closes: the
// launcher holds the only one, so the child and whatever it starts (unless
// it asks to break away) end with the launcher, however the launcher ends.
Handle killOnCloseJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return {};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    return {};
  }
  return job;
}

// What CreateProcess is given to start the command: the program itself, or
// cmd.exe for a batch file, which Windows would otherwise hand to cmd.exe
// with the C runtime's quoting, which cmd.exe does not read.
struct Invocation {
  std::wstring application;
  std::wstring commandLine;
};

Result<Invocation> invocationFor(const Command& command) {
  Invocation invocation;
  if (!isWindowsBatchFile(command.program)) {
    invocation.application = win32::apiPath(command.program);
    invocation.commandLine = wide(buildWindowsCommandLine(command.arguments));
    return {std::move(invocation), {}};
  }
  // cmd.exe can't run a batch file from a path beyond the classic limit.
  if (wide(command.program).size() >= MAX_PATH) {
    return {{},
            Error::make("exec " + command.program +
                        ": a batch file's path must be shorter than 260 characters")};
  }
  std::vector<std::string> arguments = command.arguments;
  if (arguments.empty()) arguments.push_back(command.program);
  arguments[0] = command.program;
  Result<std::string> line = buildWindowsBatchCommandLine(arguments);
  if (line.error) return {{}, Error::wrap("exec " + command.program + ": ", line.error)};
  // cmd.exe from the system directory, never one found by a search or named
  // by the environment.
  wchar_t system[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    return {{},
            Error::make("exec " + command.program + ": " + win32::systemText(::GetLastError()))};
  }
  invocation.application.assign(system, n);
  invocation.application += L"\\cmd.exe";
  invocation.commandLine = wide(line.value);
  return {std::move(invocation), {}};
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
  // Left registered: this process ends right after the child, and a Ctrl+C
  // that comes as the child exits must not replace its exit code.
  void keep() { registered_ = false; }

 private:
  bool registered_ = false;
};

}  // namespace

Result<int> run(const Command& command) {
  Result<Invocation> invocation = invocationFor(command);
  if (invocation.error) return {1, invocation.error};
  const std::wstring directory = wide(command.workingDirectory);
  // The system refuses a longer working directory with "the directory name
  // is invalid", which would say nothing of the cause.
  if (directory.size() >= MAX_PATH - 1) {
    return {1, Error::make("chdir " + command.workingDirectory +
                           ": a working directory must be shorter than 259 characters")};
  }
  std::wstring environment = environmentBlock(command.environment);

  const Handle input = inheritableCopy(command.standardInput);
  const Handle output = inheritableCopy(command.standardOutput);
  const Handle error = inheritableCopy(command.standardError);
  std::vector<HANDLE> inherited;
  for (const Handle* h : {&input, &output, &error}) {
    if (h->valid()) inherited.push_back(h->get());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  // No handle where a stream is absent: the child then has none either.
  startup.StartupInfo.hStdInput = input.valid() ? input.get() : nullptr;
  startup.StartupInfo.hStdOutput = output.valid() ? output.get() : nullptr;
  startup.StartupInfo.hStdError = error.valid() ? error.get() : nullptr;

  // Suspended until it is in the job, so that nothing it starts escapes.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  // Without a console of its own the launcher would give a console program
  // a new console window.
  if (::GetConsoleCP() == 0) flags |= CREATE_NO_WINDOW;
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

  // In place from before the child exists until its exit code is read: a
  // Ctrl+C at any moment in between reaches the child and leaves the
  // launcher waiting.
  ConsoleInterruptGuard guard;
  if (command.endsThisProcess) guard.keep();
  const Handle job = killOnCloseJob();

  // The application name is given, so no search path is consulted and the
  // command line only tells the child its arguments.
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(invocation.value.application.c_str(), invocation.value.commandLine.data(),
                        nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags,
                        environment.data(), directory.empty() ? nullptr : directory.c_str(),
                        &startup.StartupInfo, &info)) {
    return {1, startError(command, ::GetLastError())};
  }
  const Handle process(info.hProcess);
  const Handle thread(info.hThread);
  // A launcher inside a job that allows no job for its child (one with
  // limits on its user interface, or a system without nested jobs) starts
  // the child anyway: it stays in the launcher's job, and whoever made that
  // job decides when its processes end.
  if (job.valid()) ::AssignProcessToJobObject(job.get(), process.get());
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    // A child that never runs would keep the launcher waiting for its exit
    // forever: it is ended, and the start has failed.
    const DWORD code = ::GetLastError();
    ::TerminateProcess(process.get(), 1);
    return {1, startError(command, code)};
  }

  int code = 1;
  DWORD exitCode = 0;
  if (::WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0 &&
      ::GetExitCodeProcess(process.get(), &exitCode)) {
    // Exit codes are 32-bit here and go on unchanged.
    code = static_cast<int>(exitCode);
  }
  return {code, {}};
}

}  // namespace sl::process
