// The window's --record FILE: every event the window handles, appended in the runner's key syntax and
// flushed at once, so a crash loses nothing and agvsim-run --keys-file FILE replays the session.
#pragma once

#include <cstdio>
#include <string>

#include "app/input/session_text.h"
#include "base/refusal.h"

namespace agv {

class SessionRecord {
 public:
  SessionRecord() = default;
  SessionRecord(const SessionRecord&) = delete;
  SessionRecord& operator=(const SessionRecord&) = delete;
  ~SessionRecord();

  // Opens FILE for appending; false with the refusal.
  bool open(const std::string& path, Refusal& refusal);
  bool is_open() const { return file_ != nullptr; }
  // Appends the event and flushes; nothing when no file is open. A failed write stops the recording
  // with a message on stderr rather than ending the session.
  void write(const InputEvent& event);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace agv
