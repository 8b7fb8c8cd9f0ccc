// The text console: the only channel for the Japanese guide and the failure messages.
#pragma once

#include <string>
#include <string_view>

namespace agv {

class Console {
 public:
  virtual ~Console() = default;
  // Writes UTF-8 text as it stands (no newline added).
  virtual void print(std::string_view utf8) = 0;
  // One key without echo; -1 at end of input. Never blocks on a closed input.
  virtual int read_key() = 0;
};

// Collects everything printed and answers read_key with a scripted key (tests, headless runner).
class CaptureConsole final : public Console {
 public:
  explicit CaptureConsole(int key = ' ') : key_(key) {}
  void print(std::string_view utf8) override { text_.append(utf8); }
  int read_key() override { return key_; }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  int key_;
  std::string text_;
};

// Discards output; for benchmarks and builders whose text nobody reads.
class NullConsole final : public Console {
 public:
  void print(std::string_view) override {}
  int read_key() override { return -1; }
};

}  // namespace agv
