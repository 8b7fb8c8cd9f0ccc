#include "render/frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/input/pointer.h"
#include "render/help.h"
#include "render/overlays.h"
#include "render/primitives.h"
#include "render/text_colour.h"
#include "render/text_fit.h"
#include "tests/support/record_query.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::count_shapes;
using testing::count_text;
using testing::near;
using testing::same_colour;
using testing::segment_of;
using testing::text_at;

struct Prompt {
  double x, y;
  std::string text;
};

// Glyph labels of obstacles, palette shapes and poses: one character, placed by geometry.
bool is_glyph_label(const RecordedText& t) { return t.text.size() == 1 && t.text != "#" && t.text != "O"; }

bool is_disk(const RecordedShape& s, Color c, double r) {
  if (s.primitive != Primitive::Polygon || s.vertices.size() != 120 || !same_colour(s.color, c)) return false;
  const Vec2 a = s.vertices[0], b = s.vertices[60];  // opposite vertices
  return near(std::hypot(a.x - b.x, a.y - b.y), 2 * r, 1e-9);
}

// The AGV's body: a red pentagon with two sides 1.2 m long and a rear edge 1 m wide.
bool is_agv_body(const RecordedShape& s, double zoom) {
  if (s.primitive != Primitive::Polygon || s.vertices.size() != 5 || !same_colour(s.color, COLOR_RED)) {
    return false;
  }
  auto d = [&](int i, int j) {
    return std::hypot(s.vertices[i].x - s.vertices[j].x, s.vertices[i].y - s.vertices[j].y);
  };
  return near(d(0, 1), 1.2 * zoom, 1e-9) && near(d(3, 4), 1.2 * zoom, 1e-9) && near(d(4, 0), zoom, 1e-9);
}
int agv_bodies(const RecordedFrame& f, double zoom = 0.1) {
  return count_shapes(f, [zoom](const RecordedShape& s) { return is_agv_body(s, zoom); });
}

const std::vector<Prompt> POSE_LINES{
    {-0.9, 0.85, "      Move AGV   up/down by 'Y','y',    and rigtht/left by 'X','x'"},
    {-0.9, 0.8, "      Rotate AGV CCW/CW  by 'R','r'"},
};

