// Pixel identity of the window's canvas and the previous one (one GL call per canvas call): every
// scene is drawn by each of them in a GLUT window of its own (its own GL context and history, as in
// the program), read back from the X window after the swap as a screenshot does, and compared pixel by
// pixel. (Mesa's software renderer gives no front buffer to glReadPixels after the swap.)
//
//   e2e_canvas_identity OUT_DIR [--scene NAME KEYS]... [--save NAME]...
//
// The scenes are the mode frames of the rendering tests, a frame at the canvas's limits, then those of
// the arguments (keys as typed, through handle_key). Each scene is drawn twice by each canvas, so that a
// second frame shows whatever a canvas carries from one frame to the next. The previous canvas's picture of
// every scene named by
// --save, and both pictures of every scene that differs, are written to OUT_DIR as binary PPM.
// Needs an X display at least 1640 x 800 (the e2e driver starts Xvfb). Exit status 0: all identical.
#include <GL/freeglut.h>
#include <GL/freeglut_ucall.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gl/gl_canvas.h"
#include "immediate_gl_canvas.h"
#include "render/frame.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

constexpr int SIZE = 800;

struct SceneCase {
  std::string name;
  std::string keys;
  std::function<void(AppState&)> poke;          // where keys cannot reach a state quickly
  std::function<void(Canvas&)> draw = nullptr;  // a frame of its own instead of the scene's
};

