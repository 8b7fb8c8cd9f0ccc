// agvsim-run: replays keys and pointer events through the same code as the window, without a display,
// and writes the state as JSON and CSV, the scene document and the last frame as a picture.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/input/keys.h"
#include "app/input/pointer.h"
#include "app/paths/path_speed.h"
#include "app/reset.h"
#include "app/scene/scene_file.h"
#include "app/scene/scene_text.h"
#include "app/scene/scene_vehicle.h"
#include "base/version.h"
#include "io/input_files.h"
#include "io/output_files.h"
#include "render/image_export.h"
#include "render/recording_canvas.h"
#include "tools/frame_replay.h"
#include "tools/key_script.h"
#include "tools/state_json.h"
#include "tools/text_exports.h"

namespace {

// 2: refused before anything was written (arguments, key files, targets); 1: a write failed, and no
// file was replaced, though a stream written before the failure keeps what it got.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_WRITE = 1;
// All key files together: about 64 million keys, far beyond any replay, and a bound on what an endless
// source such as /dev/zero can make the runner hold.
constexpr std::size_t MAX_KEY_FILE_BYTES = std::size_t{64} << 20;

int fail(const std::string& message) {
  std::cerr << "agvsim-run: " << message << "\n";
  return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace agv;
  CLI::App cli{"Replays keys through the simulator without a display and exports the resulting state."};
  std::vector<std::string> key_strings;
  std::vector<std::string> key_files;
  std::string console_key = " ";
  std::string json_path;
  std::string svg_path;
  std::string png_path;
  std::string scene_path;
  std::string save_scene_path;
  JsonOptions json_options;
  bool allow_reversal = false;
  bool allow_infeasible = false;
  CLI::Option* keys_opt =
      cli.add_option("--keys", key_strings,
                     "keys as typed; escapes \\n \\r \\b \\e \\t \\\\ \\xHH, "
                     "\\<F1>..\\<F12>, \\<Up> \\<Down> \\<Left> \\<Right> \\<Home> \\<ShiftL> ... \\<Special "
                     "N>, pointer events "
                     "\\<Press L 400 300> \\<Drag 420 310> \\<Release L 420 310> "
                     "\\<Move 420 310> \\<Wheel +1 400 300>, a window size \\<Reshape 400 800>")
          ->take_all()
          ->expected(1);
  CLI::Option* file_opt = cli.add_option("--keys-file", key_files,
                                         "a file of keys, escapes as --keys; raw line breaks only lay it out")
                              ->take_all()
                              ->expected(1);
  cli.add_option("--console-key", console_key, "the key answering the console prompt (default a blank)");
  CLI::Option* scene_opt = cli.add_option("--scene", scene_path, "load this scene document before the keys");
  std::string vehicle_path;
  CLI::Option* vehicle_opt = cli.add_option(
      "--vehicle", vehicle_path, "plan for the vehicle profile in this JSON file (over the scene's own)");
  CLI::Option* save_scene_opt =
      cli.add_option("--save-scene", save_scene_path, "write the scene document after the keys");
  CLI::Option* json_opt =
      cli.add_option("--json", json_path, "write the state as JSON to FILE, or - for standard output");
  cli.add_flag("--samples", json_options.samples, "include every listed path's samples in the JSON");
  cli.add_flag("--world", json_options.world, "include the world contours in the JSON");
  cli.add_flag("--tracks", json_options.tracks, "include the trajectory tables in the JSON");
  cli.add_flag("--route-allow-reversal", allow_reversal,
               "F2 may return routes with a cusp (the heading reverses) when they are shorter");
  cli.add_flag("--route-allow-infeasible", allow_infeasible,
               "F2 returns the shortest collision-free route by the reference point, whether the vehicle can "
               "drive it or not (its curvature, its body's clearance)");
  CLI::Option* svg_opt = cli.add_option("--svg", svg_path, "write the last frame as an 800 x 800 SVG");
  CLI::Option* png_opt = cli.add_option("--png", png_path, "write the last frame as an 800 x 800 PNG");
  bool draw_all = false;
  cli.add_flag(
      "--draw-all", draw_all,
      "draw every frame the window would draw (by default only the last one, when a picture is written)");
  const std::vector<TextExport> exports = text_exports();
  std::vector<std::string> export_paths(exports.size());
  std::vector<CLI::Option*> export_opts(exports.size());
  for (std::size_t i = 0; i < exports.size(); ++i)
    export_opts[i] = cli.add_option(exports[i].option, export_paths[i], exports[i].help);
  cli.set_version_flag("--version", std::string("agvsim-run ") + version_text(),
                       "print the version (and the git commit it was built from) and exit");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    return fail(std::string(e.what()) + " (see --help)");
  }

