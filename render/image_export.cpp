/*
 * Turns a recorded frame into an SVG document or a PNG picture. Both ways walk frame.order from
 * first to last, so later items cover earlier ones, and both share to_pixels, shape_colour and
 * distinct_pixels, which keeps their geometry and colours in step. The SVG is built as one string
 * of elements; for the PNG, Raster reduces lines and characters to polygons, fills them into an
 * RGB buffer, and the stb encoder packs that buffer. The file writers build the complete contents
 * in memory before they hand them to write_output.
 */
#include "render/image_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "io/output_files.h"
#include "render/text_colour.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
// The only translation unit with the writer's implementation; static so that no other copy can clash.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace agv {
namespace {

// The view is two units wide, so 800 pixels give 400 per unit: the view point (0.5, 0.5) lands on
// pixel position (600, 200).
constexpr double HALF_FRAME = FRAME_PIXELS / 2.0;  // pixels per view unit

// View units (-1..+1, y up) to pixels (0..800, y down).
Vec2 to_pixels(Vec2 v) { return {(v.x + 1.0) * HALF_FRAME, (1.0 - v.y) * HALF_FRAME}; }

// Clamped before scaling, so the result fits a byte and two hex digits; 0.5 gives 127.5, rounded
// to 128.
int channel(float c) { return static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// Both writers take shape colours from here, while texts use their recorded colour directly.
Color shape_colour(const RecordedShape& s) { return raster_colour(s.lighting, s.color); }

// Consecutive repeats (the outline operations emit every inner point twice) carry no drawing.
std::vector<Vec2> distinct_pixels(const std::vector<Vec2>& vertices) {
  std::vector<Vec2> out;
  out.reserve(vertices.size());
  for (const Vec2& v : vertices) {
    const Vec2 p = to_pixels(v);
    // Exact comparison is enough, because equal vertices go through the same arithmetic. The
    // vertices A B B C C A become A B C A here.
    if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
  }
  // Drops the closing point, since the users of the result join the last point to the first
  // themselves: A B C A becomes A B C. The size test keeps a lone point from being compared with
  // itself and removed.
  if (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y) out.pop_back();
  return out;
}

void append_number(std::string& s, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  s += buf;
}

// The buffer holds exactly '#', six digits and the terminator, which relies on channel staying
// within 0..255.
std::string hex(Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
  return buf;
}

// Only printable ASCII remains after drawable_text, so the document is UTF-8 whatever the record holds.
void append_escaped(std::string& s, std::string_view text) {
  // Each character is replaced on its own, so the '&' of an inserted entity is not escaped again:
  // "a<b" becomes "a&lt;b".
  for (char ch : drawable_text(text)) {
    switch (ch) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      case '\'':
        s += "&apos;";
        break;
      default:
        s += ch;
    }
  }
}

void append_points(std::string& s, const std::vector<Vec2>& pts) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i) s += ' ';
    append_number(s, pts[i].x);
    s += ',';
    append_number(s, pts[i].y);
  }
}

// The point counts are tested before anything is appended, so a degenerate shape leaves no
// half-written element in the document.
void append_shape(std::string& s, const RecordedShape& shape) {
  const std::string colour = hex(shape_colour(shape));
  char width[32];
  std::snprintf(width, sizeof width, "%.2f", shape.line_width);
  switch (shape.primitive) {
    case Primitive::Polygon: {
      const std::vector<Vec2> pts = distinct_pixels(shape.vertices);
      if (pts.size() < 3) return;
      s += "<polygon points=\"";
      append_points(s, pts);
      // Aliased like GL's fill, so that pieces sharing an edge show no seam.
      s += "\" fill=\"" + colour + "\" shape-rendering=\"crispEdges\"/>\n";
      return;
    }
    case Primitive::LineLoop: {
      const std::vector<Vec2> pts = distinct_pixels(shape.vertices);
      if (pts.size() < 2) return;
      s += "<polygon points=\"";
      append_points(s, pts);
      s += "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + width + "\"/>\n";
      return;
    }
    case Primitive::Lines: {
      if (shape.vertices.size() < 2) return;
      s += "<path d=\"";
      // Vertices are taken in pairs, one segment each, and an odd one at the end is ignored: five
      // vertices give two segments. distinct_pixels must not be used here, as dropping a repeated
      // vertex would shift the pairing of those after it.
      for (std::size_t i = 0; i + 1 < shape.vertices.size(); i += 2) {
        const Vec2 a = to_pixels(shape.vertices[i]);
        const Vec2 b = to_pixels(shape.vertices[i + 1]);
        s += i ? " M" : "M";
        append_number(s, a.x);
        s += ' ';
        append_number(s, a.y);
        s += " L";
        append_number(s, b.x);
        s += ' ';
        append_number(s, b.y);
      }
      s += "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + width + "\"/>\n";
      return;
    }
  }
}