std::vector<Prompt> with(std::vector<Prompt> a, const std::vector<Prompt>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct FrameCase {
  const char* name;
  const char* keys;
  std::function<void(AppState&)> poke;  // only where keys cannot reach a state quickly
  std::vector<Prompt> prompts;          // texts but the title, "O" and the glyph labels
  std::function<void(const AppState&, const RecordedFrame&)> check;
  int unlisted = 0;  // further texts of that kind, checked by check or left out of the list
};

const char* const T1 = "\n\nTS 1\n";

std::vector<FrameCase> frame_cases() {
  const Prompt t_head{-0.9, 0.9, "(3)Choose 2 Obstacles I1 I2 and Choose Best Tangential.   Input I1 I2 RT"};
  const std::vector<Prompt> a_lines{
      {-0.9, 0.9, "Path Length[m]"},
      {-0.65, 0.85, ": Free Space Path"},
      {0.0, 0.9, "(4) AGV Running Animation. "},
      {0.0, 0.85, "(4-1)Running  's',  (4-2)Initial Position  '0' "},
      {0.0, 0.8, "(4-3)If Other Path Running, Hit  'h' "},
  };
  return {
      {"start: pose P0", "", nullptr,
       with({{-0.9, 0.9, "(1-1) Set AGV Start Positon/Direction P0[-6.00 m, -6.00 m, 90.0 deg]"},
             {-0.9, 0.7, "      If AGV Start Position OK,  Hit  Return key"}},
            POSE_LINES),
       [](const AppState&, const RecordedFrame& f) {
         EXPECT_EQ(agv_bodies(f), 1);
         for (const char* label : {"1", "2", "3"}) EXPECT_EQ(count_text(f, label), 1) << label;
         EXPECT_EQ(count_text(f, "S"), 0);
         // The AGV at P0 = (-6, -6): reference marker at (-0.6, -0.6).
         EXPECT_EQ(count_shapes(f,
                                [](const RecordedShape& s) {
                                  return is_disk(s, COLOR_WHITE, 0.004) &&
                                         near(s.vertices[0].x, -0.596, 1e-9) &&
                                         near(s.vertices[0].y, -0.6, 1e-9);
                                }),
                   1);
       }},
      {"pose Pf", "\n", nullptr,
       with({{-0.9, 0.9, "(1-2) Set AGV Final Positon/Direction Pf[6.00 m, 6.00 m, 0.0 deg]"},
             {-0.9, 0.75, "      If AGV Final Position OK,  put  Return key"}},
            POSE_LINES),
       [](const AppState& app, const RecordedFrame& f) {
         EXPECT_EQ(agv_bodies(f), 2);
         // The circles of P0 as blue 2-pixel loops through their points.
         const int n = app.scene().world.slots[START_LEFT_SLOT].contour.count;
         EXPECT_EQ(count_shapes(f,
                                [n](const RecordedShape& s) {
                                  return s.primitive == Primitive::LineLoop &&
                                         same_colour(s.color, COLOR_BLUE) && s.line_width == 2.0 &&
                                         static_cast<int>(s.vertices.size()) == 2 * n - 1;
                                }),
                   2);
       }},
      {"poses confirmed",
       "\n\n",
       nullptr,
       {{-0.9, 0.9, "Obstacle Set :'O', Tangential Set : 'T'"}},
       [](const AppState& app, const RecordedFrame& f) {
         EXPECT_EQ(agv_bodies(f), 0);
         EXPECT_EQ(count_text(f, "S"), 1);
         EXPECT_EQ(count_text(f, "F"), 1);
         // The free-space path in red, 2.4 pixels, one segment per sample interval.
         const int n = app.scene().paths[0].sample_count;
         EXPECT_GT(n, 100);
         EXPECT_EQ(count_shapes(f, segment_of(COLOR_RED, 0.006 * 400)), n);
         EXPECT_EQ(count_shapes(f, [](const RecordedShape& s) { return is_disk(s, COLOR_RED, 0.008); }), 2);
       }},
      {"obstacles: choose",
       "\n\nO",
       nullptr,
       {{-0.9, 0.9, "(2-1) Choose Obstacle Number I"}},
       [](const AppState&, const RecordedFrame& f) {
         // The palette: six boxed numbers at fixed window places, whatever the zoom.
         const double xs[] = {-0.7, -0.55, -0.33, 0.0, 0.33, 0.64};
         for (int t = 1; t <= 6; ++t) {
           const RecordedText* label = text_at(f, xs[t - 1] - 0.009, 0.64 - 0.009);
           ASSERT_NE(label, nullptr) << t;
           EXPECT_EQ(label->text, std::to_string(t));
         }
         EXPECT_EQ(count_text(f, "S"), 1);  // the pose overlay stays while the poses are fixed
       }},
      {"obstacles: move",
       "\n\nO1",
       nullptr,
       {{-0.6, 0.9, "(2-2) Move  Chosen Obstacle   up/down by 'Y','y',    and rigtht/left by 'X','x'"},
        {-0.6, 0.85, "(2-3) Rotate Chosen Obstacle   CCW/CW  by 'R','r'"},
        {-0.6, 0.8, "(2-4) If Obstacle Arrangement OK,  Hit  Return key"},
        {-0.6, 0.75, "(2-5) If Chosen Obstacle Inadequate,  Hit  'i'"},
        {-0.6, 0.7, "      Obstacle 1[0.00 m, 0.00 m, 0.0 deg]"},
        {-0.85, 0.85, "1 : "}},
       nullptr},
      {"obstacles: placed",
       "\n\nO1\n",
       nullptr,
       {{-0.5, 0.9, "Choose Another Obstacle?  yes : 'c' "},
        {-0.5, 0.85, "Obstacle Set Finish and Position Set :'P', Tangential Set : 'T'"},
        {-0.85, 0.85, "1 : "}},
       nullptr},
      {"obstacles: done",
       "\n\nO1\nc4\nn",
       nullptr,
       {{-0.5, 0.9, "Obstacles Set.  Next :  Tangential Set 'T',  Position Set 'P',  AGV Run 'A'"},
        {-0.85, 0.85, "1 : "},
        {-0.85, 0.8, "2 : "}},
       [](const AppState&, const RecordedFrame& f) {
         EXPECT_EQ(text_at(f, -0.7 - 0.009, 0.64 - 0.009), nullptr);  // palette hidden
       }},
      {"paths: entering, nothing typed", "\n\nT", nullptr, {t_head, {-0.85, 0.85, "I1 I2="}}, nullptr},
      {"paths: entering, typed",
       "\n\nTS",
       nullptr,
       {t_head, {-0.85, 0.85, "I1 I2="}, {-0.73, 0.85, "S"}},
       nullptr},
      {"paths: no collision-free route",
       "\n\nT",
       [](AppState& app) { app.session.ui.route_status = RouteStatus::NO_ROUTE; },
       {t_head, {-0.85, 0.85, "I1 I2="}, {-0.85, 0.7, "No collision-free route"}},
       nullptr},
      {"status line at the bottom",
       "\n\nT",
       [](AppState& app) { set_status(app.session.ui.status, "Saved scene.agvsim.json"); },
       {t_head, {-0.85, 0.85, "I1 I2="}, {STATUS_X, STATUS_Y, "Saved scene.agvsim.json"}},
       [](const AppState&, const RecordedFrame& f) {
         EXPECT_EQ(f.texts.back().text, "Saved scene.agvsim.json");  // drawn last
       }},
      {"paths: choosing",
       T1,
       nullptr,
       {t_head,
        {-0.85, 0.85, "I1 I2="},
        {-0.74, 0.85, "S 1"},
        {-0.1, 0.85, "If Chosen Line Inadequate, Hit 'i'"},
        {-0.1, 0.8, "Hit SP Key to Change Red Line Successively"},
        {-0.1, 0.75, "If Chosen Line OK, Hit 'y'"}},
       [](const AppState& app, const RecordedFrame& f) {
         const TangentPair& pair = app.scene().tangents.at(START_CIRCLES_SLOT, 1);
         ASSERT_GT(pair.count, 1);
         EXPECT_EQ(count_shapes(f, segment_of(COLOR_BLUE, 0.004 * 400)), pair.count);
         EXPECT_EQ(count_shapes(f, segment_of(COLOR_RED, 0.007 * 400)), 1);
         EXPECT_EQ(count_shapes(f, [](const RecordedShape& s) { return is_disk(s, COLOR_BLUE, 0.004); }),
                   2 * pair.count);
         EXPECT_EQ(count_shapes(f, [](const RecordedShape& s) { return is_disk(s, COLOR_RED, 0.006); }), 2);
       }},
      {"paths: choosing, highlight moved",
       "\n\nTS 1\n ",
       nullptr,
       {t_head,
        {-0.85, 0.85, "I1 I2="},
        {-0.74, 0.85, "S 1"},
        {-0.1, 0.85, "If Chosen Line Inadequate, Hit 'i'"},
        {-0.1, 0.8, "Hit SP Key to Change Red Line Successively"},
        {-0.1, 0.75, "If Chosen Line OK, Hit 'y'"}},
       [](const AppState& app, const RecordedFrame& f) {
         ASSERT_EQ(app.session.ui.candidate_index, 1);
         // The red line joins the touching points of candidate 1: on the start circles, then obstacle 1.
         const TangentCandidate t = app.scene().tangents.at(START_CIRCLES_SLOT, 1).candidates[1];
         const Vec2 a = app.scene().world.slots[START_CIRCLES_SLOT].contour.points[t.first_index];
         const Vec2 b = app.scene().world.slots[1].contour.points[t.second_index];
         const RecordedShape* red = nullptr;
         for (const RecordedShape& s : f.shapes) {
           if (segment_of(COLOR_RED, 0.007 * 400)(s)) red = &s;
         }
         ASSERT_NE(red, nullptr);
         EXPECT_NEAR(red->vertices[0].x, 0.1 * a.x, 1e-12);
         EXPECT_NEAR(red->vertices[0].y, 0.1 * a.y, 1e-12);
         EXPECT_NEAR(red->vertices[1].x, 0.1 * b.x, 1e-12);
         EXPECT_NEAR(red->vertices[1].y, 0.1 * b.y, 1e-12);
       }},
      {"paths: step to an obstacle taken",
       "\n\nTS 1\ny",
       nullptr,
       {t_head, {-0.85, 0.85, "I1 I2="}, {0.0, 0.85, "If Chosen Line Inadequate, Hit 'i' "}},
       [](const AppState& app, const RecordedFrame& f) {
         EXPECT_EQ(count_shapes(f, segment_of(COLOR_BLUE, 0.004 * 400)), 0);
         // The current path in red, 3.2 pixels.
         EXPECT_GT(app.scene().paths[1].sample_count, 10);
         EXPECT_EQ(count_shapes(f, segment_of(COLOR_RED, 0.008 * 400)), app.scene().paths[1].sample_count);
       }},
      {"paths: path to F finished",
       "\n\nTS 1\ny1 F\ny",
       nullptr,
       {t_head,
        {-0.4, 0.85, "If Chosen Line Inadequate, Hit  'i' "},
        {-0.4, 0.8, "Another Path Generation?  yes : 'c'   Finish : 'f'   "},
        {-0.4, 0.75, "If Finish,  goto AGV Run Animation Mode.   "}},
       [](const AppState&, const RecordedFrame& f) {
         EXPECT_EQ(count_shapes(f, segment_of(COLOR_BLUE, 0.004 * 400)), 0);
         EXPECT_EQ(count_shapes(f, segment_of(COLOR_RED, 0.007 * 400)), 0);
       }},
      {"paths: second path, first one green",
       "\n\nTS 1\ny1 F\nyc",
       nullptr,
       {t_head, {-0.85, 0.85, "I1 I2="}},
       [](const AppState& app, const RecordedFrame& f) {
         EXPECT_EQ(count_shapes(f, segment_of(COLOR_GREEN, 0.006 * 400)), app.scene().paths[1].sample_count);
       }},
      {"run: two paths, the second run", "\n\nTS 1\ny1 F\nycAhh", nullptr,
       with({{-0.9, 0.85, "L0="}, {-0.9, 0.8, "L1="}, {-0.9, 0.75, "L2="}, {-0.95, 0.75, "#"}}, a_lines),
       [](const AppState& app, const RecordedFrame& f) {
         for (int k = 0; k <= 2; ++k) {
           LengthText t = LENGTH_TEXT_START;
           format_length(app.scene().paths[k].length, t);
           std::string s(t.data());
           s.pop_back();
           const RecordedText* shown = text_at(f, -0.8, 0.85 - 0.05 * k);
           ASSERT_NE(shown, nullptr) << k;
           EXPECT_EQ(shown->text, s);
           EXPECT_EQ(shown->text.size(), 5u);
         }
         EXPECT_EQ(app.session.ui.run_path, 2);
         // Path 2 is empty; path 1 green at 2 pixels; the AGV at the start of the empty run path.
         EXPECT_EQ(count_shapes(f, segment_of(COLOR_GREEN, 0.005 * 400)), app.scene().paths[1].sample_count);
         EXPECT_EQ(agv_bodies(f), 1);
       },
       3},
      {"run: lengths and labels past the two-digit field", "\n\nA",
       [](AppState& app) {
         app.scene().path_number = 12;
         app.session.ui.run_path = 1;
         app.scene().paths[1].length = 12.345;
         app.scene().paths[12].length = 123.45;
       },
       with({{-0.9, 0.85, "L0="},
             {-0.9, 0.8, "L1="},
             {-0.8, 0.8, "12.34"},
             {-0.9, 0.4, "L9="},
             {-0.925, 0.3, "L11="},
             {-0.925, 0.25, "L12="},
             {-0.8, 0.25, "123.45"},
             {-0.95, 0.8, "#"}},
            a_lines),
       nullptr, 32 - 13},  // 13 labels and 13 lengths, "#" and five more lines
      {"run: collision marks after the lengths", "\n\nA",
       [](AppState& app) {
         app.scene().path_number = 2;
         app.scene().paths[1].length = 12.345;
         app.scene().paths[2].length = 123.45;
         app.scene().collides[1] = true;
         app.scene().collides[2] = true;
       },
       with({{-0.9, 0.85, "L0="},
             {-0.9, 0.8, "L1="},
             {-0.9, 0.75, "L2="},
             {-0.8, 0.8, "12.34"},
             {-0.8 + 0.1125, 0.8, " x"},
             {-0.8, 0.75, "123.45"},
             {-0.8 + 0.1375, 0.75, " x"},
             {-0.95, 0.85, "#"}},
            a_lines),
       nullptr, 1},  // the free-space path's length
  };
}

TEST(Frame, EveryModeAndSubStateDrawsItsPromptsAndObjects) {
  for (const FrameCase& k : frame_cases()) {
    SCOPED_TRACE(k.name);
    agv::testing::Scene scene;
    scene.type(k.keys);
    if (k.poke) k.poke(scene.app());
    RecordingCanvas canvas;
    draw_frame(scene.app(), canvas);
    const RecordedFrame& f = canvas.frame();
    EXPECT_EQ(canvas.frames_presented(), 1);

    // Common to every frame: title (drawn over the world, see below), grid, origin mark, wall frame.
    ASSERT_EQ(count_text(f, TITLE), 1);
    const RecordedText* title = text_at(f, -0.99, 0.95);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, std::string(TITLE));
    const ViewTransform& v = scene.app().session.view;
    const RecordedText* origin = text_at(f, v.pan_x + 0.01, v.pan_y - 0.05);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->text, "O");
    EXPECT_EQ(count_shapes(f, segment_of(COLOR_BLACK, 1.0)), 160);
    EXPECT_EQ(count_shapes(f, segment_of(COLOR_BLACK, 2.0)), 2);
    // Every text near-black, the first frame's title included.
    for (const RecordedText& t : f.texts) {
      EXPECT_TRUE(t.lighting) << t.text;
      EXPECT_EQ(t.color.r, LIT_AMBIENT.r) << t.text;
    }
    // Every shape drawn unlit, in its own colour.
    EXPECT_EQ(count_shapes(f, [](const RecordedShape& s) { return s.lighting; }), 0);

    // Collision marks follow the state's marks: one " x" per colliding path of the length table.
    int marks = 0;
    int expected_marks = 0;
    for (const RecordedText& t : f.texts) marks += t.text == " x";
    if (scene.app().session.ui.mode == 'A') {
      for (int p = 0; p <= scene.app().scene().path_number; ++p)
        expected_marks += scene.app().scene().collides[p];
    }
    EXPECT_EQ(marks, expected_marks);

    int listed_marks = 0;
    for (const Prompt& p : k.prompts) listed_marks += p.text == std::string(" x");
    int prompts = 0;
    for (const RecordedText& t : f.texts) prompts += !is_glyph_label(t);
    // + title and "O", and the marks that the row leaves to the state
    EXPECT_EQ(prompts, static_cast<int>(k.prompts.size()) + k.unlisted + 2 + marks - listed_marks);
    for (const Prompt& p : k.prompts) {
      const RecordedText* t = nullptr;
      for (const RecordedText& c : f.texts) {
        if (near(c.position.x, p.x) && near(c.position.y, p.y) && c.text.rfind(p.text, 0) == 0) t = &c;
      }
      ASSERT_NE(t, nullptr) << "missing \"" << p.text << "\" at (" << p.x << ", " << p.y << ")";
      // Only the entry line may carry blanks after what was typed; prompts are exact.
      if (t->text != p.text) {
        EXPECT_EQ(t->text.find_first_not_of(' ', p.text.size()), std::string::npos);
      }
    }
    if (k.check) k.check(scene.app(), f);
  }
}

