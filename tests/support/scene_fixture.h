// A scene as the program starts it, and typing and pointer helpers that drive it through the handlers.
#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/input/keys.h"
#include "app/input/pointer.h"
#include "app/reset.h"
#include "base/console.h"

namespace agv::testing {

// The start scene of the program (libraries built, the console answered), for tests and drivers that
// copy it for every case.
inline std::unique_ptr<AppState> start_scene() {
  auto app = make_app_state();
  NullConsole console;
  start_up(*app, console);
  return app;
}

// One start scene per test program: start-up builds the libraries, which takes longer than most cases.
inline const AppState& started() {
  static const std::unique_ptr<AppState> app = start_scene();
  return *app;
}

// Every byte of keys through handle_key, in order, the console answered with a blank.
inline void type_keys(AppState& app, std::string_view keys) {
  NullConsole console;
  for (char c : keys) handle_key(app, console, static_cast<unsigned char>(c));
}

// A pointer event at window pixel (x, y), origin top left.
inline PointerEvent pointer_event(PointerKind kind, PointerButton button, int x, int y) {
  PointerEvent e;
  e.kind = kind;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}

struct Typed {
  int redraws = 0;
  bool quit = false;
  KeyResult last;
};

// Keys that move the obstacle being placed from the origin to (x, y), 0.2 m per key.
inline std::string move_to(double x, double y) {
  std::string keys;
  for (int i = 0; i < static_cast<int>(x / 0.2 + (x < 0 ? -0.5 : 0.5)); ++i) keys += 'X';
  for (int i = 0; i < static_cast<int>(-x / 0.2 + (x < 0 ? 0.5 : -0.5)); ++i) keys += 'x';
  for (int i = 0; i < static_cast<int>(y / 0.2 + (y < 0 ? -0.5 : 0.5)); ++i) keys += 'Y';
  for (int i = 0; i < static_cast<int>(-y / 0.2 + (y < 0 ? 0.5 : -0.5)); ++i) keys += 'y';
  return keys;
}

struct PlacedObstacle {
  char type;  // the shape key, '1'..'6'
  double x, y;
  int turns = 0;  // R presses (9 degrees each), r when negative
};

// Mode 'O' keys that drop the default obstacles, place these (moved from the origin, turned), then 'n'.
inline std::string place_obstacles(std::initializer_list<PlacedObstacle> placed) {
  std::string keys = "O";
  bool first = true;
  for (const PlacedObstacle& p : placed) {
    if (!first) keys += 'c';
    first = false;
    keys += p.type;
    keys += move_to(p.x, p.y);
    keys += std::string(static_cast<std::size_t>(p.turns < 0 ? -p.turns : p.turns), p.turns < 0 ? 'r' : 'R');
    keys += '\n';
  }
  keys += 'n';
  return keys;
}

// Seven obstacles of every shape, some turned.
inline std::string seven_obstacles() {
  return place_obstacles({{'1', -4.0, -2.2, 0},
                          {'4', 2.0, 3.4, 0},
                          {'2', 0.0, -1.0, 0},
                          {'5', -3.0, 4.0, 3},
                          {'6', 4.0, -3.6, -3},
                          {'3', -1.0, 1.6, 8},
                          {'2', 5.0, 1.0, 6}});
}

class Scene {
 public:
  Scene() : app_(make_app_state()) { start_up(*app_, console_); }

  AppState& app() { return *app_; }
  const AppState& app() const { return *app_; }
  CaptureConsole& console() { return console_; }
  const PathSlot& path(int p) const { return app_->scene().paths[p]; }
  const PathSlot& current() const { return app_->scene().paths[app_->session.ui.current_path]; }

  // Every byte of keys through handle_key, in order.
  Typed type(std::string_view keys) {
    Typed t;
    for (char c : keys) {
      t.last = handle_key(*app_, console_, static_cast<unsigned char>(c));
      t.redraws += t.last.redraw ? 1 : 0;
      t.quit = t.quit || t.last.quit;
    }
    return t;
  }

 private:
  std::unique_ptr<AppState> app_;
  CaptureConsole console_{' '};
};

}  // namespace agv::testing