// The recorded position is the left end of the baseline, which is also what x and y mean for SVG
// text. Font and size are inherited from the group that frame_to_svg opens.
void append_text(std::string& s, const RecordedText& t) {
  const Vec2 p = to_pixels(t.position);
  s += "<text x=\"";
  append_number(s, p.x);
  s += "\" y=\"";
  append_number(s, p.y);
  s += "\" fill=\"" + hex(t.color) + "\">";
  append_escaped(s, t.text);
  s += "</text>\n";
}

// A small rasteriser of the record: polygons filled by scanlines (nonzero rule, pixel centres), lines
// as rectangles of their pixel width, text in stb's tiny segment font scaled to Helvetica 18's size.
class Raster {
 public:
  // Starts all white, like the background rectangle of the SVG. The cast comes first so that the
  // product is computed in size_t.
  Raster() : rgb_(static_cast<std::size_t>(FRAME_PIXELS) * FRAME_PIXELS * 3, 255) {}

  void fill(const std::vector<Vec2>& pts, Color colour) {
    if (pts.size() < 3) return;
    double top = pts[0].y, bottom = pts[0].y;
    for (const Vec2& p : pts) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    const int r = channel(colour.r), g = channel(colour.g), b = channel(colour.b);
    // The row range is a little generous and cut to the picture; a row outside the polygon finds
    // no crossings and paints nothing.
    const int j0 = std::max(0, static_cast<int>(std::floor(top - 0.5)));
    const int j1 = std::min(FRAME_PIXELS - 1, static_cast<int>(std::ceil(bottom + 0.5)));
    std::vector<std::pair<double, int>> crossings;
    for (int j = j0; j <= j1; ++j) {
      const double yc = j + 0.5;
      crossings.clear();
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec2 p = pts[i];
        const Vec2 q = pts[(i + 1) % pts.size()];
        // The half-open test counts a vertex lying exactly on the row's centre once where an
        // outline passes through it. Horizontal edges fail it, so the division below has a nonzero
        // divisor.
        if ((p.y <= yc && yc < q.y) || (q.y <= yc && yc < p.y)) {
          const double x = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
          crossings.emplace_back(x, p.y < q.y ? 1 : -1);
        }
      }
      std::sort(crossings.begin(), crossings.end());
      int winding = 0;
      for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
        // Edges going down count +1 and edges going up -1. A span is painted while the sum is not
        // zero, so areas where an outline overlaps itself in the same direction stay filled.
        winding += crossings[k].second;
        if (winding == 0) continue;
        // A pixel belongs to the span if its centre does, left end included and right end not:
        // crossings at 10.2 and 13.5 paint pixels 10, 11 and 12. Spans that meet at a crossing
        // therefore neither overlap nor leave a gap.
        const int i0 = std::max(0, static_cast<int>(std::ceil(crossings[k].first - 0.5)));
        const int i1 = std::min(FRAME_PIXELS, static_cast<int>(std::ceil(crossings[k + 1].first - 0.5)));
        for (int i = i0; i < i1; ++i) put(i, j, r, g, b);
      }
    }
  }

  void line(Vec2 a, Vec2 b, double width, Color colour) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    // Without this a segment of no length would divide by zero in the normal below.
    if (len == 0.0) return;
    // Half the width goes to each side, with at least one pixel in total so that thin lines do not
    // fall between pixel centres. A horizontal line at y = 10 of width 2 covers 9 to 11, that is
    // rows 9 and 10.
    const double h = std::max(width, 1.0) / 2.0;
    const double nx = -dy / len * h, ny = dx / len * h;
    fill({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, colour);
  }

  void text(Vec2 baseline, const std::string& s, Color colour) {
    // The segment font is 7 units to the baseline and about 6.5 units a character: scaled to
    // Helvetica 18's cap height and, a little narrower, to its advance.
    constexpr double scale = 1.8;
    // These factors give 6.5 x 1.5 = 9.75 pixels a character and 7 x 1.8 = 12.6 pixels from the
    // top of a capital to the baseline.
    constexpr double x_scale = 1.5;
    constexpr double ascent = 7.0;
    // The segment font indexes its table by the byte minus 32: only drawable bytes may reach it.
    const std::string drawable = drawable_text(s);
    // The font call takes a non-const, null-terminated string, hence the copy.
    std::vector<char> str(drawable.begin(), drawable.end());
    str.push_back('\0');
    // A quad takes four vertices of 16 bytes, so 300 bytes allow more than four quads a character.
    // The size is passed along as the limit for the call.
    std::vector<char> quads(str.size() * 300 + 64);
    const int n =
        stb_easy_font_print(0.0f, 0.0f, str.data(), nullptr, quads.data(), static_cast<int>(quads.size()));
    // Must match the vertex layout the font writes: three floats and four colour bytes. The colour
    // bytes are ignored, as fill gets the text's own colour.
    struct V {
      float x, y, z;
      unsigned char c[4];
    };
    const auto* v = reinterpret_cast<const V*>(quads.data());
    for (int q = 0; q < n; ++q) {
      std::vector<Vec2> pts;
      for (int k = 0; k < 4; ++k) {
        const V& p = v[q * 4 + k];
        // The font's y runs down from the top of the line, so subtracting the ascent puts y = 7 on
        // the baseline and y = 0 12.6 pixels above it.
        pts.push_back({baseline.x + p.x * x_scale, baseline.y + (p.y - ascent) * scale});
      }
      fill(pts, colour);
    }
  }

  const std::vector<std::uint8_t>& pixels() const { return rgb_; }

 private:
  void put(int i, int j, int r, int g, int b) {
    if (i < 0 || j < 0 || i >= FRAME_PIXELS || j >= FRAME_PIXELS) return;
    // Rows run from the top without padding: pixel (5, 2) starts at byte (2 x 800 + 5) x 3 = 4815.
    std::uint8_t* px = &rgb_[(static_cast<std::size_t>(j) * FRAME_PIXELS + i) * 3];
    px[0] = static_cast<std::uint8_t>(r);
    px[1] = static_cast<std::uint8_t>(g);
    px[2] = static_cast<std::uint8_t>(b);
  }
  std::vector<std::uint8_t> rgb_;
};