TEST(Frame, ObstaclesAreFilledRedOutlinedBlueAndLabelledAtTheirAnchors) {
  agv::testing::Scene scene;
  RecordingCanvas canvas;
  draw_frame(scene.app(), canvas);
  const RecordedFrame& f = canvas.frame();
  const AppState& app = scene.app();
  for (int k = 1; k <= 3; ++k) {
    const Vec2 a = app.scene().world.slots[k].label_anchor;
    const RecordedText* label = text_at(f, 0.1 * a.x - 0.015, 0.1 * a.y - 0.015);
    ASSERT_NE(label, nullptr) << k;
    EXPECT_EQ(label->text, std::to_string(k));
  }
  // Wall frame and three obstacles: one blue 2-pixel loop each through their contour points.
  int contours = 0;
  for (int k : {1, 2, 3, FRAME_SLOT}) {
    const int n = app.scene().world.slots[k].contour.count;
    contours += count_shapes(f, [n](const RecordedShape& s) {
      return s.primitive == Primitive::LineLoop && same_colour(s.color, COLOR_BLUE) && s.line_width == 2.0 &&
             static_cast<int>(s.vertices.size()) == 2 * n - 1;
    });
  }
  EXPECT_EQ(contours, 4);
  int pieces = 0;
  for (int k : {1, 2, 3, FRAME_SLOT}) pieces += app.scene().world.slots[k].fill_pieces.count;
  // Besides the pieces only the AGV (body and two rounded wheels) is red in the start frame.
  EXPECT_EQ(count_shapes(f,
                         [](const RecordedShape& s) {
                           return s.primitive == Primitive::Polygon && same_colour(s.color, COLOR_RED) &&
                                  s.vertices.size() != 242 && !is_agv_body(s, 0.1);
                         }),
            pieces);
  EXPECT_EQ(agv_bodies(f), 1);
}

