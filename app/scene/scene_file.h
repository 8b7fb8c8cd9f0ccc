// The scene document's file form (JSON, "format": "agvsim-scene", "version": 1): written by the program,
// readable and editable by hand, and loaded as untrusted input.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "app/scene/scene_document.h"
#include "base/console.h"
#include "base/constants.h"
#include "base/refusal.h"

namespace agv {

inline constexpr const char* SCENE_FORMAT = "agvsim-scene";
inline constexpr int SCENE_VERSION = 1;
// Bounds of a loaded document; anything outside is refused.
// Those the keys and the pointer keep to (app/input/keys.h), so that what is saved loads.
inline constexpr double SCENE_POSITION_BOUND = POSITION_BOUND;  // m, |x| and |y| of poses and obstacles
inline constexpr double SCENE_HEADING_BOUND = HEADING_BOUND;    // rad, |heading|
// "heading_deg" (degrees, in place of "heading") times this is the heading in radians: pi as the program
// stores it over 180, so that 180 degrees is exactly the program's half turn.
inline constexpr double SCENE_RADIANS_PER_DEGREE = PI / 180.0;
inline constexpr double SCENE_ZOOM_MIN = ZOOM_MIN;  // view units per metre, the keys' range
inline constexpr double SCENE_ZOOM_MAX = ZOOM_MAX;
inline constexpr double SCENE_PAN_BOUND = PAN_BOUND;      // view units
inline constexpr double SCENE_LENGTH_TOLERANCE = 0.005;   // m: a length written to the centimetre agrees
inline constexpr std::size_t SCENE_FILE_LIMIT = 4 << 20;  // bytes; a document is a few kilobytes

// With ends given, each step whose ends are given writes them as "from": [x, y], "to": [x, y].
nlohmann::ordered_json scene_json(const SceneDocument& doc, const SceneEnds* ends = nullptr);

// A real-size obstacle's kind and dimensions as the scene file writes them: {"kind": "rectangle", "length",
// "width"}, {"kind": "circle", "radius"} or {"kind": "polygon", "points": [[x, y], ...]} (m).
nlohmann::ordered_json obstacle_size_json(const ObstacleSize& size);
// The zoom at which the window (2 view units across) shows the field and 2 m around it: 0.1 for the
// default 16 m field.
inline double fitting_zoom(const FieldSize& field) {
  return 2.0 / (std::max(field.width, field.height) + 4.0);
}
// The scene of the state as a document (capture_scene, then scene_json).
nlohmann::ordered_json save_scene(const AppState& app);
// As a person would lay it out: an object or array of scalars on one line (a pose, an obstacle, a step),
// others one member per line, two-space indent, a final line feed; doubles in the shortest form that
// reads back to the same bits.
std::string dump_scene(const nlohmann::ordered_json& doc);

// Reads the document's members into doc, checking each: false with the first refused member's pointer.
// With ends given, also each step's "from" and "to" (both or neither; a document without them loads by
// the candidate index alone).
bool parse_scene(const nlohmann::json& j, SceneDocument& doc, Refusal& refusal, SceneEnds* ends = nullptr);

struct SceneLoad {
  bool loaded = false;
  Refusal refusal;  // when not loaded
  // When loaded, in this order: the paths left out ("path 2 left out: it no longer builds on this
  // scene", then each one's refusal), P0 or Pf inside a limit contour or outside the wall's, steps whose
  // stored tangent moved or is another candidate now, paths whose rebuilt length differs from the file's.
  std::vector<std::string> warnings;
};

// Validates the whole document (its members, then applying it to the spare scene), and only then takes
// the spare over as the scene: a refused document leaves the scene and the session exactly as they were.
// Only a malformed or out-of-bounds document is refused: a path the builder refuses is left out, as a
// save leaves it out, with a warning, and the rest is loaded. The undo history then starts from the
// loaded scene, and the view is the document's.
SceneLoad load_scene(AppState& app, Console& console, const nlohmann::json& j);
// The same from the file's bytes: malformed JSON or more than SCENE_FILE_LIMIT bytes is refused.
SceneLoad load_scene_text(AppState& app, Console& console, std::string_view text);

// The status line after a load: "Loaded NAME", and the first warning when there is one.
void report_scene_load(StatusLine& status, const SceneLoad& load, std::string_view name);

// Reads a scene file of at most SCENE_FILE_LIMIT bytes; false with the reason, naming the file.
bool read_scene_file(const std::string& path, std::string& text, Refusal& refusal);
// The document a save writes, so that what the program saves it can load again. Paths kept after `O` or
// `P` changed their obstacles or poses may no longer build; the loader refuses such a document whole. So
// the document is first loaded, with the loader's own checks, into the spare scene (the scene and the
// session stay as they are); while it is refused at a member of path K, path K is left out and the rest
// tried again. A document that loads is written as save_scene gives it.
struct SceneSave {
  std::string text;              // the file's bytes (dump_scene)
  std::vector<int> left_out;     // the paths left out, by their number (1..19), in the order found
  std::vector<Refusal> reasons;  // the loader's refusal of each, pointing into the document tried
  // The loader refuses the document for what is not a path's (a pose or obstacle the keys took beyond
  // its bounds): it is not to be written.
  bool refused = false;
  Refusal refusal;
  // Paths kept after what they pass moved rebuild otherwise than they stand: each is written with the
  // length it rebuilds to, and said ("path 2 saved as it rebuilds: 35.712 m, not 20.145 m") when the two
  // differ at the three decimals shown.
  std::vector<std::string> rebuilt;
};
SceneSave prepare_scene_save(AppState& app);
// "path 2 left out: it no longer builds on this scene" (or "paths 2 and 4 …"); empty when none was.
std::string left_out_note(const SceneSave& save);
// "Saved NAME", followed by "; " and the note when paths were left out, then each rebuilt length's.
std::string saved_message(const SceneSave& save, std::string_view name);

// Writes prepare_scene_save's document through the output writer: a temporary beside the target,
// renamed over it only when written whole, so a failed save leaves the previous file as it was. A
// document the loader would refuse is not written ("the loader would refuse it: /start/x: outside -1000
// to 1000"). With saved given, it receives what was written (and which paths were left out).
bool save_scene_file(AppState& app, const std::string& path, Refusal& refusal, SceneSave* saved = nullptr);

}  // namespace agv
