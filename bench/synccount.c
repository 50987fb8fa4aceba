/* Preloaded into xbfmt by the benchmark's check that every file is synced
 * before it takes its name: counts the fsync and fdatasync calls, and every
 * rename whose source file was written after its last sync (or never
 * synced). At exit it writes "syncs=N unsynced_renames=M" to the file named
 * by SYNC_COUNT_FILE. Files are told apart by device and inode, so a write
 * through any descriptor of a file counts for the file. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_long syncs;
static atomic_long unsynced_renames;

/* The files written since their last sync: an open-addressed set of
 * (device, inode), cleared slots marked by a zero inode. */
#define SLOTS (1 << 16)
static struct {
  uint64_t dev, ino;
  int used;
} dirty[SLOTS];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static size_t slot_of(uint64_t dev, uint64_t ino) {
  size_t i = (size_t)((ino * 0x9E3779B97F4A7C15ull) ^ dev) & (SLOTS - 1);
  while (dirty[i].used && !(dirty[i].dev == dev && dirty[i].ino == ino)) i = (i + 1) & (SLOTS - 1);
  return i;
}

/* used: 0 never, 1 dirty, 2 clean (kept so probing chains stay whole). */
static void mark(const struct stat* st, int state) {
  pthread_mutex_lock(&lock);
  size_t i = slot_of((uint64_t)st->st_dev, (uint64_t)st->st_ino);
  if (dirty[i].used || state == 1) {
    dirty[i].dev = (uint64_t)st->st_dev;
    dirty[i].ino = (uint64_t)st->st_ino;
    dirty[i].used = state;
  }
  pthread_mutex_unlock(&lock);
}

static int is_dirty(const struct stat* st) {
  pthread_mutex_lock(&lock);
  size_t i = slot_of((uint64_t)st->st_dev, (uint64_t)st->st_ino);
  int d = dirty[i].used == 1;
  pthread_mutex_unlock(&lock);
  return d;
}

static void written(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) mark(&st, 1);
}

static void synced(int fd) {
  struct stat st;
  atomic_fetch_add(&syncs, 1);
  if (fstat(fd, &st) == 0) mark(&st, 2);
}

static void renaming(int dirfd, const char* from) {
  struct stat st;
  if (fstatat(dirfd, from, &st, AT_SYMLINK_NOFOLLOW) == 0 && is_dirty(&st))
    atomic_fetch_add(&unsynced_renames, 1);
}

#define NEXT(name) static __typeof__(name)* next_##name; \
  if (!next_##name) next_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* data, size_t size) {
  NEXT(write);
  ssize_t n = next_write(fd, data, size);
  if (n > 0) written(fd);
  return n;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  NEXT(pwrite);
  ssize_t n = next_pwrite(fd, data, size, offset);
  if (n > 0) written(fd);
  return n;
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  NEXT(writev);
  ssize_t n = next_writev(fd, iov, count);
  if (n > 0) written(fd);
  return n;
}

int fsync(int fd) {
  NEXT(fsync);
  int rc = next_fsync(fd);
  if (rc == 0) synced(fd);
  return rc;
}

int fdatasync(int fd) {
  NEXT(fdatasync);
  int rc = next_fdatasync(fd);
  if (rc == 0) synced(fd);
  return rc;
}

int rename(const char* from, const char* to) {
  NEXT(rename);
  renaming(AT_FDCWD, from);
  return next_rename(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
  NEXT(renameat);
  renaming(fromdir, from);
  return next_renameat(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned int flags) {
  NEXT(renameat2);
  renaming(fromdir, from);
  if (flags & RENAME_EXCHANGE) renaming(todir, to);
  return next_renameat2(fromdir, from, todir, to, flags);
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("SYNC_COUNT_FILE");
  if (!path) return;
  FILE* f = fopen(path, "w");
  if (!f) return;
  fprintf(f, "syncs=%ld unsynced_renames=%ld\n", atomic_load(&syncs), atomic_load(&unsynced_renames));
  fclose(f);
}
