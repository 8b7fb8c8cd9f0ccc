// The frames of a replay: every frame the window would draw is counted, but only the ones the runner
// writes are drawn, unless every frame is asked for (fuzzing the drawing).
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "render/recording_canvas.h"
#include "tools/key_script.h"

namespace agv {

// True when the key can leave the window's frame as it is (KeyResult::redraw false): special keys, any
// key after a confirmed step in mode 'T', ESC in mode 'A'; pointer events and reshapes always redraw. A
// superset of the keys that really keep the frame is harmless (a frame drawn that need not be); a missing
// case would write a wrong last frame.
bool key_may_keep_frame(const AppState& app, const ScriptKey& key);

class FrameReplay {
 public:
  // draw: the last frame is wanted (a picture is written); draw_all: draw every frame as the window does.
  FrameReplay(RecordingCanvas& canvas, bool draw, bool draw_all)
      : canvas_(canvas), draw_(draw || draw_all), draw_all_(draw_all) {}

  void opening(const AppState& app) { frame(app); }  // the frame the window shows when it opens
  // Before each key: a frame still owed is drawn now if the key may leave it on screen.
  void before_key(const AppState& app, const ScriptKey& key) {
    if (pending_ && key_may_keep_frame(app, key)) draw_pending(app);
  }
  void after_key(const AppState& app, KeyResult r) {
    if (r.redraw) frame(app);
  }
  // After the last key: the canvas holds the frame the window would show.
  void finish(const AppState& app) {
    if (pending_) draw_pending(app);
  }
  std::int64_t frames() const { return frames_; }  // every frame the window would have drawn
  std::int64_t drawn() const { return drawn_; }

 private:
  void frame(const AppState& app) {
    ++frames_;
    pending_ = draw_;
    if (draw_all_) draw_pending(app);
  }
  void draw_pending(const AppState& app);

  RecordingCanvas& canvas_;
  bool draw_;
  bool draw_all_;
  bool pending_ = false;
  std::int64_t frames_ = 0;
  std::int64_t drawn_ = 0;
};

}  // namespace agv
