/*
 * Opens the path, rejects what fstat already shows to be unusable, then reads chunks straight into
 * the caller's string until read returns 0. Text already there stays in front, and a failed read
 * cuts the string back to it. The limit counts only newly read bytes.
 */
#include "io/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/descriptors.h"

namespace agv {

bool read_file_bounded(const std::string& path, std::size_t max_bytes, std::string& text, Refusal& refusal) {
  const std::string cannot = "cannot read '" + path + "': ";
  UniqueFd fd = open_fd(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!fd) return refuse(refusal, RefusalCode::unreadable, cannot + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return refuse(refusal, RefusalCode::unreadable, cannot + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return refuse(refusal, RefusalCode::unreadable, cannot + "it is a directory");
  const std::string too_long =
      "'" + path + "' is longer than the limit of " + std::to_string(max_bytes) + " bytes";
  // Only an early exit: a FIFO has no useful st_size and a regular file can grow, so the loop
  // counts again.
  if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > max_bytes)
    return refuse(refusal, RefusalCode::too_large, too_long);
  // Grown a chunk at a time, so that only what was read is resident.
  const std::size_t start = text.size();
  constexpr std::size_t CHUNK = 1 << 16;
  for (;;) {
    const std::size_t have = text.size() - start;
    if (have > max_bytes) {
      text.resize(start);
      return refuse(refusal, RefusalCode::too_large, too_long);
    }
    // At least 1, so a read of 0 means end of file. With max_bytes 10, ten bytes pass and an
    // eleventh is refused.
    const std::size_t want = std::min(CHUNK, max_bytes + 1 - have);
    text.resize(start + have + want);
    const ssize_t n = ::read(fd.get(), text.data() + start + have, want);
    if (n < 0 && errno == EINTR) {
      text.resize(start + have);
      continue;
    }
    if (n < 0) {
      const int e = errno;
      text.resize(start);
      return refuse(refusal, RefusalCode::unreadable, cannot + std::strerror(e));
    }
    text.resize(start + have + static_cast<std::size_t>(n));
    if (n == 0) return true;
  }
}

}  // namespace agv
