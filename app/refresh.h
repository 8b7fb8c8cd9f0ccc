// The one refresh of the data derived from the scene and the cursor, after every event that may have
// changed them: keys, pointer events, F2, undo and redo, a scene load, the start-up.
#pragma once

#include "app/app_state.h"

namespace agv {

// What an event may have changed; the refresh recomputes only what depends on it.
struct Changes {
  bool scene = true;   // poses, obstacles or paths: the collision and cusp marks, the travel times
  bool cursor = true;  // mode, pair, candidate, run path: the accepted steps, candidate marks, run profile
};

enum class HistoryUpdate {
  Record,   // a new undo level when the scene differs from the level it is at
  Restart,  // the scene as the only level (start-up, a loaded document)
  Keep,     // undo and redo move within the levels themselves; a drag is recorded when it ends
};

void refresh_derived(AppState& app, Changes changes, HistoryUpdate history);

}  // namespace agv
