/*
 * Checks how a status notice is cut to STATUS_CAPACITY bytes, how the next key clears it, and how
 * numbers are written in it. The cutting tests drive a bare StatusLine through set_status or
 * set_status_format and read it back with status_text. The clearing test puts the notice into a
 * whole scene's session and sends one key through the key handlers.
 */
#include "app/input/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/scene_fixture.h"

namespace agv {
namespace {

TEST(StatusLine, KeepsWhatFitsAndNeverSplitsACharacter) {
  const std::string fill(STATUS_CAPACITY - 1, 'a');
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"short", "Saved scene.agvsim.json", "Saved scene.agvsim.json"},
      {"empty", "", ""},
      {"exactly full", fill + "b", fill + "b"},
      {"one byte over", fill + "bc", fill + "b"},
      {"two-byte character across the end", fill + "\u00e9", fill},  // é: C3 A9
      {"three-byte character across the end", fill + "\u3000", fill},
      {"character ending at the end", fill.substr(1) + "\u00e9", fill.substr(1) + "\u00e9"},
      {"long", std::string(1000, 'z'), std::string(STATUS_CAPACITY, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusLine line;
    // Set first so that the empty case proves a new text replaces the old one.
    set_status(line, "something before");
    set_status(line, c.text);
    EXPECT_EQ(std::string(status_text(line)), c.shown);
  }
}

TEST(StatusLine, FormattedNoticesAreCutLikeOthers) {
  StatusLine line;
  set_status_format(line, "Path %d: length %.2f m", 3, 18.2249);
  EXPECT_EQ(status_text(line), "Path 3: length 18.22 m");
  const std::string fill(STATUS_CAPACITY - 1, 'a');
  set_status_format(line, "%s%s", fill.c_str(), "\u3000");
  EXPECT_EQ(std::string(status_text(line)), fill);
  set_status_format(line, "%s", std::string(3 * STATUS_CAPACITY, 'q').c_str());
  EXPECT_EQ(std::string(status_text(line)), std::string(STATUS_CAPACITY, 'q'));
}

// The notice lasts until the next key of any kind, whether or not that key does anything.
TEST(StatusLine, TheNextKeyClearsIt) {
  struct Case {
    const char* name;
    bool special;
    int key;
  };
  const Case cases[] = {
      {"a mode key", false, 'T'},
      {"a key without meaning in the mode", false, 'q'},
      {"a function key without meaning", true, 12},
      {"F3 outside mode A", true, 3},
      {"an arrow", true, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Scene scene;
    // These keys go in before the notice is set, so they cannot be what clears it.
    scene.type("\r\r");
    set_status(scene.app().session.ui.status, "Loaded scene.agvsim.json");
    if (c.special) {
      handle_special_key(scene.app(), scene.console(), c.key);
    } else {
      handle_key(scene.app(), scene.console(), static_cast<unsigned char>(c.key));
    }
    EXPECT_EQ(status_text(scene.app().session.ui.status), "");
  }
}

TEST(StatusLine, NumbersInNoticesHaveAtMostThreeDecimals) {
  // A value that rounds to zero loses its sign, so -0.0001 gives 0, and trailing zeros go: 1000.0
  // gives 1000.
  const std::pair<double, const char*> cases[] = {
      {35.71234567890123, "35.712"},
      {0.8449, "0.845"},
      {1000.0, "1000"},
      {0.005, "0.005"},
      {-2.5, "-2.5"},
      {-0.0001, "0"},
      {1e300, "1e+300"},
      {0.0004, "0"},
      {10000.0, "10000"},
      {1e-320, "0"},
      {-572957.7951308232, "-572957.795"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(notice_number(v), text) << v;
}

}  // namespace
}  // namespace agv
