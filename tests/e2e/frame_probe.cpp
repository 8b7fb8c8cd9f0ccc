// Measurement only, loaded with LD_PRELOAD into the window program: reports on stderr when a frame
// starts (its one glClear) and when it is finished and swapped, in CLOCK_MONOTONIC nanoseconds, the
// clock Python's time.monotonic_ns() reads, and the drawing thread's CPU clock at both (which a loaded
// machine disturbs less: the renderer's own worker threads are not in it). The script pairs the lines.
//
// Built a second time with AGVSIM_PROBE_COUNT_CALLS, it also counts the GL calls of each frame (every
// entry point the canvas, GLUT's text and the window use), its begin/end groups and its array draws,
// and reports them before the swap line. The counting costs time, so frames are timed without it.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

void write_line(const char* line, int n) {
  if (n > 0 && write(STDERR_FILENO, line, static_cast<size_t>(n)) < 0) {
    // Nothing to do: a lost line shows up as a missing figure.
  }
}

void report(const char* what, clockid_t clock = CLOCK_MONOTONIC) {
  timespec t{};
  clock_gettime(clock, &t);
  char line[96];
  const int n = std::snprintf(line, sizeof line, "agvsim-probe %s %lld\n", what,
                              static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
  write_line(line, n);
}

template <typename F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

#ifdef AGVSIM_PROBE_COUNT_CALLS
// Counts of the frame in progress; the program draws on one thread.
struct FrameCounts {
  long calls = 0;
  long groups = 0;  // glBegin .. glEnd
  long draws = 0;   // glDrawArrays, and each primitive of glMultiDrawArrays
};
FrameCounts counts;

void report_counts() {
  char line[128];
  const int n = std::snprintf(line, sizeof line, "agvsim-probe calls %ld groups %ld draws %ld\n",
                              counts.calls, counts.groups, counts.draws);
  write_line(line, n);
}
#endif

}  // namespace

extern "C" void glClear(GLbitfield mask) {
  report("clear-cpu", CLOCK_THREAD_CPUTIME_ID);
  report("clear");
#ifdef AGVSIM_PROBE_COUNT_CALLS
  counts = FrameCounts{};
  ++counts.calls;
#endif
  static const auto next = next_definition<void (*)(GLbitfield)>("glClear");
  next(mask);
}

extern "C" void glutSwapBuffers() {
  static const auto next = next_definition<void (*)()>("glutSwapBuffers");
  next();
  glFinish();  // the software renderer may still be working on the frame
#ifdef AGVSIM_PROBE_COUNT_CALLS
  report_counts();
#endif
  report("swap");
  report("swap-cpu", CLOCK_THREAD_CPUTIME_ID);
}

#ifdef AGVSIM_PROBE_COUNT_CALLS
// Each entry point counts itself and passes the call on to the real library.
#define AGVSIM_COUNTED(name, params, args, extra)                    \
  extern "C" void name params {                                      \
    ++counts.calls;                                                  \
    extra;                                                           \
    static const auto next = next_definition<void(*) params>(#name); \
    next args;                                                       \
  }
#define AGVSIM_PLAIN(name, params, args) AGVSIM_COUNTED(name, params, args, (void)0)

AGVSIM_COUNTED(glBegin, (GLenum m), (m), ++counts.groups)
AGVSIM_PLAIN(glEnd, (), ())
AGVSIM_PLAIN(glVertex2d, (GLdouble x, GLdouble y), (x, y))
AGVSIM_PLAIN(glVertex2f, (GLfloat x, GLfloat y), (x, y))
AGVSIM_PLAIN(glVertex2i, (GLint x, GLint y), (x, y))
AGVSIM_PLAIN(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
AGVSIM_PLAIN(glColor4fv, (const GLfloat* v), (v))
AGVSIM_PLAIN(glLineWidth, (GLfloat w), (w))
AGVSIM_PLAIN(glEnable, (GLenum c), (c))
AGVSIM_PLAIN(glDisable, (GLenum c), (c))
AGVSIM_PLAIN(glPushMatrix, (), ())
AGVSIM_PLAIN(glPopMatrix, (), ())
AGVSIM_PLAIN(glLoadIdentity, (), ())
AGVSIM_PLAIN(glTranslated, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))
AGVSIM_PLAIN(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
AGVSIM_PLAIN(glRotated, (GLdouble a, GLdouble x, GLdouble y, GLdouble z), (a, x, y, z))
AGVSIM_PLAIN(glRotatef, (GLfloat a, GLfloat x, GLfloat y, GLfloat z), (a, x, y, z))
AGVSIM_PLAIN(glLoadMatrixd, (const GLdouble* m), (m))
AGVSIM_PLAIN(glMultMatrixd, (const GLdouble* m), (m))
AGVSIM_PLAIN(glRasterPos2d, (GLdouble x, GLdouble y), (x, y))
AGVSIM_PLAIN(glRasterPos2i, (GLint x, GLint y), (x, y))
AGVSIM_PLAIN(glWindowPos2d, (GLdouble x, GLdouble y), (x, y))
AGVSIM_PLAIN(glPushAttrib, (GLbitfield b), (b))
AGVSIM_PLAIN(glPopAttrib, (), ())
AGVSIM_PLAIN(glPushClientAttrib, (GLbitfield b), (b))
AGVSIM_PLAIN(glPopClientAttrib, (), ())
AGVSIM_PLAIN(glPixelStorei, (GLenum p, GLint v), (p, v))
AGVSIM_PLAIN(glBitmap,
             (GLsizei w, GLsizei h, GLfloat x0, GLfloat y0, GLfloat dx, GLfloat dy, const GLubyte* bits),
             (w, h, x0, y0, dx, dy, bits))
AGVSIM_PLAIN(glVertexPointer, (GLint n, GLenum t, GLsizei s, const void* p), (n, t, s, p))
AGVSIM_PLAIN(glColorPointer, (GLint n, GLenum t, GLsizei s, const void* p), (n, t, s, p))
AGVSIM_PLAIN(glEnableClientState, (GLenum a), (a))
AGVSIM_PLAIN(glDisableClientState, (GLenum a), (a))
AGVSIM_COUNTED(glDrawArrays, (GLenum m, GLint first, GLsizei n), (m, first, n), ++counts.draws)
AGVSIM_COUNTED(glMultiDrawArrays, (GLenum m, const GLint* first, const GLsizei* n, GLsizei k),
               (m, first, n, k), counts.draws += k)
AGVSIM_PLAIN(glFlush, (), ())
#endif
