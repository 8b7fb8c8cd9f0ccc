#include "app/paths/path_building.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/placement.h"
#include "tests/support/invariants.h"
#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

using testing::Scene;

std::string typed_text(const EntryLine& line) { return std::string(line.text.data(), line.cursor); }

bool same_step(const ChainStep& a, const ChainStep& b) {
  return a.first_slot == b.first_slot && a.depart_index == b.depart_index && a.second_slot == b.second_slot &&
         a.arrive_index == b.arrive_index && a.arc_length == b.arc_length && a.arc_samples == b.arc_samples &&
         a.tangent_length == b.tangent_length && a.tangent_samples == b.tangent_samples;
}

::testing::AssertionResult same_path(const PathSlot& a, const PathSlot& b) {
  if (a.sample_count != b.sample_count) return ::testing::AssertionFailure() << "sample_count";
  if (a.length != b.length) return ::testing::AssertionFailure() << "length";
  if (a.chain_length != b.chain_length) return ::testing::AssertionFailure() << "chain_length";
  for (int s = 0; s < MAX_CHAIN_STEPS; ++s) {
    if (!same_step(a.steps[s], b.steps[s])) return ::testing::AssertionFailure() << "step " << s;
  }
  for (int i = 0; i < MAX_PATH_SAMPLES; ++i) {
    const PathSample& x = a.samples[i];
    const PathSample& y = b.samples[i];
    if (x.x != y.x || x.y != y.y || x.heading != y.heading)
      return ::testing::AssertionFailure() << "sample " << i;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_ui(const InteractionState& a, const InteractionState& b) {
  const bool same = a.mode == b.mode && a.pose_step == b.pose_step && a.obstacle_step == b.obstacle_step &&
                    a.tangent_state == b.tangent_state && a.current_path == b.current_path &&
                    a.chain_step == b.chain_step && a.candidate_index == b.candidate_index &&
                    a.pair_first == b.pair_first && a.pair_second == b.pair_second && a.depart == b.depart &&
                    a.arrive == b.arrive && a.run_path == b.run_path && a.run_sample == b.run_sample;
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "interaction state differs";
}

::testing::AssertionResult same_entry(const EntryLine& a, const EntryLine& b) {
  if (a.cursor != b.cursor || a.text != b.text) {
    return ::testing::AssertionFailure()
           << "entry line '" << typed_text(a) << "' vs '" << typed_text(b) << "'";
  }
  return ::testing::AssertionSuccess();
}

int candidates(const AppState& a) {
  return a.scene().tangents.at(a.session.ui.pair_first, a.session.ui.pair_second).count;
}

// The typical road: a path S -> obstacle 1 -> F, run in mode 'A'.
TEST(PathBuilding, TypicalRoad) {
  Scene s;
  const AppState& a = s.app();
  s.type("T");
  EXPECT_EQ(a.session.ui.mode, 'T');
  EXPECT_EQ(a.session.ui.tangent_state, 0);
  EXPECT_EQ(a.session.entry.text[0], 'X');

  s.type("S 1\n");
  EXPECT_EQ(a.session.ui.tangent_state, 1);
  EXPECT_EQ(a.session.ui.pair_first, START_CIRCLES_SLOT);
  EXPECT_EQ(a.session.ui.pair_second, 1);
  EXPECT_EQ(typed_text(a.session.entry), "S 1\n");  // the pair stays on screen
  const int count = candidates(a);
  ASSERT_GT(count, 1);
  const TangentCandidate first = a.scene().tangents.at(14, 1).candidates[0];
  EXPECT_EQ(s.current().steps[0].depart_index, first.first_index);
  EXPECT_EQ(s.current().steps[0].arrive_index, first.second_index);
  for (int k = 1; k <= count; ++k) {  // the space bar cycles through every candidate and wraps
    s.type(" ");
    EXPECT_EQ(a.session.ui.candidate_index, k % count);
  }
  // So does any key but 'i' and 'y', Backspace too (the guide's rule for this state): it does not
  // edit the line, which 'i' alone reopens.
  s.type("\b");
  EXPECT_EQ(a.session.ui.candidate_index, 1 % count);
  EXPECT_EQ(typed_text(a.session.entry), "S 1\n");
  s.type(std::string(static_cast<std::size_t>(count - 1), '\b'));
  EXPECT_EQ(a.session.ui.candidate_index, 0);
  s.type(" y");
  EXPECT_EQ(a.session.ui.tangent_state, 2);
  EXPECT_EQ(a.session.ui.candidate_index, 0);
  const ChainStep step0 = s.current().steps[0];
  EXPECT_EQ(step0.depart_index, a.scene().tangents.at(14, 1).candidates[1].first_index);
  EXPECT_EQ(s.current().sample_count, step0.arc_samples + step0.tangent_samples);
  EXPECT_EQ(s.current().length, step0.arc_length + step0.tangent_length);

  // The first character of the next pair also advances to the next step.
  s.type("1");
  EXPECT_EQ(a.session.ui.chain_step, 1);
  EXPECT_EQ(a.session.ui.tangent_state, 0);
  EXPECT_EQ(typed_text(a.session.entry), "1");
  s.type(" F\n");
  EXPECT_EQ(a.session.ui.tangent_state, 1);
  EXPECT_EQ(a.session.ui.pair_second, FINAL_CIRCLES_SLOT);
  EXPECT_EQ(s.current().chain_length, 1);
  s.type("y");
  EXPECT_EQ(a.session.ui.tangent_state, 2);
  EXPECT_EQ(testing::check_built_shape(a, s.current(), 1, true), "");
  EXPECT_EQ(s.current().samples[s.current().sample_count].heading,
            a.scene().world.slots[FINAL_CIRCLES_SLOT].contour.angles[0]);
  EXPECT_EQ(testing::check_state(a, true), "");

  s.type("f");
  EXPECT_EQ(a.session.ui.mode, 'A');
  EXPECT_EQ(a.session.ui.run_path, 1);
  EXPECT_EQ(a.session.ui.run_sample, 0);
  EXPECT_EQ(a.session.ui.tangent_state, 0);
  s.type("ss");
  EXPECT_EQ(a.session.ui.run_sample, 2 * RUN_ADVANCE);
  s.type("h");
  EXPECT_EQ(a.session.ui.run_path, 0);
  s.type("s0");
  EXPECT_EQ(a.session.ui.run_sample, 0);
}

// Every candidate combination of a few chains: the pieces add up and the path is continuous.
TEST(PathBuilding, SampleCountsAndLengthsAddUp) {
  struct Chain {
    const char* name;
    std::vector<std::string> pairs;
  };
  const std::vector<Chain> chains = {
      {"S 1 F", {"S 1\n", "1 F\n"}},
      {"S 3 F", {"S 3\n", "3 F\n"}},
      {"S 2, self tangent, F", {"S 2\n", "2 2\n", "2 F\n"}},
      {"S 3 2 F", {"S 3\n", "3 2\n", "2 F\n"}},
      {"along the frame", {"S 8\n", "8 F\n"}},
  };
  int built = 0;
  for (const Chain& chain : chains) {
    // Walk every candidate of the first pair; the later pairs take candidate (index of first) mod count.
    Scene probe;
    probe.type("T" + chain.pairs[0]);
    const int first_count = candidates(probe.app());
    for (int j = 0; j < first_count; ++j) {
      SCOPED_TRACE(std::string(chain.name) + ", candidate " + std::to_string(j));
      Scene s;
      s.type("T");
      bool complete = true;
      for (const std::string& pair : chain.pairs) {
        s.type(pair);
        const int count = candidates(s.app());
        if (s.app().session.ui.tangent_state != 1 || count == 0) {
          complete = false;
          break;
        }
        s.type(std::string(j % count, ' ') + "y");
        if (s.app().session.ui.tangent_state != 2) {
          complete = false;  // refused as too long
          break;
        }
        EXPECT_EQ(testing::check_state(s.app(), true), "");
      }
      if (!complete) continue;
      ++built;
      EXPECT_EQ(testing::check_built_shape(s.app(), s.current(), 1, true), "");
    }
  }
  EXPECT_GE(built, 5);
}

TEST(PathBuilding, DirectPairCopiesTheFreeSpacePathAtOnce) {
  Scene s;
  const AppState& a = s.app();
  s.type("TS F\n");
  EXPECT_EQ(a.session.ui.tangent_state, 2);
  EXPECT_EQ(a.session.ui.chain_step, 0);
  const PathSlot& p = s.current();
  const int nk = a.scene().free_steps.count[0][3];
  ASSERT_GT(nk, 0);
  EXPECT_EQ(p.sample_count, nk);
  EXPECT_EQ(p.length, a.scene().free_path.total_length);
  for (int i = 0; i <= nk; ++i) {
    ASSERT_EQ(p.samples[i].x, a.scene().tracks.reference_track[0][i][2]) << i;
    ASSERT_EQ(p.samples[i].y, a.scene().tracks.reference_track[0][i][3]) << i;
    ASSERT_EQ(p.samples[i].heading, a.scene().tracks.reference_track[0][i][1]) << i;
  }
  EXPECT_NEAR(p.samples[nk].x, a.scene().Pf.x, 1e-8);
  EXPECT_NEAR(p.samples[nk].y, a.scene().Pf.y, 1e-8);
  // Also typed as "F S": normalised to the same pair.
  Scene t;
  t.type("TF S\n");
  EXPECT_EQ(t.app().session.ui.tangent_state, 2);
  EXPECT_EQ(t.current().sample_count, nk);
}

TEST(PathBuilding, RefusedFreeSpacePlanLeavesNoSamples) {
  // Pf 60 m away: the step plan needs 3000 steps or more and is refused.
  Scene s;
  s.type("\n" + std::string(300, 'X') + "\n");
  const AppState& a = s.app();
  ASSERT_GE(a.scene().free_steps.count[0][3], MAX_PATH_SAMPLES);
  EXPECT_EQ(a.scene().paths[0].sample_count, 0);
  EXPECT_EQ(a.scene().paths[0].length, a.scene().free_path.total_length);
  EXPECT_GT(a.scene().paths[0].length, 60.0);
  s.type("TS F\n");
  EXPECT_EQ(s.current().sample_count, 0);
  EXPECT_EQ(s.current().length, a.scene().free_path.total_length);
  EXPECT_EQ(testing::check_state(a, true), "");
}

// Enter on a pair that cannot be built: the line feed is taken back out, nothing else changes.
TEST(PathBuilding, UnbuildablePairsAreRefused) {
  struct Case {
    const char* name;
    std::string setup;  // ends in state 0 with an empty line
    std::string line;   // without the Enter
  };
  const std::vector<Case> cases = {
      {"code 0", "T", "0 1"},
      {"code 9", "T", "S 9"},
      {"obstacle not placed", "T", "S 4"},
      {"other character", "T", "S a"},
      {"lower-case s", "T", "s 1"},
      {"empty line", "T", ""},
      {"single code", "T", "S"},
      {"first step not at S", "T", "1 2"},
      {"first step 1 F", "T", "F 1"},
      {"S in second place", "T", "S S"},
      {"F in first place", "T", "F F"},
      {"no obstacles after O", "OT", "S 1"},
      {"chain broken", "TS 1\ny", "2 F"},
      {"S after the first step", "TS 1\ny", "S 2"},
      {"S after the first step, second place", "TS 1\ny", "2 S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.type(c.setup);
    if (s.app().session.ui.tangent_state == 2) s.type("\b");  // enters the next step with an empty line
    ASSERT_EQ(s.app().session.ui.tangent_state, 0);
    s.type(c.line);
    const EntryLine line = s.app().session.entry;
    const InteractionState ui = s.app().session.ui;
    const PathSlot path = s.current();
    const testing::Typed t = s.type("\n");
    EXPECT_EQ(t.redraws, 1);
    EXPECT_TRUE(same_entry(s.app().session.entry, line));
    EXPECT_TRUE(same_ui(s.app().session.ui, ui));
    EXPECT_TRUE(same_path(s.current(), path));
    // Backspace corrects the line.
    if (!c.line.empty()) {
      s.type("\b");
      EXPECT_EQ(s.app().session.entry.cursor, line.cursor - 1);
    }
  }
}

TEST(PathBuilding, NormalisedPairsThatChainAreTaken) {
  struct Case {
    const char* name;
    std::string keys;
    int first, second;
  };
  const std::vector<Case> cases = {
      {"S typed second", "T1 S\n", 14, 1},
      {"F typed first", "TS 1\ny\bF 1\n", 1, 15},
      {"the frame", "OTS 8\n", 14, 8},
      {"frame to F", "OTS 8\ny8 F\n", 8, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.type(c.keys);
    EXPECT_EQ(s.app().session.ui.tangent_state, 1);
    EXPECT_EQ(s.app().session.ui.pair_first, c.first);
    EXPECT_EQ(s.app().session.ui.pair_second, c.second);
  }
}

TEST(PathBuilding, ChainStepsEndAtTheLastEntry) {
  // 50 steps cannot be reached within 3000 samples on the default scene, so the step number is set
  // directly, as if 48 or 49 steps ending at obstacle 1 had been accepted.
  struct Case {
    int step;
    std::string line;
    bool taken;
  };
  const std::vector<Case> cases = {
      {48, "1 F", true},   // closing arc in entry 49
      {49, "1 F", false},  // closing arc would need entry 50
      {49, "1 2", true},
      {50, "1 2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.step) + " " + c.line);
    Scene s;
    s.type("TS 1\ny");
    AppState& a = s.app();
    a.session.ui.chain_step = c.step;
    a.scene().paths[1].steps[c.step - 1].second_slot = 1;
    a.session.ui.tangent_state = ENTERING_PAIR;
    empty_entry_line(a.session.entry);
    s.type(c.line + "\n");
    EXPECT_EQ(a.session.ui.tangent_state, c.taken ? 1 : 0);
    EXPECT_EQ(a.session.entry.cursor, static_cast<int>(c.line.size()) + (c.taken ? 1 : 0));
    if (c.taken) {
      EXPECT_EQ(a.scene().paths[1].chain_length, c.step);
    }
  }
}

TEST(PathBuilding, YWithoutCandidateIsIgnored) {
  Scene s;
  s.type("TS 1\ny1 1\n");  // the ellipse has no self tangent
  const AppState& a = s.app();
  ASSERT_EQ(a.session.ui.tangent_state, 1);
  ASSERT_EQ(candidates(a), 0);
  const PathSlot before = s.current();
  s.type("y");
  EXPECT_EQ(a.session.ui.tangent_state, 1);
  EXPECT_TRUE(same_path(s.current(), before));
  s.type("   ");
  EXPECT_EQ(a.session.ui.candidate_index, 0);
}

// Searches, with a fixed seed, a chain whose next step would exceed the path's capacity.
TEST(PathBuilding, YThatWouldOverflowThePathIsIgnored) {
  std::mt19937 rng(7);
  const std::string codes = "1238";
  bool refused = false;
  for (int trial = 0; trial < 500 && !refused; ++trial) {
    Scene s;
    AppState& a = s.app();
    s.type("T");
    char previous = 'S';
    for (int step = 0; step < 8 && !refused; ++step) {
      const char next = step == 7 ? 'F' : codes[rng() % codes.size()];
      s.type(std::string(1, previous) + " " + next + "\n");
      if (a.session.ui.tangent_state != 1) break;
      const int count = candidates(a);
      if (count == 0) {
        s.type("i");
        continue;
      }
      s.type(std::string(rng() % count, ' '));
      const InteractionState ui = a.session.ui;
      const PathSlot before = s.current();
      s.type("y");
      if (a.session.ui.tangent_state == 1) {
        refused = true;
        EXPECT_TRUE(same_ui(a.session.ui, ui));
        EXPECT_TRUE(same_path(s.current(), before));
        if (ui.pair_first == ui.pair_second) break;  // a self tangent may be used the other way round
        // The pieces it would have appended, counted by the builders on a scratch copy, do not fit.
        auto scratch = std::make_unique<AppState>(a);
        const int s_step = ui.chain_step;
        ASSERT_GT(s_step, 0);
        const int depart =
            a.scene().tangents.at(ui.pair_first, ui.pair_second).candidates[ui.candidate_index].first_index;
        const int arrive =
            a.scene().tangents.at(ui.pair_first, ui.pair_second).candidates[ui.candidate_index].second_index;
        double length = 0;
        int total = before.sample_count;
        PathSlot& out = scratch->scene().paths[1];
        const ContourTable& first = scratch->scene().world.slots[ui.pair_first].contour;
        const ContourTable& second = scratch->scene().world.slots[ui.pair_second].contour;
        const int arc_forward =
            append_contour_arc(out, 0, first, before.steps[s_step - 1].arrive_index, depart, 1, length);
        const int arc_backward =
            append_contour_arc(out, 0, first, before.steps[s_step - 1].arrive_index, depart, -1, length);
        total += std::min(arc_forward, arc_backward);
        total += append_tangent_segment(out, 0, first, depart, second, arrive, length);
        if (ui.pair_second == FINAL_CIRCLES_SLOT) total += append_final_arc(out, 0, second, arrive, length);
        // With the shorter arc direction it may still fit; the self-tangent swap aside, the longer never.
        EXPECT_GT(total + std::abs(arc_forward - arc_backward), MAX_PATH_SAMPLES - 1);
        EXPECT_EQ(testing::check_state(a, true), "");
        break;
      }
      if (a.session.ui.tangent_state != 2) break;
      previous = next;
      if (next == 'F') break;
    }
  }
  EXPECT_TRUE(refused);
}

TEST(PathBuilding, COnPathNineteenIsIgnored) {
  Scene s;
  std::string keys = "T";
  for (int p = 1; p < PATH_SLOTS - 1; ++p) keys += "S F\nc";
  s.type(keys + "S F\n");
  ASSERT_EQ(s.app().scene().path_number, PATH_SLOTS - 1);
  ASSERT_EQ(s.app().session.ui.tangent_state, 2);
  const InteractionState ui = s.app().session.ui;
  const testing::Typed t = s.type("c");
  EXPECT_EQ(t.redraws, 0);
  EXPECT_TRUE(same_ui(s.app().session.ui, ui));
  s.type("f");
  EXPECT_EQ(s.app().session.ui.mode, 'A');
}

TEST(PathBuilding, AKeyAfterTheFinalStepDoesNothing) {
  for (const char* road : {"TS 1\ny1 F\ny", "TS F\n"}) {
    SCOPED_TRACE(road);
    Scene s;
    s.type(road);
    ASSERT_EQ(s.app().session.ui.tangent_state, 2);
    const InteractionState ui = s.app().session.ui;
    const PathSlot path = s.current();
    const EntryLine line = s.app().session.entry;
    const testing::Typed t = s.type("y 1S\n\bxz\x1b");
    EXPECT_EQ(t.redraws, 0);
    EXPECT_TRUE(same_ui(s.app().session.ui, ui));
    EXPECT_TRUE(same_path(s.current(), path));
    EXPECT_TRUE(same_entry(s.app().session.entry, line));
  }
}

TEST(PathBuilding, CStartsTheNextPathAndKeepsTheFirst) {
  Scene s;
  s.type("\n\n");  // slot 0 gets the free-space path
  const PathSlot free_space = s.path(0);
  ASSERT_GT(free_space.sample_count, 0);
  s.type("TS 1\ny1 F\ny");
  const PathSlot first = s.current();
  s.type("c");
  EXPECT_EQ(s.app().scene().path_number, 2);
  EXPECT_EQ(s.app().session.ui.current_path, 2);
  EXPECT_EQ(s.app().session.ui.tangent_state, 0);
  EXPECT_EQ(s.app().session.entry.text[0], 'X');
  s.type("S 2\ny2 F\ny");
  EXPECT_EQ(s.app().session.ui.tangent_state, 2);
  EXPECT_TRUE(same_path(s.path(1), first));
  EXPECT_EQ(testing::check_built_shape(s.app(), s.path(2), 2, true), "");
  // T discards the built paths.
  s.type("T");
  EXPECT_EQ(s.path(1).sample_count, 0);
  EXPECT_EQ(s.path(2).sample_count, 0);
  EXPECT_EQ(s.path(2).steps[0].first_slot, 0);
  EXPECT_TRUE(same_path(s.path(0), free_space));
}

TEST(PathBuilding, TakeBackInEveryState) {
  // State 0 of the first step, nothing entered: ignored.
  {
    Scene s;
    s.type("T");
    const InteractionState ui = s.app().session.ui;
    const testing::Typed t = s.type("i");
    EXPECT_EQ(t.redraws, 1);
    EXPECT_TRUE(same_ui(s.app().session.ui, ui));
    EXPECT_EQ(s.app().session.entry.text[0], 'X');  // 'i' is never typed into the line
  }
  // State 1: back to entering the pair, the step cleared.
  {
    Scene s;
    s.type("TS 1\n i");
    EXPECT_EQ(s.app().session.ui.tangent_state, 0);
    EXPECT_EQ(s.app().session.entry.cursor, 0);
    EXPECT_EQ(s.app().session.entry.text[0], 'X');
    EXPECT_EQ(s.current().sample_count, 0);
    // And once more: the pair entered for step 0 is offered again.
    s.type("i");
    EXPECT_EQ(s.app().session.ui.tangent_state, 1);
    EXPECT_EQ(s.app().session.ui.pair_first, START_CIRCLES_SLOT);
    EXPECT_EQ(s.app().session.ui.pair_second, 1);
    EXPECT_EQ(s.app().session.ui.candidate_index, 0);
  }
  // State 2: candidate choice again with candidate 0; accepting again rebuilds from the sums before.
  {
    Scene s;
    s.type("TS 1\ny1 F\n  y");
    const PathSlot accepted = s.current();
    s.type("i");
    EXPECT_EQ(s.app().session.ui.tangent_state, 1);
    EXPECT_EQ(s.app().session.ui.candidate_index, 0);
    const ChainStep& step0 = s.current().steps[0];
    EXPECT_EQ(s.current().sample_count, step0.arc_samples + step0.tangent_samples);
    EXPECT_EQ(s.current().length, step0.arc_length + step0.tangent_length);
    EXPECT_EQ(testing::check_state(s.app(), true), "");
    s.type("  y");
    EXPECT_TRUE(same_path(s.current(), accepted));
  }
  // State 0 of step 1: step 0 offered again with candidate 1, the path back to before step 0.
  {
    Scene s;
    s.type("TS 1\ny");
    s.type("\b");  // next step, empty line
    ASSERT_EQ(s.app().session.ui.chain_step, 1);
    s.type("i");
    EXPECT_EQ(s.app().session.ui.tangent_state, 1);
    EXPECT_EQ(s.app().session.ui.chain_step, 0);
    EXPECT_EQ(s.app().session.ui.candidate_index, 1);
    EXPECT_EQ(s.current().sample_count, 0);
    EXPECT_EQ(s.current().length, 0.0);
    EXPECT_EQ(s.current().chain_length, 0);
    EXPECT_EQ(s.current().steps[0].arc_samples, 0);
  }
  // State 0 of step 2: step 1 offered again; the path keeps step 0 only.
  {
    Scene s;
    s.type("TS 3\ny3 2\ny");
    ASSERT_EQ(s.app().session.ui.tangent_state, 2);
    s.type("\b");
    s.type("i");
    EXPECT_EQ(s.app().session.ui.chain_step, 1);
    EXPECT_EQ(s.app().session.ui.pair_first, 3);
    EXPECT_EQ(s.app().session.ui.pair_second, 2);
    const ChainStep& step0 = s.current().steps[0];
    EXPECT_EQ(s.current().sample_count, step0.arc_samples + step0.tangent_samples);
    EXPECT_EQ(testing::check_state(s.app(), true), "");
  }
  // A new path after 'c' has nothing to take back.
  {
    Scene s;
    s.type("TS F\nc");
    const InteractionState ui = s.app().session.ui;
    s.type("i");
    EXPECT_TRUE(same_ui(s.app().session.ui, ui));
  }
}

// What a path holds: its count, its length to the bit and its samples 0..count (a path without
// samples has none; what its first entry holds is not part of it).
struct Held {
  int count = 0;
  double length = 0.0;
  std::vector<PathSample> samples;
};

Held held(const PathSlot& path) {
  Held h{path.sample_count, path.length, {}};
  if (path.sample_count > 0)
    h.samples.assign(path.samples.begin(), path.samples.begin() + path.sample_count + 1);
  return h;
}

::testing::AssertionResult same_held(const Held& a, const Held& b) {
  if (a.count != b.count) return ::testing::AssertionFailure() << "count " << a.count << " vs " << b.count;
  if (std::memcmp(&a.length, &b.length, sizeof a.length) != 0)
    return ::testing::AssertionFailure() << "length " << a.length << " vs " << b.length;
  for (std::size_t i = 0; i < a.samples.size(); ++i) {
    const PathSample& x = a.samples[i];
    const PathSample& y = b.samples[i];
    if (std::memcmp(&x, &y, sizeof x) != 0) return ::testing::AssertionFailure() << "sample " << i;
  }
  return ::testing::AssertionSuccess();
}

// 'i' after 'y' gives back the path exactly as it was before the step was accepted, from state 2 (the
// candidates again), from state 1 (the pair again) and from state 0 of the next step (the step before):
// the length summed in the order appending summed it, the sample where the step joined as the tangent
// before it wrote it.
TEST(PathBuilding, TakingAStepBackRestoresThePathToTheBit) {
  struct Chain {
    const char* name;
    std::string obstacles;  // keys before T
    std::vector<std::string> pairs;
  };
  const std::vector<Chain> chains = {
      {"S 1 F", "", {"S 1\n", "1 F\n"}},
      {"S 3 2 F", "", {"S 3\n", "3 2\n", "2 F\n"}},
      {"self tangent", "", {"S 2\n", "2 2\n", "2 F\n"}},
      {"along the frame", "", {"S 8\n", "8 F\n"}},
      {"seven obstacles", testing::seven_obstacles(), {"S 1\n", "1 3\n", "3 6\n", "6 2\n", "2 F\n"}},
  };
  int checked = 0;
  for (const Chain& chain : chains) {
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(std::string(chain.name) + ", candidate " + std::to_string(j));
      Scene s;
      s.type(chain.obstacles + "T");
      std::vector<Held> before;  // the path before each step was accepted
      for (const std::string& pair : chain.pairs) {
        s.type(pair);
        const int count = candidates(s.app());
        if (s.app().session.ui.tangent_state != 1 || count == 0) break;
        const std::string choose(static_cast<std::size_t>(j % count), ' ');
        s.type(choose);
        const Held chosen = held(s.current());
        s.type("y");
        if (s.app().session.ui.tangent_state != 2) break;
        s.type("i");  // state 2 -> 1
        EXPECT_TRUE(same_held(held(s.current()), chosen)) << pair << " from state 2";
        s.type("i");  // state 1 -> 0
        EXPECT_TRUE(same_held(held(s.current()), chosen)) << pair << " from state 1";
        s.type(pair + choose + "y");
        ASSERT_EQ(s.app().session.ui.tangent_state, 2);
        before.push_back(chosen);
        ++checked;
      }
      // A pair without a candidate (or one too long to take) ends the chain: back to entering it.
      if (s.app().session.ui.tangent_state == 1) s.type("i");
      // Every step back again from the last, each 'i' in state 0 to the step before's candidates.
      for (std::size_t k = before.size(); k-- > 1;) {
        const InteractionState& ui = s.app().session.ui;
        if (ui.tangent_state == 2 && s.current().steps[ui.chain_step].second_slot != FINAL_CIRCLES_SLOT)
          s.type("\b");  // the next step's empty line
        if (ui.tangent_state == 0) {
          s.type("i");  // this step's candidates again
          EXPECT_TRUE(same_held(held(s.current()), before[k])) << "step " << k << " from state 0";
        } else {
          s.type("i");
        }
        EXPECT_TRUE(same_held(held(s.current()), before[k])) << "step " << k;
        s.type("i");  // entering this step's pair
        EXPECT_TRUE(same_held(held(s.current()), before[k])) << "step " << k;
        s.type("i");  // the step before's candidates
        EXPECT_TRUE(same_held(held(s.current()), before[k - 1])) << "step " << k - 1;
        ASSERT_EQ(ui.chain_step, static_cast<int>(k) - 1);
        s.type("y");  // the highlighted candidate (the next one) accepted: state 2 of step k - 1
        if (ui.tangent_state != 2) break;
      }
    }
  }
  EXPECT_GE(checked, 20);
}

// The piece builders on their own, on the default scene's contours.
class PieceBuilders : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_.type("TS 1\n");  // builds slot 14
  }
  AppState& app() { return scene_.app(); }
  const PathSlot& path() { return scene_.app().scene().paths[1]; }
  Scene scene_;
};

TEST_F(PieceBuilders, ShortTangentAppendsTheSingleSampleA) {
  AppState& a = app();
  // Slot 9 holds nothing in a scene; here it is a two-point contour 0.015 m long.
  ContourTable& c = a.scene().world.slots[9].contour;
  c.count = 2;
  c.points[0] = Vec2{1.0, 2.0};
  c.points[1] = Vec2{1.015, 2.0};
  double length = -1;
  const int count = append_tangent_segment(a.scene().paths[1], 5, c, 0, c, 1, length);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(length, 1.015 - 1.0);
  EXPECT_EQ(path().samples[5].x, 1.0);
  EXPECT_EQ(path().samples[5].y, 2.0);
  EXPECT_EQ(path().samples[5].heading, 0.0);
  EXPECT_EQ(path().samples[6].x, 0.0);  // nothing beyond A
  // Identical points: no direction at all; the sample keeps the heading already there.
  a.scene().paths[1].samples[5].heading = 0.75;
  append_tangent_segment(a.scene().paths[1], 5, c, 1, c, 1, length);
  EXPECT_EQ(length, 0.0);
  EXPECT_EQ(path().samples[5].x, 1.015);
  EXPECT_EQ(path().samples[5].heading, 0.75);
}

TEST_F(PieceBuilders, TangentIsCutIntoEqualSteps) {
  AppState& a = app();
  double length = 0;
  const int n = append_tangent_segment(a.scene().paths[1], 0, a.scene().world.slots[1].contour, 0,
                                       a.scene().world.slots[2].contour, 0, length);
  const Vec2 A = a.scene().world.slots[1].contour.points[0];
  const Vec2 B = a.scene().world.slots[2].contour.points[0];
  const double d = std::sqrt((B.x - A.x) * (B.x - A.x) + (B.y - A.y) * (B.y - A.y));
  EXPECT_EQ(length, d);
  EXPECT_EQ(n, static_cast<int>((d + 0.0001) / 0.02));
  EXPECT_NEAR(path().samples[n].x, B.x, 1e-12);
  EXPECT_NEAR(path().samples[n].y, B.y, 1e-12);
  for (int j = 0; j <= n; ++j) EXPECT_EQ(path().samples[j].heading, path().samples[0].heading);
}

TEST_F(PieceBuilders, TouchingIndicesAreReducedModuloTheCount) {
  AppState& a = app();
  const int n = a.scene().world.slots[2].contour.count;
  struct Case {
    int from, to, direction;
  };
  for (const Case& c : std::vector<Case>{{10, 30, 1}, {n - 5, 5, 1}, {30, 10, -1}, {5, n - 5, -1}}) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    double l_reduced = 0;
    double l_raw = 0;
    const int reduced = append_contour_arc(a.scene().paths[1], 0, a.scene().world.slots[2].contour, c.from,
                                           c.to, c.direction, l_reduced);
    const PathSlot first = path();
    const int raw = append_contour_arc(a.scene().paths[1], 0, a.scene().world.slots[2].contour, c.from + n,
                                       c.to + n, c.direction, l_raw);
    EXPECT_EQ(reduced, raw);
    EXPECT_GE(reduced, 0);
    EXPECT_LT(reduced, n);
    EXPECT_EQ(l_reduced, l_raw);
    double chords = 0.0;
    for (int j = 0; j < reduced; ++j)
      chords += std::hypot(path().samples[j + 1].x - path().samples[j].x,
                           path().samples[j + 1].y - path().samples[j].y);
    EXPECT_NEAR(l_reduced, chords, 1e-12);
    EXPECT_TRUE(same_path(path(), first));
    const Vec2 end = a.scene().world.slots[2].contour.points[c.to];
    EXPECT_EQ(path().samples[reduced].x, end.x);
    EXPECT_EQ(path().samples[reduced].y, end.y);
  }
  // Backward arcs travel against the stored direction.
  double length = 0;
  append_contour_arc(a.scene().paths[1], 0, a.scene().world.slots[2].contour, 30, 10, -1, length);
  EXPECT_EQ(path().samples[3].heading, a.scene().world.slots[2].contour.angles[27] - PI);
}

TEST_F(PieceBuilders, ForwardArcAlongTheFrameWrapsAtItsCount) {
  AppState& a = app();
  const ContourTable& frame = a.scene().world.slots[FRAME_SLOT].contour;
  const int n = frame.count;
  double length = 0;
  const int count = append_contour_arc(a.scene().paths[1], 0, frame, n - 5, 5, 1, length);
  EXPECT_EQ(count, 10);
  for (int j = 0; j <= count; ++j) {
    const Vec2 want = frame.points[(n - 5 + j) % n];
    EXPECT_EQ(path().samples[j].x, want.x) << j;
    EXPECT_EQ(path().samples[j].y, want.y) << j;
  }
  // A touching index at or above the count names the same frame point.
  const int again = append_contour_arc(a.scene().paths[1], 0, frame, 2 * n - 5, n + 5, 1, length);
  EXPECT_EQ(again, 10);
  EXPECT_EQ(path().samples[10].x, frame.points[5].x);
}

// A whole lap along each shape's contour and the frame's: its length is the sum of its chords, whatever
// the spacing of the samples (the ellipse's run 0.007 to 0.040 m apart, the staircase's arcs by angle).
TEST_F(PieceBuilders, ContourArcLengthIsTheSumOfItsChords) {
  AppState& a = app();
  struct Case {
    const char* name;
    int shape;   // 0: the frame
    double lap;  // m, 0 where only the chords are compared
  };
  const Case cases[] = {{"ellipse", SHAPE_ELLIPSE, 9.242},
                        {"rectangle", SHAPE_RECTANGLE, 0},
                        {"notched rectangle", SHAPE_NOTCHED_RECTANGLE, 0},
                        {"inverted T", SHAPE_INVERTED_T, 0},
                        {"U", SHAPE_U, 0},
                        {"staircase", SHAPE_STAIRCASE, 13.576},
                        {"frame", 0, 4 * (FRAME_INNER_SIZE - 2 * LIMIT_OFFSET)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.shape > 0)
      place_obstacle(a.scene().world, a.scene().tangents, a.assets.shapes, 1, c.shape, {0.5, -0.3}, 0.7);
    const ContourTable& contour = a.scene().world.slots[c.shape > 0 ? 1 : FRAME_SLOT].contour;
    for (const int direction : {1, -1}) {
      double length = 0;
      // From index 5 round to index 5 less one sample, then the last chord back to the start.
      const int n =
          append_contour_arc(a.scene().paths[1], 0, contour, 5, direction > 0 ? 4 : 6, direction, length);
      ASSERT_EQ(n, contour.count - 1);
      double chords = 0.0;
      for (int j = 0; j < n; ++j)
        chords += std::hypot(path().samples[j + 1].x - path().samples[j].x,
                             path().samples[j + 1].y - path().samples[j].y);
      EXPECT_NEAR(length, chords, 1e-9);
      const Vec2 first = contour.points[5];
      const double lap = length + std::hypot(path().samples[n].x - first.x, path().samples[n].y - first.y);
      if (c.lap > 0) {
        EXPECT_NEAR(lap, c.lap, 0.001);
      }
      RecordProperty(c.name, std::to_string(lap));
    }
  }
}

TEST_F(PieceBuilders, StartAndFinalArcs) {
  AppState& a = app();
  const ContourTable& start = a.scene().world.slots[START_CIRCLES_SLOT].contour;
  const int h = start.count / 2;
  double length = 0;
  EXPECT_EQ(append_start_arc(a.scene().paths[1], start, 40, length), 40);
  EXPECT_EQ(length, 40 * SAMPLE_STEP);
  EXPECT_EQ(path().samples[40].x, start.points[40].x);
  // On the second circle the arc runs backward from index 2H, headings as stored.
  EXPECT_EQ(append_start_arc(a.scene().paths[1], start, 2 * h - 7, length), 7);
  EXPECT_EQ(path().samples[0].x, start.points[2 * h].x);
  EXPECT_EQ(path().samples[7].x, start.points[2 * h - 7].x);
  EXPECT_EQ(path().samples[3].heading, start.angles[2 * h - 3]);

  scene_.type("y1 F\n");  // builds slot 15
  ASSERT_EQ(a.session.ui.pair_second, FINAL_CIRCLES_SLOT);
  const ContourTable& final_circles = a.scene().world.slots[FINAL_CIRCLES_SLOT].contour;
  const int hf = final_circles.count / 2;
  EXPECT_EQ(append_final_arc(a.scene().paths[1], 100, final_circles, hf - 12, length), 12);
  EXPECT_EQ(path().samples[112].x, final_circles.points[hf].x);
  EXPECT_EQ(path().samples[112].heading, final_circles.angles[0]);
  EXPECT_EQ(path().samples[105].heading, final_circles.angles[hf - 7]);
  EXPECT_EQ(append_final_arc(a.scene().paths[1], 100, final_circles, hf + 9, length), 9);
  EXPECT_EQ(path().samples[109].x, final_circles.points[hf].x);
  EXPECT_EQ(path().samples[101].x, final_circles.points[hf + 8].x);
}

}  // namespace
}  // namespace agv

