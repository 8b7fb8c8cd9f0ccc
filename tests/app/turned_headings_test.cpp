// A pose turned whole turns (its heading kept as typed, never wrapped) has the same common tangents as
// the pose not turned at all.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

std::string times(int n, char key) { return std::string(static_cast<std::size_t>(n), key); }

struct Turned {
  const char* name;
  std::string keys;       // to the pair whose candidates are being chosen
  std::string reference;  // the same pose, turned less (or not at all)
};

// 40 presses of R or r are one whole turn (9 degrees each).
const Turned CASES[] = {
    {"P0 turned 80 times R", "P" + times(80, 'R') + "\n\nTS 1\n", "P\n\nTS 1\n"},
    {"P0 turned 75 times R", "P" + times(75, 'R') + "\n\nTS 1\n", "P" + times(35, 'R') + "\n\nTS 1\n"},
    {"P0 turned 160 times r", "P" + times(160, 'r') + "\n\nTS 2\n", "P\n\nTS 2\n"},
    {"P0 turned 400 times R", "P" + times(400, 'R') + "\n\nTS 3\n", "P\n\nTS 3\n"},
    {"Pf turned 160 times R", "P\n" + times(160, 'R') + "\nTS 1\n y1 F\n", "P\n\nTS 1\n y1 F\n"},
    {"Pf turned 120 times r", "P\n" + times(120, 'r') + "\nTS 2\n y2 F\n", "P\n\nTS 2\n y2 F\n"},
};

TEST(TurnedHeadings, WholeTurnsKeepEveryCandidate) {
  for (const Turned& c : CASES) {
    SCOPED_TRACE(c.name);
    testing::Scene turned;
    testing::Scene reference;
    turned.type(c.keys);
    reference.type(c.reference);
    const InteractionState& u = turned.app().session.ui;
    ASSERT_EQ(u.tangent_state, CHOOSING_CANDIDATE) << status_text(u.status);
    ASSERT_EQ(reference.app().session.ui.tangent_state, CHOOSING_CANDIDATE);
    const TangentPair& a = turned.app().scene().tangents.at(u.pair_first, u.pair_second);
    const TangentPair& b = reference.app().scene().tangents.at(u.pair_first, u.pair_second);
    ASSERT_GT(b.count, 1);
    ASSERT_EQ(a.count, b.count);
    for (int m = 0; m < a.count; ++m) {
      EXPECT_EQ(a.candidates[m].first_index, b.candidates[m].first_index) << m;
      EXPECT_EQ(a.candidates[m].second_index, b.candidates[m].second_index) << m;
    }
  }
}

}  // namespace
}  // namespace agv
