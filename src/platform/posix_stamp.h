// The stamp of a file from what stat(2) tells, for both POSIX units.
#ifndef XBFMT_PLATFORM_POSIX_STAMP_H_
#define XBFMT_PLATFORM_POSIX_STAMP_H_

#include <sys/stat.h>

#include "platform/platform.h"

namespace platform {

inline void StampFromStat(const struct stat& st, FileStamp& stamp) {
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.modified.seconds = st.st_mtim.tv_sec;
  stamp.modified.nanoseconds = st.st_mtim.tv_nsec;
  stamp.changed.seconds = st.st_ctim.tv_sec;
  stamp.changed.nanoseconds = st.st_ctim.tv_nsec;
  stamp.links = static_cast<uint32_t>(st.st_nlink);
}

}  // namespace platform

#endif  // XBFMT_PLATFORM_POSIX_STAMP_H_