// The disks and squares keep their size in view units at any zoom, and so does the glyph's place in
// them: 6 pixels left of and below the disk's centre, as at the start view.
TEST(Frame, LabelsStayOnTheirDisksAtAnyZoom) {
  struct Case {
    const char* keys;
  };
  for (const Case& k : {Case{"A"}, Case{"AWWWWWWW"}, Case{"AWWWWWWWWWWWWXXYY"}, Case{"Awwww"}, Case{"O"}}) {
    SCOPED_TRACE(k.keys);
    agv::testing::Scene scene;
    scene.type(k.keys);
    const AppState& app = scene.app();
    const ViewTransform& v = app.session.view;
    RecordingCanvas canvas;
    draw_frame(app, canvas);
    const RecordedFrame& f = canvas.frame();
    const auto glyph_on = [&](Vec2 world, const std::string& glyph) {
      const Vec2 centre{v.zoom * world.x + v.pan_x, v.zoom * world.y + v.pan_y};
      const RecordedText* label = text_at(f, centre.x - 0.015, centre.y - 0.015);
      ASSERT_NE(label, nullptr) << glyph;
      EXPECT_EQ(label->text, glyph);
    };
    for (int n = 1; n <= app.scene().obstacle_count; ++n)
      glyph_on(app.scene().world.slots[n].label_anchor, std::to_string(n));
    if (app.session.ui.mode == MODE_RUN) {
      glyph_on(app.scene().world.slots[START_LEFT_SLOT].circle_centre, "S");
      glyph_on(app.scene().world.slots[FINAL_LEFT_SLOT].circle_centre, "F");
    }
  }
}

