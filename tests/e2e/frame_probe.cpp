// Measurement only, loaded with LD_PRELOAD into the window program: reports on stderr when a frame
// starts (its one glClear) and when it is finished and swapped, in CLOCK_MONOTONIC nanoseconds, the
// clock Python's time.monotonic_ns() reads. It keeps no state; the measuring script pairs the lines.
#include <GL/gl.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

void report(const char* what) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  char line[96];
  const int n = std::snprintf(line, sizeof line, "agvsim-probe %s %lld\n", what,
                              static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
  if (n > 0 && write(STDERR_FILENO, line, static_cast<size_t>(n)) < 0) {
    // Nothing to do: a lost line shows up as a missing figure.
  }
}

template <typename F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void glClear(GLbitfield mask) {
  report("clear");
  next_definition<void (*)(GLbitfield)>("glClear")(mask);
}

extern "C" void glutSwapBuffers() {
  next_definition<void (*)()>("glutSwapBuffers")();
  glFinish();  // the software renderer may still be working on the frame
  report("swap");
}
