// agvsim-run: replays keys through the same code as the window, without a display, and writes the state
// as JSON and the last frame as a picture.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/keys.h"
#include "app/reset.h"
#include "render/frame.h"
#include "render/image_export.h"
#include "render/recording_canvas.h"
#include "tools/key_script.h"
#include "tools/run_output.h"
#include "tools/state_json.h"
#include "tools/text_exports.h"

namespace {

constexpr int EXIT_USAGE = 2;

int fail(const std::string& message) {
  std::cerr << "agvsim-run: " << message << "\n";
  return EXIT_USAGE;
}

bool read_file(const std::string& path, std::string& text) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  text = s.str();
  return true;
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
  JsonOptions json_options;
  CLI::Option* keys_opt = cli.add_option("--keys", key_strings,
                                         "keys as typed; escapes \\n \\r \\b \\e \\t \\\\ \\xHH, "
                                         "\\<F1>..\\<F12>, \\<Up> \\<Down> \\<Left> \\<Right>")
                              ->take_all()
                              ->expected(1);
  CLI::Option* file_opt = cli.add_option("--keys-file", key_files,
                                         "a file of keys, escapes as --keys; raw line breaks only lay it out")
                              ->take_all()
                              ->expected(1);
  cli.add_option("--console-key", console_key, "the key answering the console prompt (default a blank)");
  cli.add_option("--json", json_path, "write the state as JSON to FILE, or - for standard output");
  cli.add_flag("--samples", json_options.samples, "include every listed path's samples in the JSON");
  cli.add_flag("--world", json_options.world, "include the world contours in the JSON");
  cli.add_flag("--tracks", json_options.tracks, "include the trajectory tables in the JSON");
  cli.add_option("--svg", svg_path, "write the last frame as an 800 x 800 SVG");
  cli.add_option("--png", png_path, "write the last frame as an 800 x 800 PNG");
  const std::vector<TextExport> exports = text_exports();
  std::vector<std::string> export_paths(exports.size());
  for (std::size_t i = 0; i < exports.size(); ++i)
    cli.add_option(exports[i].option, export_paths[i], exports[i].help);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    return fail(std::string(e.what()) + " (see --help)");
  }

  // The keys in the order the options were given.
  std::vector<ScriptKey> keys;
  std::size_t next_string = 0;
  std::size_t next_file = 0;
  for (const CLI::Option* opt : cli.parse_order()) {
    std::string error;
    if (opt == keys_opt) {
      if (!parse_key_script(key_strings[next_string++], false, keys, error)) return fail("--keys: " + error);
    } else if (opt == file_opt) {
      const std::string& path = key_files[next_file++];
      std::string text;
      if (!read_file(path, text)) return fail("cannot read key file '" + path + "'");
      if (!parse_key_script(text, true, keys, error)) return fail("key file '" + path + "': " + error);
    }
  }
  std::vector<ScriptKey> console_keys;
  {
    std::string error;
    if (!parse_key_script(console_key, false, console_keys, error) || console_keys.size() != 1 ||
        console_keys[0].special) {
      return fail("--console-key needs exactly one key (a character or an escape such as \\n)");
    }
  }

  auto app = make_app_state();
  CaptureConsole console(console_keys[0].code);
  start_up(*app, console);

  RecordingCanvas canvas;
  RunRecord run;
  // The frame the window shows when it opens.
  draw_frame(*app, canvas);
  ++run.frames;
  for (const ScriptKey& k : keys) {
    const KeyResult r = k.special ? handle_special_key(*app, console, k.code)
                                  : handle_key(*app, console, static_cast<unsigned char>(k.code));
    if (r.redraw) {
      draw_frame(*app, canvas);
      ++run.frames;
    }
    if (r.quit) break;  // ESC in mode 'A' ends the program
  }
  run.console = console.text();

  // Everything is built in memory and written to temporary files first, then renamed, so that a failure
  // leaves no half-written output behind.
  OutputSet outputs;
  if (!json_path.empty()) {
    const std::string text = dump_state_json(state_json(*app, run, json_options));
    outputs.add_text(json_path, text);
  }
  if (!svg_path.empty()) outputs.add_text(svg_path, frame_to_svg(canvas.frame()));
  if (!png_path.empty()) {
    outputs.add_writer(png_path, [&](const std::string& tmp) { return write_png(canvas.frame(), tmp); });
  }
  for (std::size_t i = 0; i < exports.size(); ++i) {
    if (!export_paths[i].empty()) outputs.add_text(export_paths[i], exports[i].make(*app));
  }
  std::string error;
  if (!outputs.commit(error)) return fail(error);
  return 0;
}