Vec2 on_circle(Vec2 centre, double r, int i, int n) {
  const double a = 2.0 * 3.141592653589793 * i / n;
  return {centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
}

// What the frames do not reach: runs longer than the canvas's arrays, a primitive longer than them,
// more primitives than its table, an unpaired line vertex, degenerate shapes, nested and rotated
// frames with text inside, a lit shape, and state, matrix calls and text between begin and end (which
// GL refuses).
void canvas_limits(Canvas& c) {
  c.clear();
  c.set_lighting(false);
  c.set_color({0.2f, 0.6f, 0.9f, 0.0f});
  const int room = GlCanvas::MAX_VERTICES;
  c.begin(Primitive::Polygon);
  for (int i = 0; i < room + 5000; ++i) {
    const Vec2 p = on_circle({-0.55, 0.55}, 0.35, i, room + 5000);
    c.vertex(p.x, p.y);
  }
  c.end();
  c.set_color(COLOR_RED);
  // The second run of lines fills the arrays while open: the first is drawn and it moves to the front.
  for (int k = 0; k < 3; ++k) {
    c.set_line_width(k < 2 ? 1.0 : 2.5);
    c.begin(Primitive::Lines);
    for (int i = 0; i < 40000; ++i) {
      const Vec2 p = on_circle({0.45, 0.5}, 0.1 + 0.1 * k + 0.00001 * (i % 7), i, 40000);
      c.vertex(p.x, p.y);
    }
    c.set_line_width(9.0);  // ignored inside begin/end
    c.set_lighting(true);   // ignored inside begin/end
    c.end();
  }
  c.set_color(COLOR_GREEN);
  for (int i = 0; i < GlCanvas::MAX_PRIMITIVES + 500; ++i) {
    const double x = -0.95 + 0.02 * (i % 95), y = -0.2 - 0.02 * (i / 95);
    c.begin(Primitive::Polygon);
    c.vertex(x, y);
    c.vertex(x + 0.012, y);
    c.vertex(x + 0.006, y + 0.015);
    c.end();
  }
  c.set_color(COLOR_BLUE);
  c.set_line_width(3.0);
  c.begin(Primitive::Lines);  // three vertices: the third is dropped and pairs with nothing
  c.vertex(-0.9, 0.0);
  c.vertex(-0.5, 0.1);
  c.vertex(-0.9, 0.2);
  c.end();
  c.begin(Primitive::Lines);
  c.vertex(-0.5, 0.2);
  c.translate(0.5, 0.5);  // GL refuses matrix calls and text between begin and end
  c.push_matrix();
  c.rotate(45.0);
  c.text(-0.5, 0.2, "refused");
  c.pop_matrix();
  c.vertex(-0.1, 0.0);
  c.end();
  c.begin(Primitive::Polygon);  // too few vertices to draw anything
  c.vertex(0.0, 0.0);
  c.vertex(0.1, 0.1);
  c.end();
  c.begin(Primitive::LineLoop);
  c.vertex(0.2, 0.0);
  c.end();
  c.begin(Primitive::LineLoop);
  c.vertex(0.2, 0.1);
  c.vertex(0.4, 0.15);
  c.end();
  c.set_lighting(true);
  c.text(-0.9, -0.9, "lit text, bytes without a glyph: \t\x80\xff\n|");
  c.push_matrix();
  c.translate(0.3, -0.3);
  c.text(0.0, 0.0, "in a translated frame");
  c.set_lighting(false);
  c.begin(Primitive::LineLoop);
  for (int i = 0; i < 50; ++i) {
    const Vec2 p = on_circle({0.2, -0.2}, 0.15, i, 50);
    c.vertex(p.x, p.y);
  }
  c.end();
  c.push_matrix();
  c.rotate(33.3);
  c.translate(0.1, 0.05);
  c.begin(Primitive::Polygon);
  c.vertex(0.0, 0.0);
  c.vertex(0.25, 0.0);
  c.vertex(0.25, 0.08);
  c.end();
  c.push_matrix();
  c.translate(-0.05, 0.1);
  c.rotate(-71.0);
  c.set_lighting(true);
  c.text(0.0, 0.0, "rotated");
  c.set_lighting(false);
  c.begin(Primitive::LineLoop);
  c.vertex(0.0, 0.0);
  c.vertex(0.1, 0.0);
  c.vertex(0.1, 0.1);
  c.end();
  c.pop_matrix();
  c.begin(Primitive::Lines);
  c.vertex(0.0, 0.1);
  c.vertex(0.3, 0.1);
  c.end();
  c.pop_matrix();
  c.rotate(0.0);  // no rotation at all
  c.translate(0.01, 0.0);
  c.begin(Primitive::Lines);
  c.vertex(0.0, 0.3);
  c.vertex(0.3, 0.3);
  c.end();
  c.pop_matrix();
  c.set_lighting(true);
  c.begin(Primitive::Polygon);  // lit: the ambient grey, whatever the colour
  c.vertex(0.6, -0.9);
  c.vertex(0.9, -0.9);
  c.vertex(0.9, -0.6);
  c.end();
  c.present();
}

// Every byte 1..255 as text, and a NUL ending a text early: the window's canvas is given the bytes as
// typed, the previous canvas (which draws whatever glyph the font has) their drawable form, so equal
// pixels show that the window draws a byte without a glyph as the placeholder the pictures draw.
void every_byte(Canvas& c, bool given_drawable) {
  c.clear();
  c.set_lighting(false);
  c.set_color(COLOR_BLACK);
  for (int row = 0; row < 16; ++row) {
    std::string line = "row " + std::to_string(row) + ": ";
    for (int b = row * 16; b < row * 16 + 16; ++b) {
      if (b != 0) line += static_cast<char>(b);
    }
    c.text(-0.9, 0.9 - 0.1 * row, given_drawable ? drawable_text(line) : line);
  }
  const std::string cut("before\0after", 12);
  c.text(-0.9, -0.8, given_drawable ? drawable_text(cut) : cut);
  c.present();
}

// The mode frames of the rendering tests (tests/render/frame_test.cpp): the same keys and state, then
// the zoomed and panned view and the plot panel of its other tests, the help and a status line.
std::vector<SceneCase> mode_frames() {
  const std::string t1 = "\n\nTS 1\n";
  return {
      {"start: pose P0", "", nullptr},
      {"pose Pf", "\n", nullptr},
      {"poses confirmed", "\n\n", nullptr},
      {"obstacles: choose", "\n\nO", nullptr},
      {"obstacles: move", "\n\nO1", nullptr},
      {"obstacles: placed", "\n\nO1\n", nullptr},
      {"obstacles: done", "\n\nO1\nc4\nn", nullptr},
      {"paths: entering, nothing typed", "\n\nT", nullptr},
      {"paths: entering, typed", "\n\nTS", nullptr},
      {"paths: no collision-free route", "\n\nT",
       [](AppState& app) { app.session.ui.route_status = RouteStatus::NO_ROUTE; }},
      {"paths: choosing", t1, nullptr},
      {"paths: choosing, highlight moved", t1 + " ", nullptr},
      {"paths: step to an obstacle taken", t1 + "y", nullptr},
      {"paths: path to F finished", t1 + "y1 F\ny", nullptr},
      {"paths: second path, first one green", t1 + "y1 F\nyc", nullptr},
      {"run: two paths, the second run", t1 + "y1 F\nycAhh", nullptr},
      {"run: lengths and labels past the two-digit field", "\n\nA",
       [](AppState& app) {
         app.scene().path_number = 12;
         app.session.ui.run_path = 1;
         app.scene().paths[1].length = 12.345;
         app.scene().paths[12].length = 123.45;
       }},
      {"run: collision marks after the lengths", "\n\nA",
       [](AppState& app) {
         app.scene().path_number = 2;
         app.scene().paths[1].length = 12.345;
         app.scene().paths[2].length = 123.45;
         app.scene().collides[1] = true;
         app.scene().collides[2] = true;
       }},
      {"run: zoomed in twice, panned right", t1 + "y1 F\nyfwwX", nullptr},
      {"run: plot panel", "\n\nA", [](AppState& app) { app.session.ui.plot_panel = true; }},
      {"paths: help", "\n\nT", [](AppState& app) { app.session.ui.help = true; }},
      {"paths: a refused pair on the status line", "\n\nTS 9\n", nullptr},
  };
}

using Pixels = std::vector<unsigned char>;  // RGB rows from the top

struct TestWindow {
  int id = 0;
  bool shown = false;
};

void on_display(void* user_data) { static_cast<TestWindow*>(user_data)->shown = true; }

// Like the program's window: 800 x 800, RGB, double-buffered with depth, white clear colour, and the
// identity projection over the whole window.
void open_window(TestWindow& w, int x, const char* title) {
  glutInitWindowPosition(x, 0);
  glutInitWindowSize(SIZE, SIZE);
  w.id = glutCreateWindow(title);
  glutDisplayFuncUcall(on_display, &w);
  glViewport(0, 0, SIZE, SIZE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
}

// The window's pixels as the X server holds them once the frame is swapped.
Pixels draw_and_read(TestWindow& w, Canvas& canvas, const SceneCase& s, const AppState& app) {
  glutSetWindow(w.id);
  if (s.draw) {
    s.draw(canvas);
  } else {
    draw_frame(app, canvas);
  }
  glFinish();
  Display* display = glXGetCurrentDisplay();
  XSync(display, False);
  XImage* image = XGetImage(display, glXGetCurrentDrawable(), 0, 0, SIZE, SIZE, AllPlanes, ZPixmap);
  Pixels rows;
  if (image == nullptr) return rows;
  rows.resize(static_cast<std::size_t>(SIZE) * SIZE * 3);
  auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<unsigned char>((pixel >> shift) & mask);
  };
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      unsigned char* out = &rows[(static_cast<std::size_t>(y) * SIZE + x) * 3];
      out[0] = channel(p, image->red_mask);
      out[1] = channel(p, image->green_mask);
      out[2] = channel(p, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return rows;
}

int differing(const Pixels& a, const Pixels& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size(); i += 3) {
    n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  }
  return n;
}

int not_white(const Pixels& p) {
  int n = 0;
  for (std::size_t i = 0; i < p.size(); i += 3) n += !(p[i] == 255 && p[i + 1] == 255 && p[i + 2] == 255);
  return n;
}

std::string file_name(const std::string& dir, const std::string& scene, const char* kind) {
  std::string s;
  for (char c : scene) s += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return dir + "/" + s + "." + kind + ".ppm";
}

bool write_ppm(const std::string& path, const Pixels& p) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", SIZE, SIZE);
  const bool ok = std::fwrite(p.data(), 1, p.size(), f) == p.size();
  return std::fclose(f) == 0 && ok;
}

