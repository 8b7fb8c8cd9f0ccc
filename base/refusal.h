// What the user is told when an input, an output or a value is refused: the kind of refusal, for
// callers and tests to tell cases apart without reading the words, and the words as shown.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace agv {

enum class RefusalCode : std::uint8_t {
  unreadable,     // an input that cannot be opened or read (a directory, a missing file, an I/O error)
  unwritable,     // an output that cannot be written, or a set of outputs that cannot be written together
  too_large,      // past a bound on size: bytes, nesting, entries, points, pieces
  malformed,      // text that does not parse, or a member that is missing, unknown, twice or of a wrong type
  out_of_range,   // a value of the right type outside its bounds
  not_buildable,  // well formed and within bounds, but what it describes cannot be built
};

// `pointer` is the JSON pointer of the member at fault: absolute in a document ("/obstacles/2/length"),
// relative to the object checked where the caller knows where that object sits ("length", "points/3"),
// empty when the refusal is about the whole input. It stays apart from the message because each caller
// places it in its own words (a scene's "/start/x: ...", a typed size's "Rectangle length: ...") and
// the scene's save finds the path at fault by it.
struct Refusal {
  RefusalCode code = RefusalCode::malformed;
  std::string pointer;
  std::string message;
};

// Fills `out` and returns false: `return refuse(refusal, RefusalCode::too_large, "...")`.
inline bool refuse(Refusal& out, RefusalCode code, std::string message, std::string pointer = {}) {
  out.code = code;
  out.pointer = std::move(pointer);
  out.message = std::move(message);
  return false;
}

// "pointer: message", or the message alone without a pointer.
inline std::string refusal_text(const Refusal& r) {
  if (r.pointer.empty()) return r.message;
  return r.pointer + ": " + r.message;
}

}  // namespace agv
