/*
 * Derives a variant's seed and builds its scene from a copy of the base document. make_variant
 * feeds one generator through jitter_pose for each pose in turn, so the order of the calls decides
 * which pose gets which numbers.
 */
#include "batch/variants.h"

#include <cmath>
#include <numbers>

namespace agv::batch {

namespace {

constexpr std::uint64_t GOLDEN_GAMMA = 0x9E3779B97F4A7C15ULL;

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

void jitter_pose(nlohmann::ordered_json& pose, VariantRandom& random, const Jitter& jitter) {
  // The square root keeps the density even over the disc: u = 0.25 gives half the radius, which
  // encloses a quarter of the area.
  const double r = jitter.metres * std::sqrt(random.uniform());
  const double direction = 2.0 * std::numbers::pi * random.uniform();
  const double turn = jitter.degrees * (2.0 * random.uniform() - 1.0) * (std::numbers::pi / 180.0);
  pose["x"] = pose["x"].get<double>() + r * std::cos(direction);
  pose["y"] = pose["y"].get<double>() + r * std::sin(direction);
  pose["heading"] = pose["heading"].get<double>() + turn;
}

}  // namespace

std::uint64_t variant_seed(std::uint64_t seed, long variant) {
  return mix(seed + static_cast<std::uint64_t>(variant) * GOLDEN_GAMMA);
}

std::uint64_t VariantRandom::next() {
  state_ += GOLDEN_GAMMA;
  return mix(state_);
}

double VariantRandom::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

nlohmann::ordered_json make_variant(const nlohmann::ordered_json& base, std::uint64_t seed,
                                    const Jitter& obstacles, const Jitter* poses) {
  nlohmann::ordered_json doc = base;
  VariantRandom random(seed);
  for (auto& obstacle : doc["obstacles"]) jitter_pose(obstacle, random, obstacles);
  // Drawn after the obstacles, so asking for jittered poses leaves the obstacles of the same seed
  // where they were.
  if (poses) {
    jitter_pose(doc["start"], random, *poses);
    jitter_pose(doc["final"], random, *poses);
  }
  doc["paths"] = nlohmann::ordered_json::array();
  return doc;
}

}  // namespace agv::batch
