// The one status line of the window: the last notice for the user (a refusal, saved, loaded, undone),
// cleared by the next key. Fixed capacity, so setting it on the key path never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace agv {

// Bytes; longer notices are cut at a UTF-8 boundary. Room for a notice naming a long file path: the
// window draws what fits its width (status_fit), the JSON and stderr carry the whole text.
inline constexpr std::size_t STATUS_CAPACITY = 512;

struct StatusLine {
  std::array<char, STATUS_CAPACITY> text{};
  std::size_t length = 0;
};

// Replaces the notice. Text past the capacity is dropped without splitting a UTF-8 sequence.
void set_status(StatusLine& status, std::string_view text);
// printf-style notice, formatted into the line itself (no allocation).
void set_status_format(StatusLine& status, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void clear_status(StatusLine& status) { status.length = 0; }
// A number as notices show it: at most three decimals, trailing zeros dropped ("0.84", "12.346", "1000").
std::string notice_number(double v);

inline std::string_view status_text(const StatusLine& status) {
  return std::string_view(status.text.data(), status.length);
}

}  // namespace agv
