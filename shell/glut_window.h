// The GLUT window: creates it, turns its callbacks into calls of the core and runs the event loop.
#pragma once

#include <string>

#include "app/app_state.h"
#include "base/console.h"
#include "shell/session_record.h"

namespace agv {

// 800 x 800, RGB | DOUBLE | DEPTH, the key-summary title. argc and argv go to glutInit unchanged.
// Does not return while the window exists; ESC in mode 'A' and closing the window end the process.
struct WindowOptions {
  std::string scene_path;           // where Ctrl+S saves the scene
  SessionRecord* record = nullptr;  // every handled event appended there when set
};

void open_window_and_run(int* argc, char** argv, AppState& app, Console& console,
                         const WindowOptions& options);

}  // namespace agv
