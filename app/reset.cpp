#include "app/reset.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <thread>

#include "app/paths/collision_marks.h"
#include "app/paths/cusps.h"
#include "app/paths/path_building.h"
#include "app/paths/path_profile.h"
#include "app/refresh.h"
#include "app/scene/scene_document.h"
#include "base/parallel_jobs.h"
#include "geometry/placement.h"
#include "geometry/shapes.h"
#include "planning/free_space.h"
#include "planning/trajectory.h"

namespace agv {

namespace {

constexpr std::string_view TITLE = "\n\n移動ロボット(AGV)の経路生成と運動シミュレーション";

// The operating guide, printed once before the window opens (U+3000 written as escapes).
constexpr std::array<std::string_view, 21> GUIDE = {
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

struct DefaultObstacle {
  int shape;
  Vec2 position;
  double theta;
};

constexpr std::array<DefaultObstacle, 3> DEFAULT_OBSTACLES = {{
    {SHAPE_ELLIPSE, {-4.0, -2.2}, 0.0},
    {SHAPE_INVERTED_T, {2.0, 3.4}, 0.0},
    {SHAPE_RECTANGLE, {0.0, -1.0}, 0.0},
}};

// " %c" of the console key. Without a key (end of input) nothing is echoed; a byte outside ASCII
// cannot stand alone in UTF-8 and is shown as U+FFFD.
void echo_console_key(Console& console, int key) {
  if (key < 0) return;
  if (key > 0x7F) {
    console.print(" \uFFFD");
    return;
  }
  const char text[2] = {' ', static_cast<char>(key)};
  console.print(std::string_view(text, 2));
}

}  // namespace

bool plan_free_space(Scene& scene, Console& console) {
  const PlanStatus plan = plan_free_space_path(scene.P0, scene.Pf, scene.free_path, scene.free_steps,
                                               scene.vehicle.turning_radius, scene.vehicle.wheelbase);
  if (plan == PlanStatus::TOO_LONG) {
    console.print(TOO_LONG_LINE);
    console.print(TOO_LONG_LINE);
  }
  if (const std::optional<int> stopped =
          discretize_path(scene.P0, scene.free_path, scene.free_steps, scene.tracks))
    console.print(track_limit_line(*stopped).view());
  return plan == PlanStatus::FITS;
}

void build_libraries(AppState& app, Console& console) {
  build_shape_library(app.assets.shapes, app.scene().world, console);
  build_limit_contours(app.assets.shapes, app.scene().world, console);
}

void reset_scene(AppState& app, Console& console) {
  app.session.view = ViewTransform{0.1, 0.0, 0.0};

  InteractionState& ui = app.session.ui;
  ui.mode = MODE_POSES;
  ui.pose_step = EDITING_P0;
  ui.obstacle_step = CHOOSING_SHAPE;
  ui.tangent_state = ENTERING_PAIR;
  ui.candidate_index = 0;
  ui.run_sample = 0;  // run_path keeps its program-start value

  for (PathSlot& path : app.scene().paths) {
    path.chain_length = 0;
    for (ChainStep& step : path.steps) {
      step.first_slot = 0;
      step.depart_index = 0;
      step.second_slot = 0;
      step.arrive_index = 0;
    }
  }
  app.scene().path_number = 1;

  reset_entry_line(app.session.entry, ENTRY_RESET_LENGTH);

  app.scene().P0 = DEFAULT_P0;
  app.scene().Pf = DEFAULT_PF;

  // Planned here without the forward path: a confirmation plans again whatever the poses.
  app.scene().plan_source.valid = false;
  // A refusal is told on the console; the scene starts with the plan as it is.
  plan_free_space(app.scene(), console);

  place_turning_circles(app.scene().world, START_LEFT_SLOT, app.scene().P0,
                        app.scene().vehicle.turning_radius);
  place_turning_circles(app.scene().world, FINAL_LEFT_SLOT, app.scene().Pf,
                        app.scene().vehicle.turning_radius);

  app.scene().obstacle_count = static_cast<int>(DEFAULT_OBSTACLES.size());
  for (int k = 1; k <= app.scene().obstacle_count; ++k) {
    const DefaultObstacle& o = DEFAULT_OBSTACLES[k - 1];
    place_scene_obstacle(app, k, o.shape, Pose{o.position.x, o.position.y, o.theta});
  }

  app.scene().poses_fixed = POSES_FIXED;
  ui.obstacles_done = OBSTACLES_DONE;

  for (std::string_view text : GUIDE) console.print(text);
  echo_console_key(console, console.read_key());
}

void start_up(AppState& app, Console& console) {
  // The three models run side by side, two helpers beside the calling thread at least; the passes that
  // follow a run path share their trigonometry among every core.
  app.workers.start(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, VEHICLE_MODELS - 1,
                               MAX_POOL_HELPERS));
  // F2's scans, checks and verdicts on as many threads as the route search asks for (every core unless the
  // caller set fewer before start-up), on a pool of their own so that the models' passes keep theirs.
  const int route_helpers = job_thread_count(app.scratch.route.threads, MAX_JOB_THREADS) - 1;
  if (route_helpers > 0) app.route_workers.start(route_helpers);
  build_libraries(app, console);
  console.print(TITLE);
  reset_scene(app, console);
  refresh_derived(app, Changes{}, HistoryUpdate::Restart);
}

}  // namespace agv
