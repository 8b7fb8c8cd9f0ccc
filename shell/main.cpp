// agvsim: the console guide, then the 800 x 800 window driven by single keys.
#include "app/app_state.h"
#include "app/reset.h"
#include "shell/glut_window.h"
#include "shell/tty_console.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor: a closed stdin must not be taken over by the X connection.
  agv::ensure_standard_descriptors();
  const auto app = agv::make_app_state();
  agv::TtyConsole console;
  // Libraries, the title, the scene's start state, the guide and the one console key.
  agv::start_up(*app, console);
  agv::open_window_and_run(&argc, argv, *app, console);
  return 0;
}
