// Sets the X server's key repeat as `xset r rate DELAY RATE` does: the first repeat DELAY_MS after the
// press, then RATE_HZ repeats a second. The held-key window test uses it on its own virtual display.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DELAY_MS RATE_HZ\n", argv[0]);
    return 2;
  }
  const int delay = std::atoi(argv[1]);
  const int rate = std::atoi(argv[2]);
  if (delay <= 0 || rate <= 0 || rate > 1000) {
    std::fprintf(stderr, "%s: delay and rate must be positive\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  XAutoRepeatOn(display);
  const Bool set = XkbSetAutoRepeatRate(display, XkbUseCoreKbd, static_cast<unsigned>(delay),
                                        static_cast<unsigned>(1000 / rate));
  unsigned got_delay = 0, got_interval = 0;
  const Bool read = XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &got_delay, &got_interval);
  XCloseDisplay(display);
  if (!set || !read) {
    std::fprintf(stderr, "%s: the server has no keyboard extension\n", argv[0]);
    return 1;
  }
  std::printf("delay %u ms, interval %u ms\n", got_delay, got_interval);
  return 0;
}
