// Scene variants of a batch: every obstacle (and, if asked, P0 and Pf) moved and turned by random
// amounts from a seed of the variant's own, so that any variant can be rebuilt from the run's seed and
// its number alone, whatever else the run evaluates.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace agv::batch {

// Up to `metres` away and up to `degrees` turned, either way.
struct Jitter {
  double metres = 0.0;
  double degrees = 0.0;
};

// The seed of variant v (1, 2, ...) of a run seeded with `seed`: SplitMix64's finaliser of
// seed + v * golden gamma, so neighbouring variants and seeds give unrelated streams.
std::uint64_t variant_seed(std::uint64_t seed, long variant);

// SplitMix64: the same numbers on every platform and compiler (the standard distributions are not).
class VariantRandom {
 public:
  explicit VariantRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, 1): the top 53 bits.
  double uniform();

 private:
  std::uint64_t state_;
};

// The base document (as parsed) with each obstacle, in document order, and then P0 and Pf (with
// poses given) displaced uniformly over the disc of radius jitter.metres (the distance sqrt(u)
// scaled, the direction uniform) and turned by an angle uniform in [-degrees, +degrees]. Three draws
// per pose in that order, none for a pose not jittered. The base's paths are dropped: their stored
// candidates belong to the base's geometry and would not build on a variant.
nlohmann::ordered_json make_variant(const nlohmann::ordered_json& base, std::uint64_t seed,
                                    const Jitter& obstacles, const Jitter* poses);

}  // namespace agv::batch
