/*
 * Runs start-up and scene reset against a console that records its text and answers with a chosen
 * key, then compares that text byte for byte and the resulting state value by value. Start-up
 * prints a heading and a title before the guide, while a reset alone prints the guide and the
 * echoed key, so the expected strings are all built around the same guide text. The last test
 * skips both calls and plans directly from poses written into the scene.
 */
#include "app/reset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/invariants.h"

namespace agv {
namespace {

// The guide as the user must see it (U+3000 written as escapes).
const char* const GUIDE[] = {
    "\n移動ロボット(AGV)の障害物回避経路生成と経路追従運動のシミュレーション",
    "\n\u3000限界等高線とその共通接線を辿る経路を対話形式で生成",
    "\n",
    "\n以下の順に描画画面上でキー操作",
    "\n(1) AGVの始点・終点の位置設定",
    "\n  (1-1) 始点の位置姿勢(x0,y0,θ0)を設定  ： X,x,Y,y,R,rキーで位置・向き変更",
    "\n  (1-2) 終点の位置姿勢(xf,yf,θf)を設定  ： X,x,Y,y,R,rキーで位置・向き変更",
    "\n(2) 障害物の種類Iとその場所・向きを設定",
    "\n  (2-1) 障害物をサンプルから選択\u3000\u3000\u3000\u3000  :  サンプル番号Iをキー入力",
    "\n  (2-2) 選んだ障害物の位置姿勢設定       ： X,x,Y,y,R,rキーで左右上下回転移動",
    "\n(3) 障害物回避経路(障害物と共通接線)を順番に選択",
    "\n  (3-1) 通過する２つの障害物を選択       ： サンプル障害物の番号をキー入力",
    "\n  (3-2) その間の共通接線を選択           ： 描画された複数の共通接線から選択",
    "\n  (3-3) (3-1),(3-2)を繰り返し，別の経路生成へ",
    "\n(4) 全ての経路生成終了後，AGVの走行アニメーション",
    "\n  (4-1) AGV運動継続\u3000\u3000\u3000：sキーを押し続ける",
    "\n  (4-2) AGVを始点に戻す  : 0キー",
    "\n  (4-3) 別の経路選択     : hキー",
    "\n(5) 終了 : ESC",
    "\n",
    "\n\n任意キーで描画画面へ       ",
};

// Adds no separators: each entry brings its own leading newlines, and the last ends in spaces,
// after which the key's echo follows on the same line.
std::string guide_text() {
  std::string all;
  for (const char* t : GUIDE) all += t;
  return all;
}

TEST(Reset, ConsoleShowsHeadingTitleGuideAndEchoedKey) {
  auto app = make_app_state();
  CaptureConsole console('k');
  start_up(*app, console);
  const std::string want = std::string("\n用意した障害物形状6種") + "\n" +
                           "\n\n移動ロボット(AGV)の経路生成と運動シミュレーション" + guide_text() + " k";
  EXPECT_EQ(console.text(), want);
}

TEST(Reset, GuideTextsAreExact) {
  // A missing comma would merge two neighbouring literals and leave the joined text the same, so
  // only the count shows it.
  EXPECT_EQ(sizeof(GUIDE) / sizeof(GUIDE[0]), 21u);
  auto app = make_app_state();
  NullConsole quiet;
  // Built on a separate console, so that the captured text starts with the guide.
  build_libraries(*app, quiet);
  CaptureConsole console(' ');
  reset_scene(*app, console);
  // The key is itself a space, so the echo is two: the separator and the key.
  EXPECT_EQ(console.text(), guide_text() + "  ");
  // Spot checks of the ideographic spaces.
  EXPECT_NE(console.text().find("\n\u3000限界等高線"), std::string::npos);
  EXPECT_NE(console.text().find("選択\u3000\u3000\u3000\u3000  :  サンプル"), std::string::npos);
  EXPECT_NE(console.text().find("継続\u3000\u3000\u3000：s"), std::string::npos);
  EXPECT_NE(console.text().find("描画画面へ       "), std::string::npos);
}

// With no key (-1) even the separator is left out. 0xE3 opens a three-byte UTF-8 sequence and is
// not valid alone, so U+FFFD is echoed in its place.
TEST(Reset, ConsoleKeyEcho) {
  struct Case {
    int key;
    std::string echo;
  };
  for (const Case& c : {Case{'a', " a"}, Case{' ', "  "}, Case{-1, ""}, Case{0xE3, " \uFFFD"}}) {
    auto app = make_app_state();
    NullConsole quiet;
    build_libraries(*app, quiet);
    CaptureConsole console(c.key);
    reset_scene(*app, console);
    // Sizes are in bytes, as substr counts them; text that ends with the guide gives an empty
    // echo.
    EXPECT_EQ(console.text().substr(guide_text().size()), c.echo) << c.key;
  }
}

TEST(Reset, StartValues) {
  auto app = make_app_state();
  CaptureConsole console;
  start_up(*app, console);
  const AppState& a = *app;
  EXPECT_EQ(a.session.ui.mode, 'P');
  EXPECT_EQ(a.session.ui.pose_step, 0);
  EXPECT_EQ(a.session.ui.obstacle_step, 0);
  EXPECT_EQ(a.session.ui.tangent_state, 0);
  EXPECT_EQ(a.scene().poses_fixed, 'P');
  EXPECT_EQ(a.session.ui.obstacles_done, 'O');
  EXPECT_EQ(a.scene().obstacle_count, 3);
  EXPECT_EQ(a.scene().path_number, 1);
  EXPECT_EQ(a.session.ui.run_path, 0);
  EXPECT_EQ(a.session.view.zoom, 0.1);
  EXPECT_EQ(a.session.view.pan_x, 0.0);
  EXPECT_EQ(a.scene().P0.x, -6.0);
  // The product is about 1.8e-9 below PI / 2, so a start heading compared exactly with HALF_PI
  // would not match.
  EXPECT_EQ(a.scene().P0.theta, 90 * DEG_FACTOR);  // the stored factor, not pi / 180
  EXPECT_NEAR(a.scene().P0.theta, 1.570796325, 1e-15);
  EXPECT_LT(a.scene().P0.theta, PI / 2);
  EXPECT_EQ(a.scene().Pf.x, 6.0);
  EXPECT_EQ(a.scene().Pf.theta, 0.0);
  EXPECT_EQ(a.session.entry.text[0], 'X');
  EXPECT_EQ(a.session.entry.cursor, 0);
  // The free-space path is planned, not yet copied into slot 0.
  EXPECT_EQ(a.scene().free_steps.count[0][3], 855);
  EXPECT_EQ(a.scene().paths[0].sample_count, 0);
  // Circles of both poses, the three default obstacles.
  EXPECT_NEAR(a.scene().world.slots[START_LEFT_SLOT].contour.points[0].x, -6.0, 1e-12);
  // Point 0 of a turning circle lies at its pose, here checked by one coordinate for each pose.
  EXPECT_NEAR(a.scene().world.slots[FINAL_LEFT_SLOT].contour.points[0].y, 6.0, 1e-12);
  struct Obstacle {
    int slot, shape;
    double x, y;
  };
  // Slot and shape numbers differ: slot 2 holds shape 4, its limit contour shifted by (2.0, 3.4)
  // without rotation.
  for (const Obstacle& o :
       {Obstacle{1, 1, -4.0, -2.2}, Obstacle{2, 4, 2.0, 3.4}, Obstacle{3, 2, 0.0, -1.0}}) {
    const ContourTable& placed = a.scene().world.slots[o.slot].contour;
    const ContourTable& limit = a.assets.shapes.shapes[o.shape].limit;
    // Stops the test before points of tables with different counts are compared.
    ASSERT_EQ(placed.count, limit.count) << o.slot;
    EXPECT_NEAR(placed.points[7].x, limit.points[7].x + o.x, 1e-12);
    EXPECT_NEAR(placed.points[7].y, limit.points[7].y + o.y, 1e-12);
  }
  EXPECT_EQ(testing::check_state(a, true), "");
}

// The console's lines for a refused plan, in the order the program has always printed them: the plan's
// refusal twice (the step plan's and the planner's), then where the discretisation stopped.
TEST(Reset, PlanningRefusalsPrintedInOrder) {
  const std::string too_long = "\n経路長長過ぎる．経路設定し直し";
  const std::string limit = "\n円弧－直線経路 時間刻み数Nk=3000>MAX=3000 設定し直し";
  struct Case {
    const char* name;
    Pose start, final_pose;
    bool planned;
    std::string console;
  };
  // The last case is a right quarter circle of radius 1 to (1, 1), then 58 m straight: about 59.57
  // m, shorter than the second case but still refused.
  const Case cases[] = {
      {"the default poses", {-6, -6, 90 * DEG_FACTOR}, {6, 6, 0}, true, ""},
      {"sixty metres ahead", {0, 0, 0}, {60, 0, 0}, false, too_long + too_long + limit},
      // Model 2's slower arc alone needs more than 3000 steps.
      {"a quarter turn and 58 m", {0, 0, HALF_PI}, {59, 1, 0}, false, too_long + too_long + limit},
  };
  // One state serves all the cases, so the refusals come after a successful plan and must not be
  // hidden by it.
  auto app = make_app_state();
  for (const Case& c : cases) {
    app->scene().P0 = c.start;
    app->scene().Pf = c.final_pose;
    CaptureConsole console;
    EXPECT_EQ(plan_free_space(app->scene(), console), c.planned) << c.name;
    EXPECT_EQ(console.text(), c.console) << c.name;
  }
}

}  // namespace
}  // namespace agv