  // Every output is planned and checked before anything is read or replayed: a refused target costs
  // nothing and writes nothing. They are planned in command-line order, which is the order in which
  // streams are written. An option given with an empty name is refused, not ignored.
  OutputFiles outputs;
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  std::size_t json_out = NONE, svg_out = NONE, png_out = NONE, scene_out = NONE;
  std::vector<std::size_t> export_outs(exports.size(), NONE);
  for (const CLI::Option* opt : cli.parse_order()) {
    auto plan = [&](std::size_t& out, const CLI::Option* o, const std::string& path) {
      if (opt == o && out == NONE) out = outputs.add(path, o->get_name());
    };
    plan(json_out, json_opt, json_path);
    plan(svg_out, svg_opt, svg_path);
    plan(png_out, png_opt, png_path);
    plan(scene_out, save_scene_opt, save_scene_path);
    for (std::size_t i = 0; i < exports.size(); ++i) plan(export_outs[i], export_opts[i], export_paths[i]);
  }
  {
    std::string error;
    if (!outputs.check(error)) return fail(error);
  }

  // The key texts in the order the options were given, each checked whole before anything is replayed;
  // the replay parses them again, so memory follows the texts rather than a list of every key.
  struct KeyText {
    std::string text;
    bool skip_line_breaks;
  };
  std::vector<KeyText> key_texts;
  std::size_t key_file_bytes = 0;
  std::size_t next_string = 0;
  std::size_t next_file = 0;
  const auto ignore_key = [](const ScriptKey&) {};
  for (const CLI::Option* opt : cli.parse_order()) {
    std::string error;
    if (opt == keys_opt) {
      std::string& text = key_strings[next_string++];
      if (!for_each_script_key(text, false, ignore_key, error)) return fail("--keys: " + error);
      key_texts.push_back({std::move(text), false});
    } else if (opt == file_opt) {
      const std::string& path = key_files[next_file++];
      std::string text;
      if (!read_file_bounded(path, MAX_KEY_FILE_BYTES - key_file_bytes, text, error)) {
        return fail("--keys-file: " + error + (key_file_bytes > 0 ? " (with the key files before it)" : ""));
      }
      key_file_bytes += text.size();
      if (!for_each_script_key(text, true, ignore_key, error))
        return fail("key file '" + path + "': " + error);
      key_texts.push_back({std::move(text), true});
    }
  }
  std::vector<ScriptKey> console_keys;
  {
    std::string error;
    if (!parse_key_script(console_key, false, console_keys, error) || console_keys.size() != 1 ||
        console_keys[0].special || console_keys[0].pointer) {
      return fail("--console-key needs exactly one key (a character or an escape such as \\n)");
    }
  }

  VehicleProfile vehicle;
  if (vehicle_opt->count() > 0) {
    std::string error;
    if (!read_vehicle_file(vehicle_path, vehicle, error)) return fail("--vehicle: " + error);
  }

