// The terminal console of the window program: the Japanese guide out, one key in, without echo.
#pragma once

#include <iconv.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/console.h"

namespace agv {

class TtyConsole final : public Console {
 public:
  // Text goes out in the codeset of the user's locale; UTF-8 (and the plain C locale, which cannot
  // show Japanese anyway) passes through unconverted.
  explicit TtyConsole(int in_fd = STDIN_FILENO, int out_fd = STDOUT_FILENO);
  // For tests: convert to the given codeset ("" or "UTF-8": no conversion).
  TtyConsole(int in_fd, int out_fd, std::string_view codeset);
  ~TtyConsole() override;
  TtyConsole(const TtyConsole&) = delete;
  TtyConsole& operator=(const TtyConsole&) = delete;

  void print(std::string_view utf8) override;
  // Flushes the output first. A terminal is read raw (no echo, no line buffering) and its settings
  // are restored before return, and before any terminating signal takes effect. A pipe or file is
  // read one byte at a time, so nothing after the key is consumed. -1 on end of input or a closed fd.
  int read_key() override;

 private:
  void write_all(const char* data, size_t size);
  int read_key_from_terminal();

  int in_fd_;
  int out_fd_;
  iconv_t converter_ = reinterpret_cast<iconv_t>(-1);
};

// Opens /dev/null on any of the descriptors 0, 1, 2 that is closed, so that a later descriptor (the
// X display connection above all) cannot take the place of stdin and be read as the console key.
void ensure_standard_descriptors();

}  // namespace agv
