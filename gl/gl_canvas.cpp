#include "gl/gl_canvas.h"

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

void GlCanvas::clear() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
}

void GlCanvas::present() {
  glFlush();
  glutSwapBuffers();
}

void GlCanvas::set_color(Color c) { glColor4f(c.r, c.g, c.b, c.a); }

void GlCanvas::set_line_width(double pixels) { glLineWidth(static_cast<GLfloat>(pixels)); }

void GlCanvas::set_lighting(bool on) {
  if (on) {
    glEnable(GL_LIGHTING);
  } else {
    glDisable(GL_LIGHTING);
  }
}

void GlCanvas::push_matrix() { glPushMatrix(); }

void GlCanvas::pop_matrix() { glPopMatrix(); }

void GlCanvas::translate(double x, double y) { glTranslated(x, y, 0.0); }

void GlCanvas::rotate(double degrees) { glRotated(degrees, 0.0, 0.0, 1.0); }

void GlCanvas::begin(Primitive p) { glBegin(gl_primitive(p)); }

void GlCanvas::vertex(double x, double y) { glVertex2d(x, y); }

void GlCanvas::end() { glEnd(); }

// The raster colour is latched by glRasterPos from the current colour (or the lit ambient term);
// the attribute push keeps the raster position and colour of the caller unchanged.
void GlCanvas::text(double x, double y, std::string_view s) {
  glPushAttrib(GL_CURRENT_BIT);
  glRasterPos2d(x, y);
  for (char ch : s) {
    if (ch == '\0') break;  // buffers of the frame may carry their C terminator
    glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, static_cast<unsigned char>(ch));
  }
  glPopAttrib();
}

}  // namespace agv