TEST(Frame, ZoomAndPanMoveTheSceneButNotThePrompts) {
  agv::testing::Scene scene;
  scene.type("\n\nTS 1\ny1 F\nyfwwX");  // mode 'A', zoomed in twice, panned right
  const ViewTransform& v = scene.app().session.view;
  ASSERT_EQ(scene.app().session.ui.mode, 'A');
  ASSERT_NE(v.zoom, 0.1);
  RecordingCanvas canvas;
  draw_frame(scene.app(), canvas);
  const RecordedFrame& f = canvas.frame();
  EXPECT_NE(text_at(f, -0.9, 0.9), nullptr);
  EXPECT_NE(text_at(f, 0.0, 0.85), nullptr);
  const RecordedShape* wide = nullptr;  // the vertical grid line through the world origin
  for (const RecordedShape& s : f.shapes) {
    if (segment_of(COLOR_BLACK, 2.0)(s) && s.vertices[0].x == s.vertices[1].x) wide = &s;
  }
  ASSERT_NE(wide, nullptr);
  EXPECT_NEAR(wide->vertices[0].x, v.pan_x, 1e-12);
  EXPECT_NEAR(wide->vertices[1].y, 40 * v.zoom, 1e-12);
}

TEST(Frame, DrawingOnlyReadsAndRepeatsItself) {
  agv::testing::Scene scene;
  scene.type(T1);
  RecordingCanvas first, second;
  draw_frame(scene.app(), first);
  draw_frame(scene.app(), second);
  draw_frame(scene.app(), second);
  EXPECT_EQ(second.frames_presented(), 2);
  ASSERT_EQ(first.frame().shapes.size(), second.frame().shapes.size());
  ASSERT_EQ(first.frame().texts.size(), second.frame().texts.size());
  for (std::size_t i = 0; i < first.frame().texts.size(); ++i) {
    EXPECT_EQ(first.frame().texts[i].text, second.frame().texts[i].text);
  }
}

}  // namespace
}  // namespace agv

