#include "app/input/session_text.h"

#include <cstdio>

#include "app/input/keys.h"
#include "app/input/pointer.h"

namespace agv {

namespace {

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
    case '\\':
      return put(out, "\\\\");
    default:
      break;
  }
  if (code >= 0x20 && code < 0x7F) {
    const char text[2] = {static_cast<char>(code), '\0'};
    return put(out, text);
  }
  const int n = std::snprintf(out.data(), out.size(), "\\x%02X", code & 0xFF);
  return std::string_view(out.data(), static_cast<std::size_t>(n));
}

std::string_view special_text(int code, EventText& out) {
  if (code >= 1 && code <= 12) {
    const int n = std::snprintf(out.data(), out.size(), "\\<F%d>", code);
    return std::string_view(out.data(), static_cast<std::size_t>(n));
  }
  switch (code) {
    case SPECIAL_KEY_LEFT:
      return put(out, "\\<Left>");
    case SPECIAL_KEY_UP:
      return put(out, "\\<Up>");
    case SPECIAL_KEY_RIGHT:
      return put(out, "\\<Right>");
    case SPECIAL_KEY_DOWN:
      return put(out, "\\<Down>");
    default:
      return put(out, "");
  }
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
      return put(out, text.data());
    }
  }
  return put(out, "");
}

}  // namespace agv
