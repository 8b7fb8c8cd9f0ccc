// One untrusted scene file through the loader, with what must hold whatever the bytes: a refusal names
// its reason briefly and leaves the state exactly as it was; a load leaves every invariant of the state, and
// the loaded scene saves to a document that loads back to the same bytes. Shared by the bounded CTest
// run and the libFuzzer target.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/scene/scene_file.h"
#include "tests/support/invariants.h"

namespace agv::testing {

// The scene and the session to the byte (the spare scene and scratch are a load's to use).
inline bool same_scene_and_session(const AppState& a, const AppState& b) {
  return std::memcmp(&a.scene(), &b.scene(), sizeof(Scene)) == 0 &&
         std::memcmp(&a.session, &b.session, sizeof(Session)) == 0;
}

// Empty when everything held, else what did not.
inline std::string check_scene_bytes(const AppState& start, AppState& app, AppState& again,
                                     std::string_view bytes) {
  NullConsole console;
  app = start;
  const SceneLoad load = load_scene_text(app, console, bytes);
  if (!load.loaded) {
    if (load.refusal.message.empty()) return "a refusal without a reason";
    // Short whatever the file holds: a refusal quotes a few dozen characters of it at most.
    if (refusal_text(load.refusal).size() > 200) return "a refusal of more than 200 characters";
    if (!same_scene_and_session(app, start)) return "a refused document changed the state";
    return "";
  }
  std::string e = check_state(app, true);
  if (e.empty()) e = check_travel(app);
  if (!e.empty()) return "after a load: " + e;
  const std::string saved = dump_scene(save_scene(app));
  again = start;
  const SceneLoad second = load_scene_text(again, console, saved);
  if (!second.loaded) return "a saved scene is refused: " + refusal_text(second.refusal);
  if (dump_scene(save_scene(again)) != saved) return "a saved scene loads to another document";
  return "";
}

}  // namespace agv::testing
