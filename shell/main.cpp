// agvsim [--record FILE] [SCENE]: the console guide, then the 800 x 800 window driven by single keys.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/reset.h"
#include "app/scene/scene_file.h"
#include "base/version.h"
#include "shell/glut_window.h"
#include "shell/session_record.h"
#include "shell/tty_console.h"

namespace {

// Turns the command line into a recording, a scene and a list of GLUT arguments, then hands them
// with the state and the console to the window loop. Arguments and the recording file are checked
// before start_up, so a mistake there is reported before the user is asked for a key. The scene is
// loaded after start_up, which would otherwise put its start state over it. The record and the
// console live in main's frame, because the loop works on them by pointer and reference.
constexpr int EXIT_USAGE = 2;
constexpr const char* DEFAULT_SCENE = "scene.agvsim.json";
constexpr const char* USAGE =
    "usage: agvsim [--record FILE] [SCENE]\n"
    "       agvsim --help | --version\n"
    "  SCENE          scene file loaded after the console key and saved by Ctrl+S\n"
    "                 (default scene.agvsim.json; created on the first save when missing)\n"
    "  --record FILE  append every handled key and pointer event to FILE in agvsim-run's key syntax\n"
    "  --version      print the version (and the git commit it was built from) and exit\n"
    "GLUT's own options (-display, -geometry, ...) are passed on.\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "agvsim: %s\n%s", message.c_str(), USAGE);
  return EXIT_USAGE;
}

// GLUT options that take a value.
bool glut_option_with_value(std::string_view a) { return a == "-display" || a == "-geometry"; }

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a descriptor: a closed stdin must not be taken over by the X connection.
  agv::ensure_standard_descriptors();

  std::string record_path;
  std::string scene_path;
  // glutInit expects the program name first. The entries are argv's own pointers, not copies.
  std::vector<char*> glut_args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Arguments act in the order given: "--help --foo" prints the help, while "--foo --help" ends
    // with the usage error.
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (a == "--version") {  // before the display is opened, so it works without one
      std::printf("agvsim %s\n", agv::version_text());
      return 0;
    }
    if (a == "--record") {
      // An empty name is refused here because an empty record_path later means that no recording
      // was asked for.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return usage_error("--record needs a file");
      record_path = argv[++i];
    } else if (a.size() > 1 && a[0] == '-' && a.substr(0, 2) != "--") {
      glut_args.push_back(argv[i]);
      // The value goes along with its option; otherwise "-geometry 640x480" would leave 640x480 to
      // be taken as the scene file.
      if (glut_option_with_value(a) && i + 1 < argc) glut_args.push_back(argv[++i]);
    } else if (a.substr(0, 2) == "--") {
      return usage_error("unknown option " + std::string(a));
    } else if (scene_path.empty() && !a.empty()) {
      scene_path = argv[i];
    } else {
      return usage_error("one scene file at most");
    }
  }

  agv::SessionRecord record;
  if (!record_path.empty()) {
    agv::Refusal refusal;
    if (!record.open(record_path, refusal)) return usage_error(refusal.message);
  }

  const auto app = agv::make_app_state();
  agv::TtyConsole console;
  // Libraries, the title, the scene's start state, the guide and the one console key.
  agv::start_up(*app, console);

  agv::WindowOptions options;
  options.record = record.is_open() ? &record : nullptr;
  options.scene_path = scene_path.empty() ? DEFAULT_SCENE : scene_path;
  if (!scene_path.empty()) {
    std::error_code ec;
    // exists follows links and is false for a dangling one, so is_symlink sends that case to the
    // reader instead of announcing a new scene. With ec, a failed check gives false rather than an
    // exception.
    if (std::filesystem::exists(scene_path, ec) || std::filesystem::is_symlink(scene_path, ec)) {
      std::string text;
      agv::Refusal refusal;
      if (!agv::read_scene_file(scene_path, text, refusal)) {
        std::fprintf(stderr, "agvsim: %s\n", refusal.message.c_str());
        return EXIT_USAGE;
      }
      const agv::SceneLoad load = agv::load_scene_text(*app, console, text);
      if (!load.loaded) {
        std::fprintf(stderr, "agvsim: scene '%s' refused: %s\n", scene_path.c_str(),
                     agv::refusal_text(load.refusal).c_str());
        return EXIT_USAGE;
      }
      for (const std::string& w : load.warnings)
        std::fprintf(stderr, "agvsim: scene '%s': %s\n", scene_path.c_str(), w.c_str());
      agv::report_scene_load(app->session.ui.status, load, scene_path);
    } else {
      agv::set_status(app->session.ui.status, "New scene " + scene_path + ": Ctrl+S creates it");
    }
  }

  // Counted before the terminating null is added: "agvsim -display :0 a.json" gives a count of 3
  // and an array of 4. data() is taken only after the push, which may move the array.
  int glut_argc = static_cast<int>(glut_args.size());
  glut_args.push_back(nullptr);
  agv::open_window_and_run(&glut_argc, glut_args.data(), *app, console, options);
  return 0;
}
