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
  std::string out;
  std::string err;
};

struct RunOptions {
  // When not negative, writes to any file beyond this many bytes fail (the
  // program sees EFBIG; SIGXFSZ is ignored).
  long fileSizeLimit = -1;
  // Called again and again while the program runs, with its process id.
  std::function<void(pid_t)> whileRunning;
  // The file read as standard input; /dev/null when empty.
  std::string standardInput;
};

inline RunResult Run(const std::string& directory, const std::vector<std::string>& words,
                     const RunOptions& options = {}) {
  RunResult result;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  std::vector<std::string> argvText = {XBFMT_BINARY};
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
    std::signal(SIGINT, SIG_DFL);
    if (options.fileSizeLimit >= 0) {
      std::signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    ADD_FAILURE() << "fork failed";
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int openPipes = 2;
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
