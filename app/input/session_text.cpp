/*
 * Turns one input event into replayable key syntax, choosing the writer by the event's kind. Each
 * result is a view into the caller's buffer, so it holds only until that buffer is reused or
 * destroyed.
 */
#include "app/input/session_text.h"

#include <cstdio>

#include "app/input/keys.h"
#include "app/input/pointer.h"

namespace agv {

namespace {

// Copies up to the terminator, cutting the text at 63 characters so that the closing zero fits.
std::string_view put(EventText& out, const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0' && n + 1 < out.size()) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
  return std::string_view(out.data(), n);
}

std::string_view key_text(int code, EventText& out) {
  switch (code) {
    case '\n':
      return put(out, "\\n\n");
    case '\r':
      return put(out, "\\r\n");
    case '\b':
      return put(out, "\\b");
    case 27:
      return put(out, "\\e");
    case '\t':
      return put(out, "\\t");
    // Escaped ahead of the printable range below, since a bare backslash starts every escape.
    case '\\':
      return put(out, "\\\\");
    default:
      break;
  }
  if (code >= 0x20 && code < 0x7F) {
    const char text[2] = {static_cast<char>(code), '\0'};
    return put(out, text);
  }
  // Two hex digits of the low byte: code 19 gives \x13, and 127, just past the printable range,
  // gives \x7F.
  const int n = std::snprintf(out.data(), out.size(), "\\x%02X", code & 0xFF);
  return std::string_view(out.data(), static_cast<std::size_t>(n));
}

std::string_view special_text(int code, EventText& out) {
  for (const SpecialKeyName& k : SPECIAL_KEY_NAMES) {
    if (k.code == code) {
      // The precision bounds the read by the view's length, as a string_view need not be
      // terminated.
      const int n =
          std::snprintf(out.data(), out.size(), "\\<%.*s>", static_cast<int>(k.name.size()), k.name.data());
      return std::string_view(out.data(), static_cast<std::size_t>(n));
    }
  }
  const int n = std::snprintf(out.data(), out.size(), "\\<Special %d>", code);
  return std::string_view(out.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::string_view event_text(const InputEvent& event, EventText& out) {
  switch (event.kind) {
    case EventKind::Key:
      return key_text(event.code, out);
    case EventKind::SpecialKey:
      return special_text(event.code, out);
    case EventKind::Pointer: {
      PointerText text{};
      pointer_event_text(event.pointer, text);  // terminated in text
      // PointerText holds 48 characters and EventText 64, so nothing is cut here.
      return put(out, text.data());
    }
    case EventKind::Reshape: {
      const int n = std::snprintf(out.data(), out.size(), "\\<Reshape %d %d>\n", event.width, event.height);
      return std::string_view(out.data(), static_cast<std::size_t>(n));
    }
  }
  return put(out, "");
}

}  // namespace agv
