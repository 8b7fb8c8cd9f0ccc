// A scene file's bytes to JSON, as untrusted input: bounded nesting, no duplicate member, nothing after
// the document, and refusals that say what and where without echoing what the file holds.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/scene/scene_document.h"

namespace agv {

// Arrays and objects inside one another; a scene document needs 6 (a step's pair), so this is room for
// hand edits while no reader of the value can be driven deep.
inline constexpr int SCENE_DEPTH_LIMIT = 16;
// Characters of a value of the file quoted in a message.
inline constexpr std::size_t SCENE_QUOTE_LIMIT = 32;

// Parses text into out; false with the refusal: "not JSON: number too large at line 4, column 12",
// "nested deeper than 16 arrays and objects at line 1, column 17", or a duplicate member by its
// pointer ("/start/x": "given twice"). Neither the parse nor the refusal recurses on the file's depth.
bool parse_scene_text(std::string_view text, nlohmann::json& out, Refusal& refusal);

// At most SCENE_QUOTE_LIMIT bytes of s (whole UTF-8 sequences), control characters as '?', and "..."
// when cut: what of a file's value a message may show.
std::string quoted_part(std::string_view s);

}  // namespace agv