namespace agv {
namespace {

// The AGV's reference marker is the last white polygon of the frame; its centre is the mapped sample.
Vec2 agv_marker_centre(const RecordedFrame& f) {
  for (auto it = f.shapes.rbegin(); it != f.shapes.rend(); ++it) {
    if (it->primitive != Primitive::Polygon || !agv::testing::same_colour(it->color, COLOR_WHITE)) continue;
    Vec2 c;
    for (const Vec2& v : it->vertices) c = {c.x + v.x, c.y + v.y};
    const double n = static_cast<double>(it->vertices.size());
    return {c.x / n, c.y / n};
  }
  return {1e9, 1e9};
}

// The key A keeps the run sample; after the path was rebuilt shorter it lies past the path's end, and the
// AGV stands at the last sample instead of on entries that are not part of the path.
TEST(Frame, RunSamplePastTheEndOfThePathShowsTheAgvAtItsLastSample) {
  agv::testing::Scene scene;
  scene.type("\r\rTS F\rf");
  AppState& app = scene.app();
  ASSERT_EQ(app.session.ui.run_path, 1);
  PathSlot& path = app.scene().paths[1];
  const PathSample end = path.samples[100];
  path.sample_count = 100;  // as a shorter path built later leaves it
  app.session.ui.run_sample = 600;
  RecordingCanvas canvas;
  draw_frame(app, canvas);
  const Vec2 c = agv_marker_centre(canvas.frame());
  const ViewTransform& v = app.session.view;
  EXPECT_NEAR(c.x, v.zoom * end.x + v.pan_x, 1e-9);
  EXPECT_NEAR(c.y, v.zoom * end.y + v.pan_y, 1e-9);
}

TEST(Frame, PlotPanelIsDrawnLastInModeAOnlyWhenAskedFor) {
  struct Case {
    const char* keys;
    bool panel;
    bool drawn;
  };
  for (const Case& k : {Case{"\n\nA", true, true}, Case{"\n\nA", false, false}, Case{"\n\nT", true, false}}) {
    agv::testing::Scene scene;
    scene.type(k.keys);
    scene.app().session.ui.plot_panel = k.panel;
    RecordingCanvas canvas;
    draw_frame(scene.app(), canvas);
    const RecordedFrame& f = canvas.frame();
    // The panel's backing: a polygon from the lower-left window corner, after everything else.
    int backing = -1, last_agv_marker = -1;
    for (std::size_t i = 0; i < f.shapes.size(); ++i) {
      const RecordedShape& s = f.shapes[i];
      if (s.primitive == Primitive::Polygon && near(s.vertices[0].x, -1.0) && near(s.vertices[0].y, -1.0)) {
        backing = static_cast<int>(i);
      }
      if (s.primitive == Primitive::Polygon && s.vertices.size() == 120 &&
          same_colour(s.color, COLOR_WHITE)) {
        last_agv_marker = static_cast<int>(i);
      }
    }
    EXPECT_EQ(backing >= 0, k.drawn) << k.keys << k.panel;
    if (k.drawn) {
      EXPECT_GT(backing, last_agv_marker);
    }
  }
}

TEST(Frame, StatusLineIsDrawnOverThePlotPanel) {
  agv::testing::Scene scene;
  scene.type("\n\nA");
  scene.app().session.ui.plot_panel = true;
  set_status(scene.app().session.ui.status, "Undone");
  RecordingCanvas canvas;
  draw_frame(scene.app(), canvas);
  const RecordedFrame& f = canvas.frame();
  ASSERT_FALSE(f.order.empty());
  const auto [is_text, index] = f.order.back();
  ASSERT_TRUE(is_text);
  EXPECT_EQ(f.texts[index].text, "Undone");
  EXPECT_EQ(f.texts[index].position.x, STATUS_X);
  EXPECT_EQ(f.texts[index].position.y, STATUS_Y);
}

// Position in the draw order of each text, and of the first shape after a given order index.
int order_of_text(const RecordedFrame& f, const RecordedText* t) {
  for (std::size_t i = 0; i < f.order.size(); ++i) {
    if (f.order[i].first && &f.texts[static_cast<std::size_t>(f.order[i].second)] == t)
      return static_cast<int>(i);
  }
  return -1;
}

// Every fixed text (title, scale, prompts, entry line, length table, pointer position) is drawn after
// every shape of the world, in every mode and sub-state, so that nothing the view moves covers it.
// Before the title only the texts that belong to the world: the origin mark and the glyph labels.
TEST(Frame, FixedTextsAreDrawnAfterTheWorldInEveryMode) {
  struct View {
    const char* name;
    std::function<void(agv::testing::Scene&)> poke;
  };
  const std::vector<View> views{
      {"start view", nullptr},
      {"panned so that the wall lies under the prompts",
       [](agv::testing::Scene& s) {
         s.app().session.view.pan_x = 0.75;
         s.app().session.view.pan_y = -0.8;
       }},
      {"zoomed in, pointer seen",
       [](agv::testing::Scene& s) {
         s.app().session.view.zoom = 0.3;
         PointerEvent e;
         e.x = 700;
         e.y = 30;
         handle_pointer(s.app(), s.console(), e);
       }},
  };
  for (const FrameCase& k : frame_cases()) {
    for (const View& v : views) {
      SCOPED_TRACE(std::string(k.name) + ", " + v.name);
      agv::testing::Scene scene;
      scene.type(k.keys);
      if (k.poke) k.poke(scene.app());
      if (v.poke) v.poke(scene);
      RecordingCanvas canvas;
      draw_frame(scene.app(), canvas);
      const RecordedFrame& f = canvas.frame();
      const int title = order_of_text(f, text_at(f, -0.99, 0.95));
      ASSERT_GE(title, 0);
      int world_shapes = 0;
      for (int i = 0; i < static_cast<int>(f.order.size()); ++i) {
        const auto [is_text, index] = f.order[static_cast<std::size_t>(i)];
        if (i > title) {
          EXPECT_TRUE(is_text) << "a shape drawn after the fixed texts began, order " << i;
        } else if (is_text) {
          const RecordedText& t = f.texts[static_cast<std::size_t>(index)];
          EXPECT_TRUE(i == title || t.text == "O" || is_glyph_label(t))
              << "\"" << t.text << "\" before the title";
        } else {
          ++world_shapes;
        }
      }
      EXPECT_GT(world_shapes, 100);
      // Every listed prompt is among the fixed texts.
      for (const Prompt& p : k.prompts) {
        const RecordedText* t = text_at(f, p.x, p.y);
        ASSERT_NE(t, nullptr) << p.text;
        EXPECT_GT(order_of_text(f, t), title) << p.text;
      }
    }
  }
}

// The pointer's world position in the top right corner, once the pointer has been seen; the plot panel
// and the help come after the fixed texts, the help last.
TEST(Frame, PointerPositionPanelAndHelpComeInTheirOrder) {
  agv::testing::Scene scene;
  AppState& app = scene.app();
  scene.type("\n\nA");
  RecordingCanvas before;
  draw_frame(app, before);
  EXPECT_EQ(text_at(before.frame(), 0.58, 0.95), nullptr);
  PointerEvent e;
  e.kind = PointerKind::Move;
  e.x = 480;
  e.y = 280;
  handle_pointer(app, scene.console(), e);
  app.session.ui.plot_panel = true;
  app.session.ui.help = true;
  RecordingCanvas canvas;
  draw_frame(app, canvas);
  const RecordedFrame& f = canvas.frame();
  const RecordedText* where = text_at(f, 0.58, 0.95);
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(where->text, "2.01, 2.99 m");
  const int title = order_of_text(f, text_at(f, -0.99, 0.95));
  const int pointer = order_of_text(f, where);
  EXPECT_GT(pointer, title);
  // The panel's backing and the help's box: white polygons after the fixed texts, the help's last.
  std::vector<int> white_boxes;
  for (int i = title; i < static_cast<int>(f.order.size()); ++i) {
    const auto [is_text, index] = f.order[static_cast<std::size_t>(i)];
    if (!is_text && f.shapes[static_cast<std::size_t>(index)].primitive == Primitive::Polygon &&
        same_colour(f.shapes[static_cast<std::size_t>(index)].color, COLOR_WHITE)) {
      white_boxes.push_back(i);
    }
  }
  ASSERT_GE(white_boxes.size(), 2u);
  EXPECT_GT(white_boxes.front(), pointer);
  const int help_box = white_boxes.back();
  // After the help's box only its frame and its texts: the title of the mode, then each line.
  int texts_after = 0;
  for (int i = help_box + 1; i < static_cast<int>(f.order.size()); ++i)
    texts_after += f.order[static_cast<std::size_t>(i)].first;
  EXPECT_EQ(texts_after, static_cast<int>(1 + 2 * (mode_help(MODE_RUN).size() + common_help().size() +
                                                   VEHICLE_HELP_LINES)));
}

// F1's lines: every key and mouse action of the mode, those beyond the operating guide included.
TEST(Help, ListsTheKeysAndMouseActionsOfEachMode) {
  struct Case {
    InteractionMode mode;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases{
      {MODE_POSES, {"X x  Y y", "R r", "Return", "Left click", "Left drag", "F4", "F2  F3"}},
      {MODE_OBSTACLES,
       {"1 - 6", "X x  Y y", "R r", "Return", "c  n", "i", "Left click", "Left drag", "F4", "F2  F3"}},
      {MODE_TANGENTS, {"S 1 Return", "Backspace", "Space", "Left click", "y", "i", "c  f", "F2", "F3", "F4"}},
      {MODE_RUN, {"s", "0", "h", "x X  y Y", "w W", "F2", "F3", "F4", "F6", "ESC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.mode));
    std::vector<std::string> listed;
    for (const HelpLine& l : mode_help(c.mode)) {
      EXPECT_FALSE(l.action.empty()) << l.keys;
      listed.emplace_back(l.keys);
    }
    for (const std::string& key : c.keys) {
      EXPECT_NE(std::find(listed.begin(), listed.end(), key), listed.end()) << key;
    }
  }
  std::vector<std::string> common;
  for (const HelpLine& l : common_help()) common.emplace_back(l.keys);
  for (const char* key : {"P O T A", "Wheel", "Right/middle drag", "Ctrl+S", "Ctrl+Z  Ctrl+Y", "F1"}) {
    EXPECT_NE(std::find(common.begin(), common.end(), key), common.end()) << key;
  }
  EXPECT_TRUE(mode_help(static_cast<InteractionMode>('Q')).empty());
  // Each mode says where F2 and F3 work: the modes they do nothing in name them.
  for (InteractionMode mode : {MODE_POSES, MODE_OBSTACLES, MODE_TANGENTS, MODE_RUN}) {
    std::string all;
    for (const HelpLine& l : mode_help(mode)) all += std::string(l.keys) + " " + std::string(l.action) + "\n";
    if (mode != MODE_TANGENTS) {
      EXPECT_NE(all.find("in mode T"), std::string::npos) << all;
    }
    if (mode != MODE_RUN) {
      EXPECT_NE(all.find("in mode A"), std::string::npos) << all;
    }
  }
  // Backspace corrects the line being typed; once candidates show it is a key like the space bar (the
  // operating guide's), so the help says which key goes back.
  for (const HelpLine& l : mode_help(MODE_TANGENTS)) {
    if (l.keys == "Backspace") {
      EXPECT_NE(l.action.find("'i'"), std::string_view::npos);
    }
  }
}

// Under the keys, the vehicle the scene is planned for: its name, turning radii and clearance.
TEST(Help, ListsTheVehiclesNameAndRadii) {
  struct Case {
    const char* name;
    double turning_radius, min_turning_radius, clearance;
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"default", 1.0, 0.7, 0.7, {"default", "1 m, at the tightest 0.7 m", "0.7 m"}},
      {"tugger T-3", 1.5, 1.25, 0.9, {"tugger T-3", "1.5 m, at the tightest 1.25 m", "0.9 m"}},
      {"1234567890123456789012345678901234567890",
       4.9995,
       0.2,
       2.0,
       {"1234567890123456789012345678901234567890", "5 m, at the tightest 0.2 m", "2 m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agv::testing::Scene scene;
    AppState& app = scene.app();
    VehicleProfile& v = app.scene().vehicle;
    v.name = VehicleName::of(c.name);
    v.turning_radius = c.turning_radius;
    v.min_turning_radius = c.min_turning_radius;
    v.clearance = c.clearance;
    app.session.ui.help = true;
    RecordingCanvas canvas;
    draw_frame(app, canvas);
    const std::vector<RecordedText>& texts = canvas.frame().texts;
    // The last three lines, keys and action each.
    ASSERT_GE(texts.size(), 6u);
    const std::size_t first = texts.size() - 6;
    const char* keys[] = {"Vehicle", "Turning radius", "Clearance"};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(texts[first + 2 * i].text, keys[i]);
      EXPECT_EQ(texts[first + 2 * i + 1].text, c.actions[i]);
    }
  }
}

// The status line is cut to the window's width with "...", however long the notice; the state keeps
// it whole (the JSON and stderr carry it).
TEST(Frame, TheStatusLineIsCutToTheWindowsWidth) {
  const std::string long_notice =
      "Loaded /home/someone/a/very/long/directory/name/of/scenes/warehouse-aisle.json; "
      "path 2: the file says 35.712 m, rebuilt 35.719 m";
  struct Case {
    int width;
    std::string notice;
    bool cut;
  };
  const Case cases[] = {{800, "Saved scene.agvsim.json", false},
                        {800, long_notice, true},
                        {400, long_notice, true},
                        {2000, long_notice, false},
                        {60, long_notice, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    agv::testing::Scene scene;
    set_window_size(scene.app(), c.width, 800);
    set_status(scene.app().session.ui.status, c.notice);
    RecordingCanvas canvas;
    draw_frame(scene.app(), canvas);
    const RecordedText* drawn = text_at(canvas.frame(), STATUS_X, STATUS_Y);
    ASSERT_NE(drawn, nullptr);
    const double room = (1.0 - STATUS_X) / 2.0 * c.width;
    EXPECT_LE(text_pixels(drawn->text), room);
    if (c.cut) {
      ASSERT_GT(drawn->text.size(), 3u);
      const std::string kept = drawn->text.substr(0, drawn->text.size() - 3);
      EXPECT_EQ(drawn->text.substr(kept.size()), "...");
      EXPECT_EQ(c.notice.rfind(kept, 0), 0u);
      // One more character of the notice would not have fitted.
      EXPECT_GT(text_pixels(c.notice.substr(0, kept.size() + 1) + "..."), room);
    } else {
      EXPECT_EQ(drawn->text, c.notice);
    }
    EXPECT_EQ(status_text(scene.app().session.ui.status), c.notice);
  }
}

TEST(TextFit, WidthsAreHelvetica18s) {
  EXPECT_EQ(text_pixels("0123456789"), 100);
  EXPECT_EQ(text_pixels("W.i"), 18 + 5 + 4);
  EXPECT_EQ(text_pixels(std::string("a\0zzz", 5)), 9);  // drawn up to the first NUL
  EXPECT_EQ(text_pixels("\x01\xc3"), 2 * 10);           // placeholders, '?' each
  EXPECT_EQ(fitting_bytes("abc", 1000), 3u);
  EXPECT_EQ(fitting_bytes("WWWW", 18 * 4 - 1), 3u);  // 3 W and "..." take 69 of its 71 pixels
}

}  // namespace
}  // namespace agv