  auto app = make_app_state();
  CaptureConsole console(console_keys[0].code);
  // The start-up scene is planned for the vehicle too, when no scene is loaded.
  app->scene().vehicle = vehicle;
  start_up(*app, console);
  app->scratch.route.forward_only = !allow_reversal;
  app->scratch.route.feasible_only = !allow_infeasible;
  if (scene_opt->count() > 0) {
    std::string text;
    std::string error;
    if (!read_scene_file(scene_path, text, error)) return fail("--scene: " + error);
    SceneLoad load;
    nlohmann::json doc;
    if (parse_scene_text(text, doc, load.refusal)) {
      // The file's profile over the scene's, checked with the rest of the document.
      if (vehicle_opt->count() > 0 && doc.is_object()) doc["vehicle"] = nlohmann::json(vehicle_json(vehicle));
      load = load_scene(*app, console, doc);
    }
    if (!load.loaded) return fail("scene '" + scene_path + "' refused: " + refusal_message(load.refusal));
    for (const std::string& w : load.warnings)
      std::cerr << "agvsim-run: scene '" << scene_path << "': " << w << "\n";
    report_scene_load(app->session.ui.status, load, scene_path);
  }

  RecordingCanvas canvas;
  RunRecord run;
  FrameReplay frames(canvas, !svg_path.empty() || !png_path.empty(), draw_all);
  frames.opening(*app);
  bool ended = false;  // ESC in mode 'A' ends the program: the keys after it are not handled
  const auto replay_key = [&](const ScriptKey& k) {
    if (ended) return;
    frames.before_key(*app, k);
    if (k.reshape) {
      // As the window's reshape: a new size is drawn anew; the one every window gets as it opens (the
      // size it has) is the opening frame, already counted.
      const PointerState& p = app->session.pointer;
      const bool resized = std::max(k.width, 1) != p.window_width || std::max(k.height, 1) != p.window_height;
      set_window_size(*app, k.width, k.height);
      if (resized) frames.after_key(*app, KeyResult{true, false});
      return;
    }
    const KeyResult r = k.pointer   ? handle_pointer(*app, console, k.event)
                        : k.special ? handle_special_key(*app, console, k.code)
                                    : handle_key(*app, console, static_cast<unsigned char>(k.code));
    if (r.save)
      set_status(app->session.ui.status, "Not saved: the runner writes the scene only with --save-scene");
    frames.after_key(*app, r);
    ended = r.quit;
  };
  for (const KeyText& k : key_texts) {
    std::string error;  // every text parsed once already
    if (ended) break;
    for_each_script_key(k.text, k.skip_line_breaks, replay_key, error);
  }
  frames.finish(*app);
  run.frames = static_cast<long>(frames.frames());
  run.console = console.text();

  // Everything is built in memory, then committed together. The scene first: paths it leaves out are
  // told in the status line, which the JSON reports.
  SceneSave scene;
  if (scene_out != NONE) {
    scene = prepare_scene_save(*app);
    if (!scene.left_out.empty()) {
      set_status(app->session.ui.status, saved_message(scene, save_scene_path));
      std::cerr << "agvsim-run: --save-scene '" << save_scene_path << "': " << left_out_note(scene) << "\n";
      for (std::size_t i = 0; i < scene.left_out.size(); ++i) {
        std::cerr << "agvsim-run: path " << scene.left_out[i] << ": " << refusal_message(scene.reasons[i])
                  << "\n";
      }
    }
  }
  // The models along a built run path, which the keys compute only in mode 'A' with the panel shown.
  update_run_travel(*app, true);
  if (json_out != NONE) outputs.set_bytes(json_out, dump_state_json(state_json(*app, run, json_options)));
  if (svg_out != NONE) outputs.set_bytes(svg_out, frame_to_svg(canvas.frame()));
  if (png_out != NONE) {
    std::string png;
    if (!frame_to_png(canvas.frame(), png)) {
      std::cerr << "agvsim-run: cannot encode the PNG picture\n";
      return EXIT_WRITE;
    }
    outputs.set_bytes(png_out, std::move(png));
  }
  if (scene_out != NONE) outputs.set_bytes(scene_out, std::move(scene.text));
  for (std::size_t i = 0; i < exports.size(); ++i) {
    if (export_outs[i] != NONE) outputs.set_bytes(export_outs[i], exports[i].make(*app));
  }
  std::string error;
  if (!outputs.commit(error)) {
    std::cerr << "agvsim-run: " << error << "\n";
    return EXIT_WRITE;
  }
  return 0;
}
