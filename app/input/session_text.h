// Input events in the runner's key syntax, as a recorded session writes them: the window's --record
// file replays through agvsim-run --keys-file. Written into a caller's buffer, so recording allocates
// nothing on the key path.
#pragma once

#include <array>
#include <string_view>

#include "app/records.h"

namespace agv {

using EventText = std::array<char, 64>;

enum class EventKind { Key, SpecialKey, Pointer };

struct InputEvent {
  EventKind kind = EventKind::Key;
  int code = 0;          // the byte of a key, or the special-key number
  PointerEvent pointer;  // EventKind::Pointer
};

// "a", "\n" (with a line feed after it, which key files skip, so a session reads line by line),
// "\\", "\x13", "\<F2>", "\<Press L 400 300>". Empty for a special key the syntax has no name for
// (such keys do nothing).
std::string_view event_text(const InputEvent& event, EventText& out);

}  // namespace agv
