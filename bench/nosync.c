/* Preloaded into xbfmt for the benchmark's "without fsync" column only: makes
 * fsync and fdatasync return at once, so the column shows what the run costs
 * apart from waiting for the disk. Never used for real runs. */
int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}
