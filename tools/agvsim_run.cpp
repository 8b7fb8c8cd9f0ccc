// agvsim-run: replays keys and pointer events through the same code as the window, without a display,
// and writes the state as JSON and CSV, the scene document and the last frame as a picture.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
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

using namespace agv;

// 2: refused before anything was written (arguments, key files, targets); 1: a write failed, and no
// file was replaced, though a stream written before the failure keeps what it got.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_WRITE = 1;
// All key files together: about 64 million keys, far beyond any replay, and a bound on what an endless
// source such as /dev/zero can make the runner hold.
constexpr std::size_t MAX_KEY_FILE_BYTES = std::size_t{64} << 20;

void tell(const std::string& message) { std::cerr << "agvsim-run: " << message << "\n"; }

int fail(const std::string& message) {
  tell(message);
  return EXIT_USAGE;
}

// What the command line gives, and the options themselves: the order in which they were given is the
// order of the key texts and of the streams written.
struct RunOptions {
  std::vector<std::string> key_strings;
  std::vector<std::string> key_files;
  std::string console_key = " ";
  std::string json_path;
  std::string svg_path;
  std::string png_path;
  std::string scene_path;
  std::string save_scene_path;
  std::string vehicle_path;
  JsonOptions json_options;
  bool allow_reversal = false;
  bool allow_infeasible = false;
  bool draw_all = false;
  std::vector<std::string> export_paths;  // by text export
  CLI::Option* keys_opt = nullptr;
  CLI::Option* file_opt = nullptr;
  CLI::Option* scene_opt = nullptr;
  CLI::Option* vehicle_opt = nullptr;
  CLI::Option* save_scene_opt = nullptr;
  CLI::Option* json_opt = nullptr;
  CLI::Option* svg_opt = nullptr;
  CLI::Option* png_opt = nullptr;
  std::vector<CLI::Option*> export_opts;
};

void add_options(CLI::App& cli, RunOptions& o, const std::vector<TextExport>& exports) {
  o.keys_opt = cli.add_option("--keys", o.key_strings,
                              "keys as typed; escapes \\n \\r \\b \\e \\t \\\\ \\xHH, "
                              "\\<F1>..\\<F12>, \\<Up> \\<Down> \\<Left> \\<Right> \\<Home> \\<ShiftL> ... "
                              "\\<Special N>, pointer events "
                              "\\<Press L 400 300> \\<Drag 420 310> \\<Release L 420 310> "
                              "\\<Move 420 310> \\<Wheel +1 400 300>, a window size \\<Reshape 400 800>")
                   ->take_all()
                   ->expected(1);
  o.file_opt = cli.add_option("--keys-file", o.key_files,
                              "a file of keys, escapes as --keys; raw line breaks only lay it out")
                   ->take_all()
                   ->expected(1);
  cli.add_option("--console-key", o.console_key, "the key answering the console prompt (default a blank)");
  o.scene_opt = cli.add_option("--scene", o.scene_path, "load this scene document before the keys");
  o.vehicle_opt = cli.add_option("--vehicle", o.vehicle_path,
                                 "plan for the vehicle profile in this JSON file (over the scene's own)");
  o.save_scene_opt =
      cli.add_option("--save-scene", o.save_scene_path, "write the scene document after the keys");
  o.json_opt =
      cli.add_option("--json", o.json_path, "write the state as JSON to FILE, or - for standard output");
  cli.add_flag("--samples", o.json_options.samples, "include every listed path's samples in the JSON");
  cli.add_flag("--world", o.json_options.world, "include the world contours in the JSON");
  cli.add_flag("--tracks", o.json_options.tracks, "include the trajectory tables in the JSON");
  cli.add_flag("--route-allow-reversal", o.allow_reversal,
               "F2 may return routes with a cusp (the heading reverses) when they are shorter");
  cli.add_flag("--route-allow-infeasible", o.allow_infeasible,
               "F2 returns the shortest collision-free route by the reference point, whether the vehicle can "
               "drive it or not (its curvature, its body's clearance)");
  o.svg_opt = cli.add_option("--svg", o.svg_path, "write the last frame as an 800 x 800 SVG");
  o.png_opt = cli.add_option("--png", o.png_path, "write the last frame as an 800 x 800 PNG");
  cli.add_flag(
      "--draw-all", o.draw_all,
      "draw every frame the window would draw (by default only the last one, when a picture is written)");
  o.export_paths.assign(exports.size(), std::string());
  o.export_opts.assign(exports.size(), nullptr);
  for (std::size_t i = 0; i < exports.size(); ++i)
    o.export_opts[i] = cli.add_option(exports[i].option, o.export_paths[i], exports[i].help);
  cli.set_version_flag("--version", std::string("agvsim-run ") + version_text(),
                       "print the version (and the git commit it was built from) and exit");
}

