// The Windows variant of xbfmt_run.h: runs the built xbfmt.exe as a user
// would, in a given directory, with standard input NUL, without the
// environment variable named after the program, and with its output and
// error streams captured through pipes.
#ifndef XBFMT_TESTS_XBFMT_RUN_WIN32_H_
#define XBFMT_TESTS_XBFMT_RUN_WIN32_H_

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cwctype>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"
#include "platform/win32_util.h"

namespace xbfmt_run {

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit
  std::string out;
  std::string err;
};

struct RunOptions {
  // File size limits have no Windows counterpart: a test that sets one
  // fails (and is skipped by name in the Windows build).
  long fileSizeLimit = -1;
  // Called again and again while the program runs, with its process id.
  std::function<void(pid_t)> whileRunning;
  // Starts the program in a process group of its own, so that a
  // Ctrl-Break sent to that group reaches it alone.
  bool ownProcessGroup = false;
  // Starts the program with no standard input and output (null handles;
  // nothing is captured from standard output then).
  bool closedInputAndOutput = false;
};

// One word of a command line as the C runtime splits it again: quoted when
// it holds blanks or quotes, with the backslashes before a quote doubled.
inline std::wstring QuoteWord(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The environment of this process without the program's own variable.
inline std::wstring EnvironmentWithoutXbfmt() {
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* p = strings; *p; p += wcslen(p) + 1) {
    std::wstring entry = p;
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name == L"xbfmt") continue;
    block += entry;
    block += L'\0';
  }
  ::FreeEnvironmentStringsW(strings);
  return block + L'\0';
}

inline RunResult Run(const std::string& directory, const std::vector<std::string>& words,
                     const RunOptions& options = {}) {
  using platform::win32::Wide;
  RunResult result;
  if (options.fileSizeLimit >= 0) {
    ADD_FAILURE() << "no file size limits on Windows";
    return result;
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) || !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe failed";
    return result;
  }
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);

  std::wstring command = QuoteWord(Wide(XBFMT_BINARY));
  for (const std::string& word : words) command += L" " + QuoteWord(Wide(word));
  std::wstring environment = EnvironmentWithoutXbfmt();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = options.closedInputAndOutput ? nullptr : null;
  startup.hStdOutput = options.closedInputAndOutput ? nullptr : outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT |
                      (options.ownProcessGroup ? CREATE_NEW_PROCESS_GROUP : 0);
  // Wine now and then refuses a start with an internal error that a second
  // attempt does not meet.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags,
                               environment.data(), Wide(directory).c_str(), &startup, &process);
    if (!started && ::GetLastError() != ERROR_INTERNAL_ERROR) break;
    if (!started) ::Sleep(50);
  }
  ::CloseHandle(outWrite);
  ::CloseHandle(errWrite);
  if (null != INVALID_HANDLE_VALUE) ::CloseHandle(null);
  if (!started) {
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    ADD_FAILURE() << "CreateProcessW failed: " << ::GetLastError();
    return result;
  }
  // One thread per pipe, so that neither fills while the other is read.
  auto drain = [](HANDLE pipe, std::string* sink) {
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
  };
  std::thread outReader(drain, outRead, &result.out);
  std::thread errReader(drain, errRead, &result.err);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    if (options.whileRunning) options.whileRunning(static_cast<pid_t>(process.dwProcessId));
    if (::WaitForSingleObject(process.hProcess, options.whileRunning ? 2 : 100) == WAIT_OBJECT_0)
      break;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "xbfmt did not finish in time";
      ::TerminateProcess(process.hProcess, 255);
      ::WaitForSingleObject(process.hProcess, INFINITE);
      break;
    }
  }
  outReader.join();
  errReader.join();
  ::CloseHandle(outRead);
  ::CloseHandle(errRead);
  DWORD code = 0;
  if (::GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  return result;
}

}  // namespace xbfmt_run

#endif  // XBFMT_TESTS_XBFMT_RUN_WIN32_H_
