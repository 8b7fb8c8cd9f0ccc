// Random key runs through handle_key with the state invariants checked after every key. Shared by the
// bounded CTest runs, the long sanitizer runs and the libFuzzer target.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "app/input/keys.h"
#include "app/reset.h"
#include "tests/support/invariants.h"
#include "tests/support/scene_fixture.h"

namespace agv::testing {

// Called for every frame the key handling asks for.
using FrameSink = std::function<void(const AppState&)>;

struct FuzzReport {
  std::int64_t keys = 0;
  std::int64_t frames = 0;
  std::int64_t quits = 0;
  std::string failure;  // empty when every invariant held
  std::string trail;    // the last keys before the failure, escaped
};

// One key (or special key when special >= 0), then the invariants. Returns false on the first failure.
class KeyFuzzer {
 public:
  KeyFuzzer(AppState& app, Console& console, FrameSink sink)
      : app_(app), console_(console), sink_(std::move(sink)) {}

  bool key(unsigned char k) {
    remember(static_cast<char>(k));
    const bool deep = k == 'y' || k == '\n' || k == '\r' || k == 'i' || k == 'c' || k == 'f' || k == 'T' ||
                      (report_.keys & 63) == 0;
    return after(handle_key(app_, console_, k), deep);
  }

  bool special(int k) {
    remember('#');
    return after(handle_special_key(app_, console_, k), true);
  }

  const FuzzReport& report() const { return report_; }

 private:
  bool after(KeyResult r, bool deep) {
    ++report_.keys;
    if (r.redraw) {
      ++report_.frames;
      if (sink_) sink_(app_);
    }
    if (r.quit) ++report_.quits;  // the window would end here; the run goes on to reach more states
    std::string e = check_state(app_, deep);
    if (e.empty()) e = check_marks(app_);
    if (e.empty() && deep) e = check_travel(app_);
    if (!e.empty()) {
      report_.failure = e;
      report_.trail = escaped_trail();
      return false;
    }
    return true;
  }

  void remember(char c) {
    trail_[trail_at_ % trail_.size()] = c;
    ++trail_at_;
  }

  std::string escaped_trail() const {
    std::string out;
    const std::size_t n = trail_at_ < trail_.size() ? trail_at_ : trail_.size();
    for (std::size_t i = trail_at_ - n; i < trail_at_; ++i) {
      const unsigned char c = static_cast<unsigned char>(trail_[i % trail_.size()]);
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\\') {
        out += "\\\\";
      } else if (c >= 32 && c < 127) {
        out += static_cast<char>(c);
      } else {
        static constexpr char HEX[] = "0123456789ABCDEF";
        out += "\\x";
        out += HEX[c >> 4];
        out += HEX[c & 15];
      }
    }
    return out;
  }

  AppState& app_;
  Console& console_;
  FrameSink sink_;
  FuzzReport report_;
  std::array<char, 400> trail_{};
  std::size_t trail_at_ = 0;
};

// Feeds a fuzz input (as the libFuzzer target reads it: each byte a key, 0xFF n the special key n);
// stops at the first broken invariant.
inline bool replay_fuzz_input(KeyFuzzer& fuzzer, std::string_view input) {
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto k = static_cast<unsigned char>(input[i]);
    const bool ok = k == 0xFF && i + 1 < input.size() ? fuzzer.special(static_cast<unsigned char>(input[++i]))
                                                      : fuzzer.key(k);
    if (!ok) return false;
  }
  return true;
}

// Keys weighted towards the ones that mean something, so that deep states are reached often.
class KeySource {
 public:
  explicit KeySource(std::uint64_t seed) : rng_(seed) {}

