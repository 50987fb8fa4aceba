// Preloaded into runs of the built program (LD_PRELOAD) to make the system
// calls of a commit fail or wait, as a failing disk or a busy machine would.
// Set by environment variables, read at each call:
//   XBFMT_SHIM_FAIL=3,4        the 3rd and 4th rename, renameat2 or link of
//                              the run fail with EIO
//   XBFMT_SHIM_NO_EXCHANGE=1   renameat2 with RENAME_EXCHANGE fails with
//                              EINVAL, as on a file system without it (not
//                              counted as a call)
//   XBFMT_SHIM_DELAY_US=N      each rename, link and renameat2 (but not a
//                              swap, RENAME_EXCHANGE) first waits a random
//                              time of N/2 to N microseconds
//   XBFMT_SHIM_TRACE=PATH      before that wait, the call's two paths are
//                              appended to the file PATH as a line, so that a
//                              test can act while the call waits
//   XBFMT_SHIM_FAIL_FCHMOD=1   fchmod fails with EPERM
//   XBFMT_SHIM_FAIL_FSYNC=TEXT fsync of a file whose path holds TEXT fails
//                              with EIO, as a disk that cannot take its data
//   XBFMT_SHIM_THREADS=N       only the first N threads of the run are made;
//                              pthread_create fails with EAGAIN after them,
//                              as on a system with no thread to spare
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

int Calls = 0;

bool Set(const char* name) {
  const char* value = getenv(name);
  return value && *value && strcmp(value, "0") != 0;
}

// Counts the call; true when it is one of those to fail.
bool ShouldFail() {
  ++Calls;
  const char* list = getenv("XBFMT_SHIM_FAIL");
  if (!list) return false;
  for (const char* p = list; *p;) {
    char* end = nullptr;
    const long n = strtol(p, &end, 10);
    if (end == p) break;
    if (n == Calls) return true;
    p = *end == ',' ? end + 1 : end;
  }
  return false;
}

void Delay(const char* from, const char* to) {
  if (const char* trace = getenv("XBFMT_SHIM_TRACE")) {
    const int fd = open(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      char line[8192];
      const int n = snprintf(line, sizeof line, "%s\t%s\n", from, to);
      if (n > 0 && static_cast<size_t>(n) < sizeof line && write(fd, line, static_cast<size_t>(n)) < 0) {
      }
      close(fd);
    }
  }
  const char* value = getenv("XBFMT_SHIM_DELAY_US");
  if (!value) return;
  const long most = atol(value);
  if (most <= 0) return;
  static unsigned state = static_cast<unsigned>(getpid()) * 2654435761u;
  state = state * 1103515245u + 12345u;
  const long us = most / 2 + static_cast<long>((state >> 8) % static_cast<unsigned>(most / 2 + 1));
  struct timespec wait = {us / 1000000, (us % 1000000) * 1000};
  nanosleep(&wait, nullptr);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  Delay(from, to);
  if (ShouldFail()) {
    errno = EIO;
    return -1;
  }
  return next(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if ((flags & RENAME_EXCHANGE) && Set("XBFMT_SHIM_NO_EXCHANGE")) {
    errno = EINVAL;
    return -1;
  }
  if (!(flags & RENAME_EXCHANGE)) Delay(from, to);
  if (ShouldFail()) {
    errno = EIO;
    return -1;
  }
  return next(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  static auto next = Next<int (*)(const char*, const char*)>("link");
  Delay(from, to);
  if (ShouldFail()) {
    errno = EIO;
    return -1;
  }
  return next(from, to);
}

int fsync(int fd) {
  static auto next = Next<int (*)(int)>("fsync");
  const char* failing = getenv("XBFMT_SHIM_FAIL_FSYNC");
  if (failing && *failing) {
    char link[64], path[8192];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      if (strstr(path, failing)) {
        errno = EIO;
        return -1;
      }
    }
  }
  return next(fd);
}

int fchmod(int fd, mode_t mode) {
  static auto next = Next<int (*)(int, mode_t)>("fchmod");
  if (Set("XBFMT_SHIM_FAIL_FCHMOD")) {
    errno = EPERM;
    return -1;
  }
  return next(fd, mode);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
  static auto next =
      Next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  static std::atomic<long> made{0};
  const char* most = getenv("XBFMT_SHIM_THREADS");
  if (most && *most && made.fetch_add(1) >= atol(most)) return EAGAIN;
  return next(thread, attr, start, arg);
}

}  // extern "C"
