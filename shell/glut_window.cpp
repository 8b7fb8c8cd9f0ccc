#include "shell/glut_window.h"

#include <GL/freeglut.h>
#include <GL/freeglut_ucall.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "app/input/keys.h"
#include "app/input/pointer.h"
#include "app/scene/scene_file.h"
#include "gl/gl_canvas.h"
#include "render/frame.h"

namespace agv {

namespace {

constexpr const char* WINDOW_TITLE =
    "P:始点終点設定, O:障害物設定，T:共通接線選択，A:AGV走行，W,w:画面拡大縮小，"
    "x,X,y,Y:画面移動，0:初期へ，s:運動継続";

// What the callbacks reach through GLUT's user-data pointer; lives in open_window_and_run's frame.
struct WindowContext {
  AppState& app;
  Console& console;
  GlCanvas& canvas;
  const WindowOptions& options;
};

WindowContext& context_of(void* user_data) { return *static_cast<WindowContext*>(user_data); }

void on_display(void* user_data) {
  WindowContext& ctx = context_of(user_data);
  draw_frame(ctx.app, ctx.canvas);
}

// A reshape changes where later clicks land and what the status line shows, so a replay needs it too.
void record_reshape(WindowContext& ctx, int width, int height) {
  if (ctx.options.record == nullptr) return;
  InputEvent e;
  e.kind = EventKind::Reshape;
  e.width = width;
  e.height = height;
  ctx.options.record->write(e);
}

// The projection stays the identity: the window always spans -1..+1 both ways, so a window that
// is not square shows the scene stretched.
void on_reshape(int width, int height, void* user_data) {
  record_reshape(context_of(user_data), width, height);
  set_window_size(context_of(user_data).app, width, height);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

// Before the event is handled, so that a session that crashes on it still replays to the crash.
void record(WindowContext& ctx, EventKind kind, int code, const PointerEvent& pointer = {}) {
  if (ctx.options.record != nullptr) ctx.options.record->write(InputEvent{kind, code, pointer});
}

void finish_key(const KeyResult& result, WindowContext& ctx) {
  if (result.save) {
    Refusal refusal;
    SceneSave saved;
    if (save_scene_file(ctx.app, ctx.options.scene_path, refusal, &saved)) {
      set_status(ctx.app.session.ui.status, saved_message(saved, ctx.options.scene_path));
    } else {
      set_status(ctx.app.session.ui.status, "Not saved: " + refusal.message);
    }
  }
  if (result.redraw) draw_frame(ctx.app, ctx.canvas);
  if (result.quit) std::exit(0);
}

void on_key(unsigned char key, int, int, void* user_data) {
  WindowContext& ctx = context_of(user_data);
  record(ctx, EventKind::Key, key);
  finish_key(handle_key(ctx.app, ctx.console, key), ctx);
}

void on_special_key(int key, int, int, void* user_data) {
  WindowContext& ctx = context_of(user_data);
  record(ctx, EventKind::SpecialKey, key);
  finish_key(handle_special_key(ctx.app, ctx.console, key), ctx);
}

void on_pointer(const PointerEvent& event, void* user_data) {
  WindowContext& ctx = context_of(user_data);
  record(ctx, EventKind::Pointer, 0, event);
  finish_key(handle_pointer(ctx.app, ctx.console, event), ctx);
}

PointerButton button_of(int glut_button) {
  switch (glut_button) {
    case GLUT_LEFT_BUTTON:
      return PointerButton::Left;
    case GLUT_MIDDLE_BUTTON:
      return PointerButton::Middle;
    case GLUT_RIGHT_BUTTON:
      return PointerButton::Right;
    default:
      return PointerButton::NoButton;
  }
}

// X buttons 4 and 5 reach this callback instead of the wheel's when freeglut counts more than three
// buttons on the pointer device; they are the wheel either way.
constexpr int WHEEL_UP_BUTTON = 3;
constexpr int WHEEL_DOWN_BUTTON = 4;

PointerEvent pointer_at(PointerKind kind, int x, int y) {
  PointerEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  return e;
}

void on_mouse(int button, int state, int x, int y, void* user_data) {
  if (button == WHEEL_UP_BUTTON || button == WHEEL_DOWN_BUTTON) {
    if (state != GLUT_DOWN) return;
    PointerEvent e = pointer_at(PointerKind::Wheel, x, y);
    e.wheel = button == WHEEL_UP_BUTTON ? 1 : -1;
    on_pointer(e, user_data);
    return;
  }
  PointerEvent e = pointer_at(state == GLUT_DOWN ? PointerKind::Press : PointerKind::Release, x, y);
  e.button = button_of(button);
  if (e.button != PointerButton::NoButton) on_pointer(e, user_data);
}

void on_wheel(int, int direction, int x, int y, void* user_data) {
  PointerEvent e = pointer_at(PointerKind::Wheel, x, y);
  e.wheel = direction > 0 ? 1 : -1;
  on_pointer(e, user_data);
}

void on_motion(int x, int y, void* user_data) { on_pointer(pointer_at(PointerKind::Drag, x, y), user_data); }

void on_passive_motion(int x, int y, void* user_data) {
  on_pointer(pointer_at(PointerKind::Move, x, y), user_data);
}

// freeglut writes the UTF-8 title into WM_NAME typed as Latin-1 STRING, which window managers and
// xprop show as mojibake. Retype it as UTF8_STRING and add _NET_WM_NAME, the class hint and the pid,
// which window managers and tools use to show and find the window.
void set_utf8_title(const char* title) {
  Display* display = glXGetCurrentDisplay();
  const Window window = glXGetCurrentDrawable();  // freeglut's GLX drawable is the X window itself
  if (display == nullptr || window == 0) return;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title);
  const int length = static_cast<int>(std::strlen(title));
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  bytes, length);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON_NAME", False), utf8, 8, PropModeReplace,
                  bytes, length);
  XChangeProperty(display, window, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, length);
  XChangeProperty(display, window, XA_WM_ICON_NAME, utf8, 8, PropModeReplace, bytes, length);
  char res_name[] = "agvsim";
  char res_class[] = "Agvsim";
  XClassHint class_hint{res_name, res_class};
  XSetClassHint(display, window, &class_hint);
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XFlush(display);
}

}  // namespace

void open_window_and_run(int* argc, char** argv, AppState& app, Console& console,
                         const WindowOptions& options) {
  GlCanvas canvas;  // its arrays are allocated here, once, not on the key path
  WindowContext ctx{app, console, canvas, options};
  glutInitWindowSize(WINDOW_PIXELS, WINDOW_PIXELS);
  glutInit(argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  // Closing the window (the window manager's close button) ends the process with status 0.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);
  glutCreateWindow(WINDOW_TITLE);
  set_utf8_title(WINDOW_TITLE);
  glutDisplayFuncUcall(on_display, &ctx);
  glutReshapeFuncUcall(on_reshape, &ctx);
  glutKeyboardFuncUcall(on_key, &ctx);
  glutSpecialFuncUcall(on_special_key, &ctx);
  glutMouseFuncUcall(on_mouse, &ctx);
  glutMouseWheelFuncUcall(on_wheel, &ctx);
  glutMotionFuncUcall(on_motion, &ctx);
  glutPassiveMotionFuncUcall(on_passive_motion, &ctx);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glutMainLoop();
}

}  // namespace agv