int run(int argc, char** argv) {
  glutInit(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [--scene NAME KEYS]... [--save NAME]...\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  std::vector<SceneCase> scenes = mode_frames();
  scenes.push_back({"canvas limits", "", nullptr, canvas_limits});
  scenes.push_back({"every byte as text", "", nullptr,
                    [](Canvas& c) { every_byte(c, dynamic_cast<ImmediateGlCanvas*>(&c) != nullptr); }});
  std::vector<std::string> save;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scene" && i + 2 < argc) {
      scenes.push_back({argv[i + 1], argv[i + 2], nullptr});
      i += 2;
    } else if (a == "--save" && i + 1 < argc) {
      save.emplace_back(argv[++i]);
    } else {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], a.c_str());
      return 2;
    }
  }

  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  TestWindow before, after;
  open_window(before, 0, "previous canvas");
  open_window(after, SIZE + 40, "GlCanvas");
  for (int i = 0; i < 200 && !(before.shown && after.shown); ++i) glutMainLoopEvent();
  if (!before.shown || !after.shown) {
    std::fprintf(stderr, "the windows were never shown\n");
    return 1;
  }

  ImmediateGlCanvas previous;
  GlCanvas current;
  int failures = 0;
  for (const SceneCase& s : scenes) {
    testing::Scene scene;
    scene.type(s.keys);
    if (s.poke) s.poke(scene.app());
    const Pixels want = draw_and_read(before, previous, s, scene.app());
    const Pixels want_again = draw_and_read(before, previous, s, scene.app());
    const Pixels got = draw_and_read(after, current, s, scene.app());
    const Pixels got_again = draw_and_read(after, current, s, scene.app());
    if (want.empty() || got.empty() || want_again.empty() || got_again.empty()) {
      std::fprintf(stderr, "cannot read the windows back\n");
      return 1;
    }
    const int drawn = not_white(want);
    const int diff = differing(want, got);
    const int diff_again = differing(want_again, got_again);
    // A picture with nothing on it would match anything: the title alone has some 600 pixels.
    const bool ok = diff == 0 && diff_again == 0 && drawn > 5000;
    std::printf("%s  %-50s %7d drawn pixels, %d differ (second frame: %d)\n", ok ? "ok  " : "FAIL",
                s.name.c_str(), drawn, diff, diff_again);
    if (!ok) {
      ++failures;
      write_ppm(file_name(out, s.name, "previous"), want);
      write_ppm(file_name(out, s.name, "current"), got);
    }
    for (const std::string& name : save) {
      if (name == s.name && !write_ppm(file_name(out, s.name, "previous"), want)) {
        std::fprintf(stderr, "cannot write into %s\n", out.c_str());
        ++failures;
      }
    }
  }
  std::printf("%zu scenes, %d differ\n", scenes.size(), failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace agv

int main(int argc, char** argv) { return agv::run(argc, argv); }