  // Appends the next key or key group to out; returns a special key number or -1. Half of the groups in
  // mode 'T' follow the chain, so that long and complete paths are built as well.
  int next(const AppState& app, std::string& out) {
    if (app.session.ui.mode == 'T' && pick(2) == 0) {
      guided(app, out);
      return -1;
    }
    const int roll = pick(1000);
    if (roll < 12) {  // mode keys: rare, they restart much of the state
      out += "POTA"[pick(4)];
    } else if (roll < 200) {  // a whole pair
      static constexpr std::string_view CODES = "SF12345678890";
      out += CODES[pick(CODES.size())];
      out += ' ';
      out += CODES[pick(CODES.size())];
      out += pick(8) == 0 ? '\r' : '\n';
    } else if (roll < 450) {  // the path-building and run keys
      static constexpr std::string_view KEYS = "yyyy    iicffsssh0n\n\b";
      out += KEYS[pick(KEYS.size())];
    } else if (roll < 650) {  // entry-line characters
      static constexpr std::string_view CHARS = "SF0123456789  \n\b\r";
      out += CHARS[pick(CHARS.size())];
    } else if (roll < 850) {  // pose, obstacle and view keys
      static constexpr std::string_view EDIT = "XxYyRrWw123456\nc\x7f";
      out += EDIT[pick(EDIT.size())];
    } else if (roll < 990) {  // letters
      out += static_cast<char>(pick(2) ? 'a' + pick(26) : 'A' + pick(26));
    } else if (roll < 996) {  // any byte
      out += static_cast<char>(pick(256));
    } else {
      static constexpr std::array<int, 9> SPECIAL = {1, 2, 3, 7, 12, 100, 101, 102, 103};
      return SPECIAL[pick(SPECIAL.size())];
    }
    return -1;
  }

 private:
  static char code_char(int slot) {
    if (slot == START_CIRCLES_SLOT) return 'S';
    if (slot == FINAL_CIRCLES_SLOT) return 'F';
    return static_cast<char>('0' + slot);
  }

  void guided(const AppState& app, std::string& out) {
    const InteractionState& ui = app.session.ui;
    const PathSlot& path = app.scene().paths[app.scene().path_number];
    switch (ui.tangent_state) {
      case 0: {
        const int s = ui.chain_step;
        const int from = s == 0 ? START_CIRCLES_SLOT : path.steps[(s - 1) % MAX_CHAIN_STEPS].second_slot;
        const int roll = pick(10);
        const int to = roll < 3 ? FINAL_CIRCLES_SLOT : roll < 4 ? FRAME_SLOT : 1 + pick(MAX_OBSTACLES);
        out.append(static_cast<std::size_t>(app.session.entry.cursor), '\b');
        out += code_char(from);
        out += ' ';
        out += code_char(to);
        out += '\n';
        break;
      }
      case 1:
        out.append(static_cast<std::size_t>(pick(4)), ' ');
        out += pick(8) == 0 ? 'i' : 'y';
        break;
      default:
        if (path.steps[ui.chain_step % MAX_CHAIN_STEPS].second_slot == FINAL_CIRCLES_SLOT) {
          out += "cccfi \n"[pick(7)];
        } else {
          out += pick(6) == 0 ? 'i' : '\b';
        }
        break;
    }
  }

  int pick(std::size_t n) { return static_cast<int>(rng_() % n); }
  std::mt19937_64 rng_;
};

// Feeds at least `keys` keys; stops at the first broken invariant.
inline FuzzReport run_key_fuzz(AppState& app, Console& console, std::uint64_t seed, std::int64_t keys,
                               FrameSink sink = {}) {
  KeyFuzzer fuzzer(app, console, std::move(sink));
  KeySource source(seed);
  std::string group;
  while (fuzzer.report().keys < keys) {
    group.clear();
    const int special = source.next(app, group);
    if (special >= 0 && !fuzzer.special(special)) break;
    bool ok = true;
    for (char c : group) {
      if (!fuzzer.key(static_cast<unsigned char>(c))) {
        ok = false;
        break;
      }
    }
    if (!ok) break;
  }
  return fuzzer.report();
}

}  // namespace agv::testing
