// Owned file descriptors, opened above the standard ones: with standard output closed, a file opened
// here never takes descriptor 1 and so never receives what was meant for standard output.
#pragma once

#include <sys/types.h>

namespace agv {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// open(2) and openat(2) whose descriptor is never 0, 1 or 2; on failure empty, with errno set.
UniqueFd open_fd(const char* path, int flags, mode_t mode = 0);
UniqueFd open_fd_at(int dir, const char* path, int flags, mode_t mode = 0);

}  // namespace agv
