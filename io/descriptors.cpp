/*
 * Opens files and, when the system hands back descriptor 0, 1 or 2, swaps it for a duplicate
 * numbered 3 or higher.
 */
#include "io/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace agv {

namespace {

UniqueFd above_standard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return UniqueFd(fd);
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  // close may overwrite errno, which must still explain a failed duplication.
  const int e = errno;
  ::close(fd);
  errno = e;
  return UniqueFd(moved);
}

}  // namespace

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

UniqueFd open_fd(const char* path, int flags, mode_t mode) {
  return above_standard(::open(path, flags, mode));
}

UniqueFd open_fd_at(int dir, const char* path, int flags, mode_t mode) {
  return above_standard(::openat(dir, path, flags, mode));
}

}  // namespace agv