// The exit status when the command line ends the run (--help, --version, or refused).
std::optional<int> parse_options(CLI::App& cli, int argc, char** argv) {
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    return fail(std::string(e.what()) + " (see --help)");
  }
  return std::nullopt;
}

// Where each output goes among the planned files; NONE when it is not asked for.
constexpr std::size_t NONE = static_cast<std::size_t>(-1);
struct OutputSlots {
  std::size_t json = NONE;
  std::size_t svg = NONE;
  std::size_t png = NONE;
  std::size_t scene = NONE;
  std::vector<std::size_t> exports;  // by text export
};

// Every output is planned and checked before anything is read or replayed: a refused target costs
// nothing and writes nothing. They are planned in command-line order, which is the order in which
// streams are written. An option given with an empty name is refused, not ignored.
std::optional<OutputSlots> plan_outputs(const CLI::App& cli, const RunOptions& o, OutputFiles& outputs) {
  OutputSlots slots;
  slots.exports.assign(o.export_opts.size(), NONE);
  for (const CLI::Option* opt : cli.parse_order()) {
    auto plan = [&](std::size_t& out, const CLI::Option* given, const std::string& path) {
      if (opt == given && out == NONE) out = outputs.add(path, given->get_name());
    };
    plan(slots.json, o.json_opt, o.json_path);
    plan(slots.svg, o.svg_opt, o.svg_path);
    plan(slots.png, o.png_opt, o.png_path);
    plan(slots.scene, o.save_scene_opt, o.save_scene_path);
    for (std::size_t i = 0; i < o.export_opts.size(); ++i)
      plan(slots.exports[i], o.export_opts[i], o.export_paths[i]);
  }
  Refusal refusal;
  if (!outputs.check(refusal)) {
    fail(refusal.message);
    return std::nullopt;
  }
  return slots;
}

struct KeyText {
  std::string text;
  bool skip_line_breaks;
};

// The key texts in the order the options were given, each checked whole before anything is replayed;
// the replay parses them again, so memory follows the texts rather than a list of every key. The texts
// of --keys are moved out of the options.
std::optional<std::vector<KeyText>> read_key_texts(const CLI::App& cli, RunOptions& o) {
  std::vector<KeyText> key_texts;
  std::size_t key_file_bytes = 0;
  std::size_t next_string = 0;
  std::size_t next_file = 0;
  const auto ignore_key = [](const ScriptKey&) {};
  for (const CLI::Option* opt : cli.parse_order()) {
    Refusal refusal;
    if (opt == o.keys_opt) {
      std::string& text = o.key_strings[next_string++];
      if (!for_each_script_key(text, false, ignore_key, refusal)) {
        fail("--keys: " + refusal.message);
        return std::nullopt;
      }
      key_texts.push_back({std::move(text), false});
    } else if (opt == o.file_opt) {
      const std::string& path = o.key_files[next_file++];
      std::string text;
      if (!read_file_bounded(path, MAX_KEY_FILE_BYTES - key_file_bytes, text, refusal)) {
        fail("--keys-file: " + refusal.message +
             (key_file_bytes > 0 ? " (with the key files before it)" : ""));
        return std::nullopt;
      }
      key_file_bytes += text.size();
      if (!for_each_script_key(text, true, ignore_key, refusal)) {
        fail("key file '" + path + "': " + refusal.message);
        return std::nullopt;
      }
      key_texts.push_back({std::move(text), true});
    }
  }
  return key_texts;
}

