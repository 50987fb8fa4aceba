// Runs the built xbfmt as a user would: in a given directory, with standard
// input /dev/null, without the environment variable named after the program,
// and with its output and error streams captured.
#ifndef XBFMT_TESTS_XBFMT_RUN_H_
#define XBFMT_TESTS_XBFMT_RUN_H_

#ifdef _WIN32
#include "xbfmt_run_win32.h"  // CreateProcessW instead of fork and exec
#else

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace xbfmt_run {

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

struct RunOptions {
  // When not negative, writes to any file beyond this many bytes fail (the
  // program sees EFBIG; SIGXFSZ is ignored).
  long fileSizeLimit = -1;
  // With fileSizeLimit: SIGXFSZ keeps its default action instead of being
  // ignored, so the program must see to it itself.
  bool defaultFileSizeSignal = false;
  // Called again and again while the program runs, with its process id.
  std::function<void(pid_t)> whileRunning;
  // The file read as standard input; /dev/null when empty.
  std::string standardInput;
  // Set in the program's environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // Preloads the fault shim (tests/shim/fault_shim.cc), whose variables go
  // in `environment`.
  bool faultShim = false;
  // Starts the program with standard input and output closed (nothing is
  // captured from standard output then).
  bool closedInputAndOutput = false;
  // Standard output is a pipe that no one reads: its reader is gone.
  bool brokenOutputPipe = false;
};

inline RunResult Run(const std::string& directory, const std::vector<std::string>& words,
                     const RunOptions& options = {}) {
  RunResult result;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  // XBFMT_TEST_BINARY runs another build of the program instead (an older
  // one, to see a test fail on it).
  const char* binary = getenv("XBFMT_TEST_BINARY");
  std::vector<std::string> argvText = {binary && *binary ? binary : XBFMT_BINARY};
  argvText.insert(argvText.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : argvText) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    unsetenv("xbfmt");
    int null = open(options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str(),
                    O_RDONLY);
    dup2(null, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(null);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    // Nothing of the test's own is handed down: the program starts with the
    // three standard descriptors only, as from a shell.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    if (options.faultShim) {
      setenv("LD_PRELOAD", XBFMT_FAULT_SHIM, 1);
      // A sanitized program would refuse a library loaded before its runtime.
      const char* asan = getenv("ASAN_OPTIONS");
      const std::string value = std::string(asan ? asan : "") + (asan ? ":" : "") +
                                "verify_asan_link_order=0";
      setenv("ASAN_OPTIONS", value.c_str(), 1);
    }
    if (options.closedInputAndOutput) {
      close(0);
      close(1);
    }
    if (options.fileSizeLimit >= 0) {
      if (!options.defaultFileSizeSignal) std::signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  if (options.brokenOutputPipe) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    ADD_FAILURE() << "fork failed";
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int openPipes = options.brokenOutputPipe ? 1 : 2;
  char buffer[65536];
  while (openPipes > 0) {
    if (options.whileRunning) options.whileRunning(pid);
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "xbfmt did not finish in time";
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, 2) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        --openPipes;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace xbfmt_run

#endif  // _WIN32

namespace xbfmt_run {

using test_support::ReadFile;
using test_support::ScratchDir;
using test_support::WriteFile;

}  // namespace xbfmt_run

#endif  // XBFMT_TESTS_XBFMT_RUN_H_
