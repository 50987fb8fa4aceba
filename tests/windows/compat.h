// Read first by every test unit of the Windows build: the few POSIX calls
// the portable tests use to set up their files, in Windows terms. Calls with
// no Windows meaning (FIFOs, resource limits) fail, and the tests built on
// them are skipped by name (tests/windows_skipped.txt).
#ifndef XBFMT_TESTS_WINDOWS_COMPAT_H_
#define XBFMT_TESTS_WINDOWS_COMPAT_H_

#ifdef __cplusplus

#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#ifndef SIGXFSZ
#define SIGXFSZ 25  // no such signal: signal() refuses it
#endif

// Wine shows the build machine's "/" as the current drive, so "/tmp/..."
// names the same directory for the tests and for the Linux tools.
inline char* mkdtemp(char* pattern) {
  const size_t n = std::strlen(pattern);
  if (n < 6 || std::strcmp(pattern + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static std::mt19937_64 random(std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t k = n - 6; k < n; ++k) pattern[k] = kLetters[random() % 36];
    if (::_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return ::_putenv_s(name, "") == 0 ? 0 : -1; }

inline int mkdir(const char* path, int) { return ::_mkdir(path); }

// No links on the test's side of Windows: stat of the entry itself.
inline int lstat(const char* path, struct stat* st) { return ::stat(path, st); }

inline int symlink(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}

inline int mkfifo(const char*, int) {
  errno = ENOSYS;
  return -1;
}

#endif  // __cplusplus

#endif  // XBFMT_TESTS_WINDOWS_COMPAT_H_
