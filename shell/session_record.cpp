/*
 * Keeps one append-mode stream whose null value means that recording is off: open sets it, write
 * uses it and drops it on failure, and the destructor closes what is left.
 */
#include "shell/session_record.h"

#include <cerrno>
#include <cstring>

namespace agv {

SessionRecord::~SessionRecord() {
  if (file_ != nullptr) std::fclose(file_);
}

bool SessionRecord::open(const std::string& path, Refusal& refusal) {
  file_ = std::fopen(path.c_str(), "ab");
  if (file_ == nullptr)
    return refuse(refusal, RefusalCode::unwritable,
                  "cannot record to '" + path + "': " + std::strerror(errno));
  path_ = path;
  return true;
}

void SessionRecord::write(const InputEvent& event) {
  if (file_ == nullptr) return;
  EventText text{};
  const std::string_view s = event_text(event, text);
  if (s.empty()) return;
  if (std::fwrite(s.data(), 1, s.size(), file_) != s.size() || std::fflush(file_) != 0) {
    std::fprintf(stderr, "agvsim: recording to '%s' stopped: %s\n", path_.c_str(), std::strerror(errno));
    std::fclose(file_);
    // Later writes now return at once, and the destructor does not close the stream twice.
    file_ = nullptr;
  }
}

}  // namespace agv
