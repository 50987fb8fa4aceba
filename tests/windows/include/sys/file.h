// flock for the tests that hold a file as another run of xbfmt would. On
// Windows a run holds its hidden file by keeping it open (an open that
// shares nothing fails while it is): the open descriptor already holds the
// file, and flock only checks that it is open.
#ifndef XBFMT_TESTS_WINDOWS_SYS_FILE_H_
#define XBFMT_TESTS_WINDOWS_SYS_FILE_H_

#include <io.h>

#include <cerrno>

#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8

inline int flock(int fd, int) {
  if (_get_osfhandle(fd) == -1) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

#endif  // XBFMT_TESTS_WINDOWS_SYS_FILE_H_