// The code of the one key that answers the console's prompts.
std::optional<int> read_console_key(const std::string& console_key) {
  std::vector<ScriptKey> keys;
  Refusal refusal;
  if (!parse_key_script(console_key, false, keys, refusal) || keys.size() != 1 || keys[0].special ||
      keys[0].pointer) {
    fail("--console-key needs exactly one key (a character or an escape such as \\n)");
    return std::nullopt;
  }
  return keys[0].code;
}

// The profile of --vehicle, or the default one without it.
std::optional<VehicleProfile> read_vehicle(const RunOptions& o) {
  VehicleProfile vehicle;
  if (o.vehicle_opt->count() > 0) {
    Refusal refusal;
    if (!read_vehicle_file(o.vehicle_path, vehicle, refusal)) {
      fail("--vehicle: " + refusal.message);
      return std::nullopt;
    }
  }
  return vehicle;
}

// The start-up scene, planned for the vehicle too (it stays when no scene is loaded), and F2's options.
void start_session(AppState& app, Console& console, const RunOptions& o, const VehicleProfile& vehicle) {
  app.scene().vehicle = vehicle;
  start_up(app, console);
  app.scratch.route.forward_only = !o.allow_reversal;
  app.scratch.route.feasible_only = !o.allow_infeasible;
}

// Loads --scene when given, its warnings on stderr and in warnings; false when the file or the document
// is refused.
bool open_scene(AppState& app, Console& console, const RunOptions& o, const VehicleProfile& vehicle,
                std::vector<std::string>& warnings) {
  if (o.scene_opt->count() == 0) return true;
  std::string text;
  Refusal unread;
  if (!read_scene_file(o.scene_path, text, unread)) {
    fail("--scene: " + unread.message);
    return false;
  }
  SceneLoad load;
  nlohmann::json doc;
  if (parse_scene_text(text, doc, load.refusal)) {
    // The file's profile over the scene's, checked with the rest of the document.
    if (o.vehicle_opt->count() > 0 && doc.is_object()) doc["vehicle"] = nlohmann::json(vehicle_json(vehicle));
    load = load_scene(app, console, doc);
  }
  if (!load.loaded) {
    fail("scene '" + o.scene_path + "' refused: " + refusal_text(load.refusal));
    return false;
  }
  for (const std::string& w : load.warnings) tell("scene '" + o.scene_path + "': " + w);
  report_scene_load(app.session.ui.status, load, o.scene_path);
  warnings = std::move(load.warnings);
  return true;
}

// Replays every key text through the window's handlers, drawing the frames asked for into canvas, and
// returns the frame count and the console's text.
RunRecord run_keys(AppState& app, CaptureConsole& console, const std::vector<KeyText>& key_texts,
                   RecordingCanvas& canvas, const RunOptions& o) {
  FrameReplay frames(canvas, !o.svg_path.empty() || !o.png_path.empty(), o.draw_all);
  frames.opening(app);
  bool ended = false;  // ESC in mode 'A' ends the program: the keys after it are not handled
  const auto replay_key = [&](const ScriptKey& k) {
    if (ended) return;
    frames.before_key(app, k);
    if (k.reshape) {
      // As the window's reshape: a new size is drawn anew; the one every window gets as it opens (the
      // size it has) is the opening frame, already counted.
      const PointerState& p = app.session.pointer;
      const bool resized = std::max(k.width, 1) != p.window_width || std::max(k.height, 1) != p.window_height;
      set_window_size(app, k.width, k.height);
      if (resized) frames.after_key(app, KeyResult{true, false});
      return;
    }
    const KeyResult r = k.pointer   ? handle_pointer(app, console, k.event)
                        : k.special ? handle_special_key(app, console, k.code)
                                    : handle_key(app, console, static_cast<unsigned char>(k.code));
    if (r.save)
      set_status(app.session.ui.status, "Not saved: the runner writes the scene only with --save-scene");
    frames.after_key(app, r);
    ended = r.quit;
  };
  for (const KeyText& k : key_texts) {
    Refusal refusal;  // every text parsed once already
    if (ended) break;
    for_each_script_key(k.text, k.skip_line_breaks, replay_key, refusal);
  }
  frames.finish(app);
  RunRecord run;
  run.frames = static_cast<long>(frames.frames());
  run.console = console.text();
  return run;
}

