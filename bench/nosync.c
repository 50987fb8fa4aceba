/* Preloaded into xbfmt for the benchmark's "without fsync" column only: makes
 * fsync, fdatasync and sync_file_range return at once, so the column shows
 * what the run costs apart from starting and waiting for the disk's writes.
 * Never used for real runs. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sys/types.h>
int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}

int sync_file_range(int fd, off_t offset, off_t nbytes, unsigned int flags) {
  (void)fd;
  (void)offset;
  (void)nbytes;
  (void)flags;
  return 0;
}
