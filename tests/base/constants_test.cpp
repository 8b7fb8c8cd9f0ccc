#include "base/constants.h"

#include <gtest/gtest.h>

#include "base/console.h"

namespace agv {
namespace {

// Products of stored constants are computed in double, so they differ from the printed decimals.
TEST(StoredConstants, ProductsAreEvaluatedInDouble) {
  EXPECT_EQ(90 * DEG_FACTOR, 1.5707963249999999);
  EXPECT_NE(90 * DEG_FACTOR, 1.570796325);
  EXPECT_EQ(PI * 0.05, 0.15707963267948952);
  EXPECT_NE(TWO_PI, 2 * PI);  // the full turn is stored, not derived
  EXPECT_EQ(TWO_PI, 6.28318530317958);
}

TEST(CaptureConsole, CollectsTextAndAnswersTheScriptedKey) {
  CaptureConsole c('k');
  c.print("\n用意した");
  c.print("障害物");
  EXPECT_EQ(c.text(), "\n用意した障害物");
  EXPECT_EQ(c.read_key(), 'k');
}

}  // namespace
}  // namespace agv
