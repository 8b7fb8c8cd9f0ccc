#include "app/input/status_line.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace agv {

namespace {

// The longest prefix of at most max bytes that does not end inside a UTF-8 sequence.
std::size_t utf8_prefix(const char* s, std::size_t length, std::size_t max) {
  if (length <= max) return length;
  std::size_t n = max;
  // Step back over continuation bytes to the lead byte of the cut sequence, and drop that sequence.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

void set_status(StatusLine& status, std::string_view text) {
  const std::size_t n = utf8_prefix(text.data(), text.size(), status.text.size());
  for (std::size_t i = 0; i < n; ++i) status.text[i] = text[i];
  status.length = n;
}

void set_status_format(StatusLine& status, const char* format, ...) {
  // Room past the capacity for the byte after the cut, which tells set_status where a UTF-8 sequence
  // would be split, and for vsnprintf's terminator.
  std::array<char, STATUS_CAPACITY + 8> buffer{};
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  if (written < 0) {
    clear_status(status);
    return;
  }
  const std::size_t length = static_cast<std::size_t>(written) < buffer.size() - 1
                                 ? static_cast<std::size_t>(written)
                                 : buffer.size() - 1;
  set_status(status, std::string_view(buffer.data(), length));
}

std::string notice_number(double v) {
  char buffer[32];
  if (!std::isfinite(v) || std::fabs(v) >= 1e15) {  // too many digits before the point to be read
    std::snprintf(buffer, sizeof buffer, "%.3g", v);
    return buffer;
  }
  std::size_t n = static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, "%.3f", v));
  while (buffer[n - 1] == '0') --n;
  if (buffer[n - 1] == '.') --n;
  if (n == 2 && buffer[0] == '-' && buffer[1] == '0') return "0";
  return std::string(buffer, n);
}

}  // namespace agv