void raster_shape(Raster& raster, const RecordedShape& shape) {
  const Color colour = shape_colour(shape);
  switch (shape.primitive) {
    case Primitive::Polygon:
      raster.fill(distinct_pixels(shape.vertices), colour);
      return;
    case Primitive::LineLoop: {
      const std::vector<Vec2> pts = distinct_pixels(shape.vertices);
      if (pts.size() < 2) return;
      for (std::size_t i = 0; i < pts.size(); ++i) {
        raster.line(pts[i], pts[(i + 1) % pts.size()], shape.line_width, colour);
      }
      return;
    }
    case Primitive::Lines:
      for (std::size_t i = 0; i + 1 < shape.vertices.size(); i += 2) {
        raster.line(to_pixels(shape.vertices[i]), to_pixels(shape.vertices[i + 1]), shape.line_width, colour);
      }
      return;
  }
}

// The encoder's output callback; context is the string that frame_to_png passes in. It appends, so
// output arriving in several pieces is joined in order.
void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::string frame_to_svg(const RecordedFrame& frame) {
  std::string s;
  // The size is written out here, while the coordinates follow FRAME_PIXELS; the two have to be
  // changed together.
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"800\" viewBox=\"0 0 800 800\">\n";
  s += "<rect width=\"800\" height=\"800\" fill=\"#ffffff\"/>\n";
  // xml:space keeps runs of blanks, which would otherwise collapse to one and shift the text after
  // them.
  s += "<g stroke-linecap=\"butt\" stroke-linejoin=\"miter\" font-family=\"Helvetica, Arial, Liberation "
       "Sans, DejaVu Sans Condensed, sans-serif\" "
       "font-size=\"18\" xml:space=\"preserve\">\n";
  // index counts within texts or within shapes, depending on is_text; order alone tells how the
  // two lists interleave.
  for (const auto& [is_text, index] : frame.order) {
    if (is_text) {
      append_text(s, frame.texts[static_cast<std::size_t>(index)]);
    } else {
      append_shape(s, frame.shapes[static_cast<std::size_t>(index)]);
    }
  }
  s += "</g>\n</svg>\n";
  return s;
}

bool write_svg(const RecordedFrame& frame, const std::string& path) {
  Refusal refusal;
  return write_output(path, frame_to_svg(frame), refusal);
}

bool write_png(const RecordedFrame& frame, const std::string& path) {
  std::string png;
  // An encoder failure returns before write_output is called, so the target file is not touched.
  if (!frame_to_png(frame, png)) return false;
  Refusal refusal;
  return write_output(path, png, refusal);
}

std::vector<std::uint8_t> frame_to_pixels(const RecordedFrame& frame) {
  Raster raster;
  for (const auto& [is_text, index] : frame.order) {
    if (is_text) {
      const RecordedText& t = frame.texts[static_cast<std::size_t>(index)];
      raster.text(to_pixels(t.position), t.text, t.color);
    } else {
      raster_shape(raster, frame.shapes[static_cast<std::size_t>(index)]);
    }
  }
  return raster.pixels();
}

bool frame_to_png(const RecordedFrame& frame, std::string& png) {
  const std::vector<std::uint8_t> pixels = frame_to_pixels(frame);
  // append_bytes adds to the string, so old contents would end up in front of the PNG.
  png.clear();
  return stbi_write_png_to_func(append_bytes, &png, FRAME_PIXELS, FRAME_PIXELS, 3, pixels.data(),
                                FRAME_PIXELS * 3) != 0;
}

}  // namespace agv
