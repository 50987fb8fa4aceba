// Resource limits have no Windows meaning: setrlimit fails, and the tests
// that need it are skipped by name (tests/windows_skipped.txt).
#ifndef XBFMT_TESTS_WINDOWS_SYS_RESOURCE_H_
#define XBFMT_TESTS_WINDOWS_SYS_RESOURCE_H_

#include <cerrno>

using rlim_t = unsigned long long;
struct rlimit {
  rlim_t rlim_cur;
  rlim_t rlim_max;
};
#define RLIMIT_FSIZE 1
#define RLIMIT_NOFILE 7

inline int getrlimit(int, struct rlimit*) {
  errno = ENOSYS;
  return -1;
}
inline int setrlimit(int, const struct rlimit*) {
  errno = ENOSYS;
  return -1;
}

#endif  // XBFMT_TESTS_WINDOWS_SYS_RESOURCE_H_
