#include "base/used_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace agv {
namespace {

struct Tables {
  int n = 0;
  std::array<int, 8> a{};
  double d = 0.0;
  std::array<double, 4> b{};
};

// Byte i of the value says whether the copy writes it from the source, leaves it, or (assertions on)
// overwrites it with 0xFF.
TEST(UsedCopy, CopiesAllButTheSkippedEntriesWhichKeepTheTargetsBytes) {
  Tables from;
  from.n = 7;
  from.d = 2.5;
  for (int i = 0; i < 8; ++i) from.a[i] = 100 + i;
  for (int i = 0; i < 4; ++i) from.b[i] = 0.5 * i;
  struct Case {
    const char* name;
    std::size_t a_used;   // a[a_used..] skipped, in two adjacent ranges
    std::size_t b_first;  // b[b_first..b_last) skipped
    std::size_t b_last;
    std::size_t ranges;  // after adjacent ones are joined
  };
  const Case cases[] = {
      {"nothing skipped", 8, 0, 0, 0},
      {"a tail of each", 3, 1, 4, 2},
      {"a whole array and a middle", 0, 1, 3, 2},
      {"a range past the end is cut at it", 8, 2, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnusedBytes<4> u(&from);
    u.skip(from.a, c.a_used, 5);
    u.keep_first(from.a, 5 > c.a_used ? 5 : c.a_used);
    u.skip(from.b, c.b_first, c.b_last);
    EXPECT_EQ(u.ranges().size(), c.ranges);
    Tables to;
    std::memset(static_cast<void*>(&to), 0x11, sizeof to);
    copy_used(to, from, u.ranges());
    EXPECT_EQ(to.n, from.n);
    EXPECT_EQ(to.d, from.d);
    const auto* out = reinterpret_cast<const unsigned char*>(&to);
    const auto* in = reinterpret_cast<const unsigned char*>(&from);
    for (std::size_t i = 0; i < sizeof to; ++i) {
      bool skipped = false;
      for (const ByteRange& r : u.ranges()) skipped = skipped || (i >= r.begin && i < r.end);
#ifdef NDEBUG
      const unsigned char left = 0x11;
#else
      const unsigned char left = 0xFF;
#endif
      ASSERT_EQ(out[i], skipped ? left : in[i]) << "byte " << i;
    }
    for (std::size_t i = 0; i < c.a_used; ++i) EXPECT_EQ(to.a[i], from.a[i]);
    for (std::size_t i = 0; i < c.b_first; ++i) EXPECT_EQ(to.b[i], from.b[i]);
  }
}

}  // namespace
}  // namespace agv
