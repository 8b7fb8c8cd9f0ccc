#include "immediate_gl_canvas.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

namespace agv {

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

}  // namespace

void ImmediateGlCanvas::clear() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
}

void ImmediateGlCanvas::present() {
  glFlush();
  glutSwapBuffers();
}

void ImmediateGlCanvas::set_color(Color c) { glColor4f(c.r, c.g, c.b, c.a); }

void ImmediateGlCanvas::set_line_width(double pixels) { glLineWidth(static_cast<GLfloat>(pixels)); }

void ImmediateGlCanvas::set_lighting(bool on) {
  if (on) {
    glEnable(GL_LIGHTING);
  } else {
    glDisable(GL_LIGHTING);
  }
}

void ImmediateGlCanvas::push_matrix() { glPushMatrix(); }

void ImmediateGlCanvas::pop_matrix() { glPopMatrix(); }

void ImmediateGlCanvas::translate(double x, double y) { glTranslated(x, y, 0.0); }

void ImmediateGlCanvas::rotate(double degrees) { glRotated(degrees, 0.0, 0.0, 1.0); }

void ImmediateGlCanvas::begin(Primitive p) { glBegin(gl_primitive(p)); }

void ImmediateGlCanvas::vertex(double x, double y) { glVertex2d(x, y); }

void ImmediateGlCanvas::end() { glEnd(); }

// The raster colour is latched by glRasterPos from the current colour (or the lit ambient term);
// the attribute push keeps the raster position and colour of the caller unchanged.
void ImmediateGlCanvas::text(double x, double y, std::string_view s) {
  glPushAttrib(GL_CURRENT_BIT);
  glRasterPos2d(x, y);
  for (char ch : s) {
    if (ch == '\0') break;  // buffers of the frame may carry their C terminator
    glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, static_cast<unsigned char>(drawable_char(ch)));
  }
  glPopAttrib();
}

}  // namespace agv