// The scene document of --save-scene; paths it leaves out are told in the status line, which the JSON
// reports, and on stderr.
SceneSave save_scene_text(AppState& app, const std::string& save_scene_path) {
  SceneSave scene = prepare_scene_save(app);
  if (scene.refused) {
    tell("--save-scene '" + save_scene_path +
         "': not saved: the loader would refuse it: " + refusal_text(scene.refusal));
    return scene;
  }
  if (!scene.left_out.empty()) {
    set_status(app.session.ui.status, saved_message(scene, save_scene_path));
    tell("--save-scene '" + save_scene_path + "': " + left_out_note(scene));
    for (std::size_t i = 0; i < scene.left_out.size(); ++i)
      tell("path " + std::to_string(scene.left_out[i]) + ": " + refusal_text(scene.reasons[i]));
  }
  if (!scene.rebuilt.empty()) set_status(app.session.ui.status, saved_message(scene, save_scene_path));
  for (const std::string& r : scene.rebuilt) tell("--save-scene '" + save_scene_path + "': " + r);
  return scene;
}

// Everything is built in memory, then committed together; the exit status.
int write_outputs(AppState& app, const RunRecord& run, const RecordingCanvas& canvas, const RunOptions& o,
                  const OutputSlots& slots, const std::vector<TextExport>& exports, OutputFiles& outputs) {
  // The scene first, for the status line it may set.
  SceneSave scene;
  if (slots.scene != NONE) {
    scene = save_scene_text(app, o.save_scene_path);
    if (scene.refused) return EXIT_WRITE;
  }
  // The models along a built run path, which the keys compute only in mode 'A' with the panel shown.
  update_run_travel(app, true);
  if (slots.json != NONE)
    outputs.set_bytes(slots.json, dump_state_json(state_json(app, run, o.json_options)));
  if (slots.svg != NONE) outputs.set_bytes(slots.svg, frame_to_svg(canvas.frame()));
  if (slots.png != NONE) {
    std::string png;
    if (!frame_to_png(canvas.frame(), png)) {
      tell("cannot encode the PNG picture");
      return EXIT_WRITE;
    }
    outputs.set_bytes(slots.png, std::move(png));
  }
  if (slots.scene != NONE) outputs.set_bytes(slots.scene, std::move(scene.text));
  for (std::size_t i = 0; i < exports.size(); ++i) {
    if (slots.exports[i] != NONE) outputs.set_bytes(slots.exports[i], exports[i].make(app));
  }
  Refusal refusal;
  if (!outputs.commit(refusal)) {
    tell(refusal.message);
    return EXIT_WRITE;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Replays keys through the simulator without a display and exports the resulting state."};
  const std::vector<TextExport> exports = text_exports();
  RunOptions options;
  add_options(cli, options, exports);
  if (const std::optional<int> status = parse_options(cli, argc, argv)) return *status;

  OutputFiles outputs;
  const std::optional<OutputSlots> slots = plan_outputs(cli, options, outputs);
  if (!slots) return EXIT_USAGE;
  const std::optional<std::vector<KeyText>> key_texts = read_key_texts(cli, options);
  if (!key_texts) return EXIT_USAGE;
  const std::optional<int> console_key = read_console_key(options.console_key);
  if (!console_key) return EXIT_USAGE;
  const std::optional<VehicleProfile> vehicle = read_vehicle(options);
  if (!vehicle) return EXIT_USAGE;

  auto app = make_app_state();
  CaptureConsole console(*console_key);
  start_session(*app, console, options, *vehicle);
  std::vector<std::string> load_warnings;
  if (!open_scene(*app, console, options, *vehicle, load_warnings)) return EXIT_USAGE;
  RecordingCanvas canvas;
  RunRecord run = run_keys(*app, console, *key_texts, canvas, options);
  run.scene_loaded = options.scene_opt->count() > 0;  // the JSON then carries load_warnings
  run.load_warnings = std::move(load_warnings);
  return write_outputs(*app, run, canvas, options, *slots, exports, outputs);
}