namespace agv {
namespace {

// Obstacles turned clockwise many times keep contour angles below -pi (nothing normalises them). An arc
// must still run the way the next tangent leaves, so the heading does not flip by pi where arc and
// tangent meet: the arc's last sample before the tangent heads as the tangent does, modulo a turn.
TEST(PathBuilding, ArcsFollowTheTangentOnObstaclesTurnedManyTimes) {
  struct Case {
    int shape;
    int clockwise_turns;  // presses of 'r'
  };
  const Case cases[] = {{2, 26}, {2, 35}, {4, 30}, {1, 45}, {2, -20}};
  int junctions = 0;
  for (const Case& c : cases) {
    std::string place = "\r\rO" + std::to_string(c.shape);
    place +=
        std::string(static_cast<std::size_t>(std::abs(c.clockwise_turns)), c.clockwise_turns > 0 ? 'r' : 'R');
    place += "\rnT";
    Scene probe;
    probe.type(place + "S 1\ry1 F\r");
    const int count = probe.app().scene().tangents.at(1, FINAL_CIRCLES_SLOT).count;
    for (int j = 0; j < count; ++j) {
      SCOPED_TRACE("shape " + std::to_string(c.shape) + ", turns " + std::to_string(c.clockwise_turns) +
                   ", candidate " + std::to_string(j));
      Scene scene;
      scene.type(place + "S 1\ry1 F\r" + std::string(static_cast<std::size_t>(j), ' ') + "y");
      const PathSlot& path = scene.current();
      const ChainStep& step = path.steps[1];
      if (step.arc_samples < 1 || step.tangent_samples < 1) continue;
      const int before_tangent = path.steps[0].arc_samples + path.steps[0].tangent_samples + step.arc_samples;
      const double arc_heading = path.samples[before_tangent - 1].heading;
      const double tangent_heading = path.samples[before_tangent + 1].heading;
      EXPECT_LT(std::fabs(std::remainder(arc_heading - tangent_heading, TWO_PI)), 0.2);
      ++junctions;
    }
  }
  EXPECT_GT(junctions, 5);
}

}  // namespace
}  // namespace agv
