#include "io/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/descriptors.h"

namespace agv {

bool read_file_bounded(const std::string& path, std::size_t max_bytes, std::string& text,
                       std::string& error) {
  const std::string cannot = "cannot read '" + path + "': ";
  UniqueFd fd = open_fd(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!fd) {
    error = cannot + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    error = cannot + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = cannot + "it is a directory";
    return false;
  }
  const std::string too_long =
      "'" + path + "' is longer than the limit of " + std::to_string(max_bytes) + " bytes";
  if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > max_bytes) {
    error = too_long;
    return false;
  }
  // Grown a chunk at a time, so that only what was read is resident.
  const std::size_t start = text.size();
  constexpr std::size_t CHUNK = 1 << 16;
  for (;;) {
    const std::size_t have = text.size() - start;
    if (have > max_bytes) {
      text.resize(start);
      error = too_long;
      return false;
    }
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
      error = cannot + std::strerror(e);
      return false;
    }
    text.resize(start + have + static_cast<std::size_t>(n));
    if (n == 0) return true;
  }
}

}  // namespace agv
