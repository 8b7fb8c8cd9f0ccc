// Undo and redo: a bounded ring of scene documents, one per key that changed the scene (poses
// confirmed, an obstacle placed, moved or dropped, a step accepted or taken back, paths dropped by T).
// A level is a few kilobytes, so memory stays bounded whatever the session; nothing allocates.
#pragma once

#include <array>

#include "app/scene/scene_document.h"
#include "base/console.h"

namespace agv {

struct AppState;

inline constexpr int UNDO_LEVELS = 128;  // changes that can be undone

struct HistoryLevel {
  // Its poses are those the turning circles were placed for (confirmed), so that applying it places the
  // circles where they were; P0 and Pf as they stood (moved since, not yet confirmed) are kept apart.
  SceneDocument doc;
  Pose start;
  Pose final;
  // Where the turning circles were last placed (the centres and first angles of the left circles of P0
  // and Pf): a pose counts as changed when it is confirmed, not while it is being moved.
  std::array<double, 6> placed{};
};

struct SceneHistory {
  std::array<HistoryLevel, UNDO_LEVELS + 1> ring{};
  int oldest = 0;  // ring index of the oldest level
  int count = 0;   // levels held, 1 after reset
  int at = 0;      // the level the scene is at, counted from the oldest
  HistoryLevel probe;
};

// The current scene as the only level (start-up, a loaded document).
void reset_scene_history(AppState& app);
// After a key: a new level when the scene differs from the level it is at (the levels after it are
// dropped, and the oldest when the ring is full).
void record_scene_change(AppState& app);
// Ctrl+Z and Ctrl+Y: the scene of the level before or after, applied through the real code; the view
// stays, and the mode the user was in is kept with its cursor state reset; the caller refreshes the
// marks. False when there is none.
bool undo_scene(AppState& app, Console& console);
bool redo_scene(AppState& app, Console& console);

}  // namespace agv
