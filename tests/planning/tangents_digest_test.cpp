// Whole tangent tables to the bit: every ordered pair and every circle merge of seeded random scenes,
// folded into one digest with the joined circle contours, against the digest this code gave when it was
// stored. A second digest of the scenes' contours tells a changed scene from a changed scan.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

#include "planning/tangents.h"
#include "tests/support/tangent_scenes.h"

namespace agv {
namespace {

struct Digest {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits

  void add(std::uint64_t word) {
    for (int b = 0; b < 8; ++b) {
      h ^= (word >> (8 * b)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))); }
  void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }

  // Entries up to 2n + 2, the last a scan reads or a join writes.
  void add(const ContourTable& c) {
    add(c.count);
    add(static_cast<int>(c.form));
    for (int i = 0; i <= 2 * c.count + 2 && i < MAX_CONTOUR_POINTS; ++i) {
      add(c.points[i].x);
      add(c.points[i].y);
      add(c.angles[i]);
    }
  }
  // Every entry in full, the candidates past the count too: a scan must leave them as they were.
  void add(const TangentTable& t) {
    for (const auto& row : t.pairs) {
      for (const TangentPair& p : row) {
        add(p.count);
        for (const TangentCandidate& c : p.candidates) {
          add(c.first_index);
          add(c.second_index);
        }
      }
    }
  }
};

constexpr int SCENES = 48;
const int SLOTS[] = {
    1, 2, 3, 4, 5, 6, FRAME_SLOT, START_LEFT_SLOT, START_RIGHT_SLOT, FINAL_LEFT_SLOT, FINAL_RIGHT_SLOT};

struct Digests {
  std::uint64_t scenes;
  std::uint64_t tables;
};

// Each scene's pairs in a fixed order into one table: a scan with its own bounds, then the same pair
// again with bounds prepared once per contour (the route search's way), then every merge.
Digests digest_random_scenes() {
  Digest scenes, tables;
  auto s = testing::empty_scene();
  auto prepared = std::make_unique<std::array<ContourScanBounds, WORLD_SLOTS>>();
  auto shared = std::make_unique<TangentTable>();
  for (int n = 0; n < SCENES; ++n) {
    testing::random_scene(*s, 104729u * static_cast<unsigned>(n) + 31u);
    *shared = s->tangents;  // the bridges placement wrote
    for (int k : SLOTS) {
      scenes.add(s->world.slots[k].contour);
      prepare_scan_bounds(s->world.slots[k].contour, (*prepared)[k]);
    }
    for (int k : SLOTS) {
      for (int l : SLOTS) {
        if (k == l) continue;
        common_tangents(s->world, s->tangents, k, l);
        common_tangents(s->world, *shared, k, l, (*prepared)[k], (*prepared)[l]);
      }
    }
    tables.add(s->tangents);
    tables.add(*shared);
    for (int a : {1, 2, 3, 4, 5, 6, FRAME_SLOT}) {
      start_circle_tangents(s->world, s->tangents, a);
      final_circle_tangents(s->world, s->tangents, a);
      tables.add(s->world.slots[START_CIRCLES_SLOT].contour);
      tables.add(s->world.slots[FINAL_CIRCLES_SLOT].contour);
    }
    tables.add(s->tangents);
  }
  return {scenes.h, tables.h};
}

TEST(TangentTableDigest, RandomScenesGiveTheStoredTablesToTheBit) {
  constexpr std::uint64_t STORED_SCENES = 0x9328e07ce66444a8ull;
  constexpr std::uint64_t STORED_TABLES = 0xa1dc5456de4f8522ull;
  const Digests d = digest_random_scenes();
  ASSERT_EQ(d.scenes, STORED_SCENES) << std::hex << "scenes 0x" << d.scenes
                                     << ": the random scenes changed, so the table digest no longer applies";
  EXPECT_EQ(d.tables, STORED_TABLES) << std::hex << "tables 0x" << d.tables;
}

}  // namespace
}  // namespace agv
