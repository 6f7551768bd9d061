// A small Windows program that the tests start as a child (and, in the
// end-to-end tests, as the business program) to see what it was given.
// The first argument picks what it does:
//   args (or none)   writes every argument, the program name first, each
//                    followed by a NUL byte
//   cwd              writes its working directory
//   env              writes every environment entry followed by a NUL byte
//   cat              copies its standard input to its standard output
//   echo OUT ERR     writes OUT to standard output and ERR to standard error
//   exit N           ends with the 32-bit exit code N
//   spawn PROG ARGS  starts PROG with ARGS (PROG is also the program name),
//                    waits for it and writes "exit=N\n" with its exit code,
//                    which a Linux host can't see whole through Wine
//   linger DIR       creates DIR\\started, and after three seconds
//                    DIR\\survived, then ends
//   terminate FILE PROG ARGS
//                    starts PROG with ARGS, waits until FILE exists, ends
//                    PROG with TerminateProcess and writes "terminated\n"
// Output is UTF-8 and written as raw bytes.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/utf16.h"
#include "support/windows_command_line.h"

namespace {

std::string narrow(std::wstring_view text) {
  return sl::unicode::utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring wide(std::string_view text) {
  const std::u16string units = sl::unicode::utf8ToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

void write(DWORD which, std::string_view bytes) {
  DWORD n = 0;
  ::WriteFile(::GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
}

int spawn(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) args.push_back(narrow(argv[i]));
  std::wstring line = wide(sl::buildWindowsCommandLine(args));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    ::SetHandleInformation(::GetStdHandle(which), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
    write(STD_OUTPUT_HANDLE, "spawn failed: " + std::to_string(::GetLastError()) + "\n");
    return 125;
  }
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(info.hProcess, &code);
  ::CloseHandle(info.hProcess);
  ::CloseHandle(info.hThread);
  write(STD_OUTPUT_HANDLE, "exit=" + std::to_string(code) + "\n");
  return 0;
}

void touch(const std::wstring& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

int terminate(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 3; i < argc; ++i) args.push_back(narrow(argv[i]));
  std::wstring line = wide(sl::buildWindowsCommandLine(args));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(argv[3], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
    write(STD_OUTPUT_HANDLE, "spawn failed: " + std::to_string(::GetLastError()) + "\n");
    return 125;
  }
  for (int i = 0; i < 600 && ::GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i) {
    ::Sleep(100);
  }
  ::TerminateProcess(info.hProcess, 1);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  ::CloseHandle(info.hProcess);
  ::CloseHandle(info.hThread);
  write(STD_OUTPUT_HANDLE, "terminated\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring_view mode = argc > 1 ? argv[1] : L"";
  if (argc == 1 || mode == L"args") {
    std::string out;
    for (int i = 0; i < argc; ++i) out += narrow(argv[i]) + '\0';
    write(STD_OUTPUT_HANDLE, out);
  } else if (mode == L"cwd") {
    wchar_t buffer[32768];
    const DWORD n = ::GetCurrentDirectoryW(32768, buffer);
    write(STD_OUTPUT_HANDLE, narrow(std::wstring_view(buffer, n)));
  } else if (mode == L"env") {
    std::string out;
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* e = block; *e != L'\0'; e += std::wstring_view(e).size() + 1) {
      out += narrow(e) + '\0';
    }
    ::FreeEnvironmentStringsW(block);
    write(STD_OUTPUT_HANDLE, out);
  } else if (mode == L"cat") {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) &&
           n > 0) {
      write(STD_OUTPUT_HANDLE, std::string_view(buffer, n));
    }
  } else if (mode == L"echo" && argc == 4) {
    write(STD_OUTPUT_HANDLE, narrow(argv[2]));
    write(STD_ERROR_HANDLE, narrow(argv[3]));
  } else if (mode == L"exit" && argc == 3) {
    ::ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)));
  } else if (mode == L"spawn" && argc >= 3) {
    return spawn(argc, argv);
  } else if (mode == L"linger" && argc == 3) {
    const std::wstring dir = argv[2];
    touch(dir + L"\\started");
    ::Sleep(3000);
    touch(dir + L"\\survived");
  } else if (mode == L"terminate" && argc >= 4) {
    return terminate(argc, argv);
  } else {
    write(STD_ERROR_HANDLE, "unknown mode\n");
    return 126;
  }
  return 0;
}
