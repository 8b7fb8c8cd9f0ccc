#include "gl/gl_canvas.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cassert>
#include <type_traits>

namespace agv {

static_assert(std::is_same_v<GLfloat, float> && std::is_same_v<GLint, int> && std::is_same_v<GLsizei, int>);

namespace {

GLenum gl_primitive(Primitive p) {
  switch (p) {
    case Primitive::Polygon:
      return GL_POLYGON;
    case Primitive::LineLoop:
      return GL_LINE_LOOP;
    case Primitive::Lines:
      return GL_LINES;
  }
  return GL_POLYGON;
}

bool same_color(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Filled polygons ignore the line width, so it does not split their batches.
bool uses_line_width(Primitive p) { return p != Primitive::Polygon; }

}  // namespace

GlCanvas::GlCanvas()
    : xy_(std::make_unique<float[]>(2 * MAX_VERTICES)),
      first_(std::make_unique<int[]>(MAX_PRIMITIVES)),
      count_(std::make_unique<int[]>(MAX_PRIMITIVES)) {}

void GlCanvas::clear() {
  assert(!in_primitive_ && "clear inside begin/end");
  batch_open_ = false;
  vertex_count_ = 0;
  primitive_count_ = 0;
  depth_ = 0;
  offset_[0] = Offset{};
  gl_matrix_from_ = -1;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  // Each frame states what it relies on, whatever happened to GL before it.
  color_known_ = line_width_known_ = lighting_known_ = false;
  glVertexPointer(2, GL_FLOAT, 0, xy_.get());
  glEnableClientState(GL_VERTEX_ARRAY);
}

void GlCanvas::present() {
  draw_batch();
  glFlush();
  glutSwapBuffers();
}

void GlCanvas::set_color(Color c) { wanted_.color = c; }

// GL ignores a width or lighting change between begin and end; so does this canvas.
void GlCanvas::set_line_width(double pixels) {
  if (!in_primitive_) wanted_.line_width = static_cast<GLfloat>(pixels);
}

void GlCanvas::set_lighting(bool on) {
  if (!in_primitive_) wanted_.lighting = on;
}

// GL's matrix functions work in floats: a translation adds (float)x to the float offset, one rounding,
// and the identity elsewhere adds exact zeros when a vertex is transformed. The same sums here give
// the same vertex values with GL's matrix left the identity. Between begin and end GL refuses matrix
// calls (and raster positions); so does this canvas.
void GlCanvas::push_matrix() {
  if (in_primitive_) return;
  if (depth_ + 1 >= MAX_MATRIX_DEPTH) return;  // GL refuses it too (stack overflow)
  if (gl_holds_matrix()) glPushMatrix();
  offset_[depth_ + 1] = offset_[depth_];
  ++depth_;
}

void GlCanvas::pop_matrix() {
  if (in_primitive_ || depth_ == 0) return;  // GL refuses it too (stack underflow)
  if (gl_holds_matrix()) {
    draw_batch();
    if (depth_ == gl_matrix_from_) {
      glLoadIdentity();
      gl_matrix_from_ = -1;
    } else {
      glPopMatrix();
    }
  }
  --depth_;
}

void GlCanvas::translate(double x, double y) {
  if (in_primitive_) return;
  if (gl_holds_matrix()) {
    draw_batch();
    glTranslated(x, y, 0.0);
    return;
  }
  Offset& o = offset_[depth_];
  o.x = o.x + static_cast<float>(x);
  o.y = o.y + static_cast<float>(y);
}

void GlCanvas::rotate(double degrees) {
  if (in_primitive_) return;
  if (!gl_holds_matrix()) {
    if (static_cast<float>(degrees) == 0.0f) return;  // GL's rotation by 0 keeps the matrix exactly
    draw_batch();
    gl_matrix_from_ = depth_;
    const Offset& o = offset_[depth_];
    glTranslatef(o.x, o.y, 0.0f);  // on the identity: exactly the offset
  } else {
    draw_batch();
  }
  glRotated(degrees, 0.0, 0.0, 1.0);
}

bool GlCanvas::batch_accepts(Primitive p) const {
  return batch_open_ && p == batch_primitive_ && primitive_count_ < MAX_PRIMITIVES &&
         same_color(wanted_.color, batch_state_.color) && wanted_.lighting == batch_state_.lighting &&
         (!uses_line_width(p) || wanted_.line_width == batch_state_.line_width);
}

void GlCanvas::begin(Primitive p) {
  assert(!in_primitive_ && "begin inside begin");
  if (!batch_accepts(p)) {
    draw_batch();
    batch_open_ = true;
    batch_primitive_ = p;
    batch_state_ = wanted_;
  }
  in_primitive_ = true;
  primitive_start_ = vertex_count_;
}

void GlCanvas::vertex(double x, double y) {
  assert(in_primitive_ && "vertex outside begin/end");
  if (!in_primitive_) return;
  // GL stores a glVertex2d as floats; the arrays hold the same floats, translated as GL would.
  GLfloat fx = static_cast<GLfloat>(x);
  GLfloat fy = static_cast<GLfloat>(y);
  if (!gl_holds_matrix()) {
    fx = fx + offset_[depth_].x;
    fy = fy + offset_[depth_].y;
  }
  if (streaming_) {
    glVertex2f(fx, fy);
    return;
  }
  if (vertex_count_ == MAX_VERTICES) {
    if (primitive_start_ == 0) {
      start_streaming();
      glVertex2f(fx, fy);
      return;
    }
    // Draw the finished primitives and move the open one to the front of the arrays.
    const int open = vertex_count_ - primitive_start_;
    vertex_count_ = primitive_start_;
    const DrawState state = batch_state_;
    draw_batch();
    std::copy(xy_.get() + 2 * primitive_start_, xy_.get() + 2 * (primitive_start_ + open), xy_.get());
    batch_open_ = true;
    batch_state_ = state;
    vertex_count_ = open;
    primitive_start_ = 0;
  }
  xy_[2 * vertex_count_] = fx;
  xy_[2 * vertex_count_ + 1] = fy;
  ++vertex_count_;
}

void GlCanvas::end() {
  assert(in_primitive_ && "end without begin");
  if (!in_primitive_) return;
  in_primitive_ = false;
  if (streaming_) {
    glEnd();
    streaming_ = false;
    batch_open_ = false;
    return;
  }
  int n = vertex_count_ - primitive_start_;
  // Lines are drawn from one array: an unpaired last vertex, which GL drops, must not pair with the next.
  if (batch_primitive_ == Primitive::Lines && n % 2 != 0) {
    --vertex_count_;
    --n;
  }
  if (n == 0) return;
  first_[primitive_count_] = primitive_start_;
  count_[primitive_count_] = n;
  ++primitive_count_;
}

// The open primitive alone fills the arrays: the rest of it goes to GL vertex by vertex.
void GlCanvas::start_streaming() {
  send_color_and_lighting(batch_state_);
  if (uses_line_width(batch_primitive_)) send_line_width(batch_state_.line_width);
  glBegin(gl_primitive(batch_primitive_));
  for (int i = primitive_start_; i < vertex_count_; ++i) glVertex2f(xy_[2 * i], xy_[2 * i + 1]);
  vertex_count_ = primitive_start_;
  streaming_ = true;
}

void GlCanvas::draw_batch() {
  if (!batch_open_) return;
  batch_open_ = false;
  if (primitive_count_ > 0) {
    send_color_and_lighting(batch_state_);
    if (uses_line_width(batch_primitive_)) send_line_width(batch_state_.line_width);
    const GLenum mode = gl_primitive(batch_primitive_);
    if (batch_primitive_ == Primitive::Lines) {
      // Lines are independent pairs: the pieces lie back to back and draw as one.
      glDrawArrays(mode, first_[0], vertex_count_ - first_[0]);
    } else if (primitive_count_ == 1) {
      glDrawArrays(mode, first_[0], count_[0]);
    } else {
      glMultiDrawArrays(mode, first_.get(), count_.get(), primitive_count_);
    }
  }
  vertex_count_ = 0;
  primitive_count_ = 0;
}

void GlCanvas::send_color_and_lighting(const DrawState& s) {
  if (!color_known_ || !same_color(sent_.color, s.color)) {
    glColor4f(s.color.r, s.color.g, s.color.b, s.color.a);
    sent_.color = s.color;
    color_known_ = true;
  }
  if (!lighting_known_ || sent_.lighting != s.lighting) {
    if (s.lighting) {
      glEnable(GL_LIGHTING);
    } else {
      glDisable(GL_LIGHTING);
    }
    sent_.lighting = s.lighting;
    lighting_known_ = true;
  }
}

void GlCanvas::send_line_width(float w) {
  if (!line_width_known_ || sent_.line_width != w) {
    glLineWidth(w);
    sent_.line_width = w;
    line_width_known_ = true;
  }
}

// The raster colour is latched by glRasterPos from the current colour (or the lit ambient term), so
// the colour and lighting in force at the call are sent first.
void GlCanvas::text(double x, double y, std::string_view s) {
  if (in_primitive_) return;
  draw_batch();
  send_color_and_lighting(wanted_);
  if (gl_holds_matrix()) {
    glRasterPos2d(x, y);
  } else {
    glRasterPos2f(static_cast<GLfloat>(x) + offset_[depth_].x, static_cast<GLfloat>(y) + offset_[depth_].y);
  }
  for (char ch : s) {
    if (ch == '\0') break;  // buffers of the frame may carry their C terminator
    glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, static_cast<unsigned char>(drawable_char(ch)));
  }
}

}  // namespace agv
