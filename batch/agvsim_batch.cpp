// agvsim-batch: evaluates many variants of a scene (or many scene files) as the window's F2 would, on
// every core, and writes one CSV row per variant, a JSON summary and a picture; shards of a run merge
// into exactly the whole run's files.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/scene/scene_file.h"
#include "app/scene/scene_text.h"
#include "app/scene/scene_vehicle.h"
#include "base/parallel_jobs.h"
#include "base/version.h"
#include "batch/evaluate.h"
#include "batch/rows_csv.h"
#include "batch/summary.h"
#include "batch/variants.h"
#include "io/input_files.h"
#include "io/output_files.h"

namespace {

using namespace agv;
using namespace agv::batch;

// 2: refused before any work, nothing written; 1: a write failed, no file replaced; 3: written, but some
// variant could not be evaluated (its scene refused or unreadable), as its row says.
constexpr int EXIT_USAGE = 2;
// Returned only when the final commit of the outputs fails. Everything refused earlier goes
// through fail, which returns EXIT_USAGE.
constexpr int EXIT_WRITE = 1;
constexpr int EXIT_VARIANT_FAILED = 3;
// The bound also keeps later arithmetic in range: a shard product is at most 10,000,000 x
// 10,000,000 = 1e14, which fits a 64-bit long, and the variant count fits the int that
// run_parallel takes.
constexpr long MAX_VARIANTS = 10'000'000;
// 2 GiB for each shard file. The shift is done in std::size_t because 2 << 30 is one more than a
// 32-bit int can hold.
constexpr std::size_t MAX_CSV_BYTES = std::size_t{2} << 30;

// Messages go to stderr, so with --csv - standard output carries nothing but rows. The exit code
// is returned so that a caller can write return fail(...).
int fail(const std::string& message) {
  std::cerr << "agvsim-batch: " << message << "\n";
  return EXIT_USAGE;
}

// "0.2,5" -> {0.2, 5}: both finite and not negative.
bool parse_jitter(const std::string& text, Jitter& out) {
  // Splits at the first comma and requires std::stod to consume each part whole. "0.2m,5" fails
  // because used is 3 and the comma is at 4; "1,2,3" fails because "2,3" is read only up to its
  // comma. On false, out may already hold the metres.
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  try {
    std::size_t used = 0;
    out.metres = std::stod(text.substr(0, comma), &used);
    if (used != comma) return false;
    const std::string degrees = text.substr(comma + 1);
    out.degrees = std::stod(degrees, &used);
    if (used != degrees.size()) return false;
  } catch (const std::exception&) {
    // std::stod throws on text with no number and on one out of range; both count as a malformed
    // option.
    return false;
  }
  // std::stod also accepts "nan" and "inf", so finiteness has to be tested apart from the parse.
  return std::isfinite(out.metres) && std::isfinite(out.degrees) && out.metres >= 0 && out.degrees >= 0;
}

// "2/3" -> shard 2 of 3.
bool parse_shard(const std::string& text, long& k, long& n) {
  // Same whole-part rule as parse_jitter: std::stol must use all the text on either side of the
  // slash, so "2/3x" is refused. k and n may be changed even when the result is false.
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  try {
    std::size_t used = 0;
    k = std::stol(text.substr(0, slash), &used);
    if (used != slash) return false;
    const std::string whole = text.substr(slash + 1);
    n = std::stol(whole, &used);
    if (used != whole.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  return n >= 1 && k >= 1 && k <= n;
}

// A bar with count, rate and time left on a terminal, redrawn at most ten times a second by whichever
// thread finishes a variant; nothing at all when stderr is not a terminal.
class Progress {
 public:
  // Requiring total > 0 also protects the division by total_ in done_one.
  explicit Progress(long total) : total_(total), shown_(isatty(STDERR_FILENO) == 1 && total > 0) {}
  void done_one() {
    // The atomic increment gives each finishing thread its own count, so the counting needs no
    // lock; the mutex guards only last_ and the drawing.
    const long done = ++done_;
    if (!shown_) return;
    // A thread that finds another one drawing skips the bar instead of waiting, so progress output
    // does not hold up evaluation.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const auto now = Clock::now();
    // The last variant is exempt from the 100 ms limit, so that the limit does not suppress the
    // full bar.
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    constexpr int WIDTH = 30;
    // Multiplies before dividing, since done / total_ in integers would be 0 until the end. With 5
    // of 20 done, 30 * 5 / 20 gives 7 filled cells.
    const int filled = static_cast<int>(WIDTH * done / total_);
    // The carriage return moves back to the start of the line, so each bar overwrites the one
    // before; a line feed follows only at the full count.
    std::fprintf(stderr, "\r[%s%s] %ld/%ld  %.1f variants/s  %.0f s left ", std::string(filled, '#').c_str(),
                 std::string(WIDTH - filled, '.').c_str(), done, total_, rate,
                 rate > 0 ? static_cast<double>(total_ - done) / rate : 0.0);
    if (done == total_) std::fputs("\n", stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  const long total_;
  const bool shown_;
  std::atomic<long> done_{0};
  std::mutex mutex_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

// The scene written for a variant with --write-scenes.
std::string scene_name(const std::string& dir, long variant) {
  char name[64];
  // Zero padding makes names sort in variant order up to 999999: variant 42 becomes
  // variant-000042.agvsim.json. Larger numbers just get wider and still fit the buffer.
  std::snprintf(name, sizeof name, "variant-%06ld.agvsim.json", variant);
  return (std::filesystem::path(dir) / name).string();
}

// The scene's bytes with the --vehicle profile in place of its own (none: as they are). Bytes that are
// no document stay as they are, for the loader to refuse.
std::string with_vehicle(const std::string& text, const VehicleProfile* vehicle) {
  // A null vehicle returns the text byte for byte, without reformatting it through a parse and a
  // dump.
  if (vehicle == nullptr) return text;
  nlohmann::json j;
  Refusal refusal;
  // Tested before the ordered parse below, which throws on malformed text. A document that is not
  // an object is also left alone, because it cannot take a "vehicle" member.
  if (!parse_scene_text(text, j, refusal) || !j.is_object()) return text;
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text);  // in the file's member order
  doc["vehicle"] = vehicle_json(*vehicle);
  return dump_scene(doc);
}

}  // namespace

// Runs in fixed phases: parse and cross-check the options, plan and check every output, fill rows
// by merging or by evaluating, then build all outputs in memory and commit them together. The
// refusals in the earlier phases return before anything is written.
int main(int argc, char** argv) {
  CLI::App cli{
      "Evaluates variants of a scene (every obstacle, and with --jitter-poses P0 and Pf, moved and turned at "
      "random) or a list of scene files: each loaded, F2 run, its route measured; one CSV row per variant."};
  std::vector<std::string> inputs;
  long variants = 0;
  std::uint64_t seed = 1;
  std::string jitter_obstacles_text = "0,0";
  std::string jitter_poses_text;
  int jobs = 0;
  std::string shard_text;
  long only = 0;
  std::string csv_path, json_path, svg_path, scenes_dir;
  bool merge = false;
  std::string vehicle_path;
  cli.add_option("SCENE", inputs,
                 "the base scene (with --variants), or scene files evaluated as they are; with --merge, the "
                 "shards' CSV files")
      ->required();
  CLI::Option* vehicle_opt =
      cli.add_option("--vehicle", vehicle_path,
                     "plan every variant for the vehicle profile in this JSON file (over the scene's)");
  CLI::Option* variants_opt = cli.add_option(
      "--variants", variants, "the number of variants of the scene (with --merge: the whole run's)");
  CLI::Option* seed_opt = cli.add_option("--seed", seed, "the run's seed (default 1); variant v has its own");
  CLI::Option* jo_opt =
      cli.add_option("--jitter-obstacles", jitter_obstacles_text,
                     "METRES,DEGREES: how far each obstacle moves and turns at most (default 0,0)");
  CLI::Option* jp_opt = cli.add_option("--jitter-poses", jitter_poses_text,
                                       "METRES,DEGREES: the same for P0 and Pf (default none)");
  CLI::Option* jobs_opt = cli.add_option("--jobs", jobs, "variants evaluated at once (default every core)");
  CLI::Option* shard_opt = cli.add_option("--shard", shard_text, "K/N: evaluate the K-th of N equal shares");
  CLI::Option* only_opt = cli.add_option("--only", only, "evaluate variant K alone (rebuilds its row)");
  CLI::Option* csv_opt =
      cli.add_option("--csv", csv_path, "write the rows to FILE, or - for standard output");
  CLI::Option* json_opt = cli.add_option("--json", json_path, "write the summary as JSON");
  CLI::Option* svg_opt = cli.add_option("--svg", svg_path, "write the summary picture as an 800 x 800 SVG");
  CLI::Option* scenes_opt =
      cli.add_option("--write-scenes", scenes_dir,
                     "write each variant's scene, its route stored, into this existing directory");
  cli.add_flag("--merge", merge, "merge shard CSV files (given as SCENE) into the whole run's outputs");
  cli.set_version_flag("--version", std::string("agvsim-batch ") + version_text(),
                       "print the version (and the git commit it was built from) and exit");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    // Returns the program's own usage code instead of the one CLI11 would choose for the error.
    return fail(std::string(e.what()) + " (see --help)");
  }

  // The command line as a whole, before anything is read or written.
  if (csv_opt->count() == 0) return fail("--csv FILE is required");
  // Decided by whether the option was given, not by its value, so --variants 0 reaches the range
  // check and is refused instead of being taken for a list of scene files.
  const bool jittered = variants_opt->count() > 0;
  Jitter jitter_obstacles, jitter_poses;
  if (merge) {
    // Any of these given at all is refused, even with its default value, because merging evaluates
    // nothing and would silently ignore it.
    for (const CLI::Option* o :
         {seed_opt, jo_opt, jp_opt, jobs_opt, shard_opt, only_opt, scenes_opt, vehicle_opt})
      if (o->count() > 0)
        return fail("--merge takes shard CSV files, --variants and outputs only, not " + o->get_name());
    if (jittered && (variants < 1 || variants > MAX_VARIANTS))
      return fail("--variants must be 1 to " + std::to_string(MAX_VARIANTS));
  } else if (jittered) {
    if (inputs.size() != 1)
      return fail("--variants varies one scene; " + std::to_string(inputs.size()) + " given");
    if (variants < 1 || variants > MAX_VARIANTS)
      return fail("--variants must be 1 to " + std::to_string(MAX_VARIANTS));
    if (!parse_jitter(jitter_obstacles_text, jitter_obstacles))
      return fail("--jitter-obstacles needs METRES,DEGREES, both finite and not negative");
    if (jp_opt->count() > 0 && !parse_jitter(jitter_poses_text, jitter_poses))
      return fail("--jitter-poses needs METRES,DEGREES, both finite and not negative");
  } else {
    // Scene files are evaluated as they are, so a seed or jitter without --variants would have no
    // effect; it is refused so the user does not believe it applied.
    for (const CLI::Option* o : {seed_opt, jo_opt, jp_opt})
      if (o->count() > 0) return fail(o->get_name() + " varies a scene: it needs --variants");
  }
  if (jobs_opt->count() > 0 && jobs < 1) return fail("--jobs must be at least 1");
  VehicleProfile vehicle_profile;
  // Stays null unless --vehicle was given, which with_vehicle takes as "keep the scene's own". It
  // points at the local above, which outlives the worker threads.
  const VehicleProfile* vehicle = nullptr;
  if (vehicle_opt->count() > 0) {
    Refusal refusal;
    if (!read_vehicle_file(vehicle_path, vehicle_profile, refusal))
      return fail("--vehicle: " + refusal.message);
    vehicle = &vehicle_profile;
  }
  // Without --variants each input file is one variant, numbered from 1 in command-line order. A
  // merge gets 0 because its rows come from the shard files.
  const long total = merge ? 0 : jittered ? variants : static_cast<long>(inputs.size());
  long first = 1, last = total;
  if (shard_opt->count() > 0) {
    long k = 0, n = 0;
    if (!parse_shard(shard_text, k, n)) return fail("--shard needs K/N with 1 <= K <= N");
    if (n > total) return fail("--shard " + shard_text + ": more shards than variants");
    // Consecutive shards meet without gap or overlap, since one's last is the next one's first
    // minus 1. For 10 variants in 3 shards the shares are 1-3, 4-6 and 7-10. As n is at most
    // total, no share is empty.
    first = (k - 1) * total / n + 1;
    last = k * total / n;
  }
  if (only_opt->count() > 0) {
    // Tested against the range left by --shard, so with both options the variant must lie in that
    // shard's share.
    if (only < first || only > last)
      return fail("--only " + std::to_string(only) + " is not among the variants");
    first = last = only;
  }
  if (scenes_opt->count() > 0) {
    // The error_code overload turns a file system error into "not a directory" instead of an
    // exception.
    std::error_code ec;
    if (scenes_dir.empty() || !std::filesystem::is_directory(scenes_dir, ec))
      return fail("--write-scenes '" + scenes_dir + "' is not an existing directory");
  }

  // Every target planned and checked together before any work: a refused one costs nothing and writes
  // nothing. The scenes are planned again once known, for the variants that have one.
  const auto plan = [&](OutputFiles& outputs, const std::vector<long>& scene_variants) {
    // The order of these adds is a contract: the bytes are handed over at the end by position, so
    // CSV, JSON, SVG and scenes must keep this sequence there too.
    outputs.add(csv_path, "--csv");
    if (json_opt->count() > 0) outputs.add(json_path, "--json");
    if (svg_opt->count() > 0) outputs.add(svg_path, "--svg");
    for (long v : scene_variants) outputs.add(scene_name(scenes_dir, v), "--write-scenes");
  };
  std::vector<long> scene_variants;
  if (scenes_opt->count() > 0)
    for (long v = first; v <= last; ++v) scene_variants.push_back(v);
  {
    // Used for the check alone and then dropped. It covers a scene for every variant in range,
    // since which ones will have none is not known yet.
    OutputFiles planned;
    plan(planned, scene_variants);
    Refusal refusal;
    if (!planned.check(refusal)) return fail(refusal.message);
  }

  std::vector<VariantRow> rows;
  std::vector<std::string> scenes;
  if (merge) {
    // The shards' rows by variant: none twice, none missing, so the result is the whole run's.
    for (const std::string& path : inputs) {
      std::string text;
      Refusal refusal;
      if (!read_file_bounded(path, MAX_CSV_BYTES, text, refusal)) return fail("--merge: " + refusal.message);
      if (!parse_csv(text, rows, refusal)) return fail("--merge: '" + path + "' " + refusal.message);
    }
    // The shard files may be given in any order; sorting by number makes the position test below
    // enough to find both repeats and gaps.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const VariantRow& a, const VariantRow& b) { return a.variant < b.variant; });
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // After sorting, row i must be variant i + 1. Numbers 1, 2, 2 fail at the third row, where 2
      // < 3 means a repeat; 1, 2, 5 fail there as well, where 5 > 3 means that 3 to 4 are missing.
      const long expected = static_cast<long>(i) + 1;
      if (rows[i].variant == expected) continue;
      if (rows[i].variant < expected)
        return fail("--merge: variant " + std::to_string(rows[i].variant) + " is given twice");
      return fail("--merge: variants " + std::to_string(expected) + " to " +
                  std::to_string(rows[i].variant - 1) + " are missing (a shard left out?)");
    }
    // Without the run's size a lost last shard would merge into a shorter run unnoticed.
    const long merged = static_cast<long>(rows.size());
    if (jittered && merged < variants)
      return fail("--merge: variants " + std::to_string(merged + 1) + " to " + std::to_string(variants) +
                  " are missing (a shard left out?)");
    if (jittered && merged > variants)
      return fail("--merge: variant " + std::to_string(variants + 1) + " is beyond --variants " +
                  std::to_string(variants));
  } else {
    // The base scene through the real loader first: a bad one is refused before any variant is made.
    nlohmann::ordered_json base;
    std::vector<std::string> files;
    if (jittered) {
      std::string text;
      Refusal unread;
      if (!read_scene_file(inputs[0], text, unread)) return fail(unread.message);
      // Applied before the base is checked and parsed, so the loader judges the scene with the
      // replaced vehicle and make_variant starts from it.
      text = with_vehicle(text, vehicle);
      Evaluator check;
      const VariantRow row = check.evaluate(text, nullptr);
      // Only a refusal stops the run. A base scene without a route is accepted, as its variants
      // are evaluated separately.
      if (row.status == STATUS_REFUSED) return fail("scene '" + inputs[0] + "' refused: " + row.reason);
      base = nlohmann::ordered_json::parse(text);
    }
    const long count = last - first + 1;
    // Sized before the threads start, so each job writes its own element by index and no vector
    // grows while others use it.
    rows.resize(static_cast<std::size_t>(count));
    if (!scene_variants.empty()) scenes.resize(static_cast<std::size_t>(count));
    Progress progress(count);
    struct Worker {
      std::unique_ptr<Evaluator> evaluator;
    };
    const Jitter* poses = jp_opt->count() > 0 ? &jitter_poses : nullptr;
    run_parallel<Worker>(jobs, static_cast<int>(count), [&](int i, Worker& worker) {
      // Job indices start at 0 and variant numbers at first. In the shard 4-6, job 0 is variant 4,
      // which for a list of files is inputs[3].
      const long v = first + i;
      VariantRow& row = rows[static_cast<std::size_t>(i)];
      std::string* saved = scenes.empty() ? nullptr : &scenes[static_cast<std::size_t>(i)];
      try {
        // Made on the worker's first variant and reused for its later ones. It stands inside the
        // try so that a failed construction becomes an error row.
        if (!worker.evaluator) worker.evaluator = std::make_unique<Evaluator>();
        std::string text;
        Refusal unread;
        std::uint64_t s = 0;
        if (jittered) {
          // Derived from the variant's number and not from its job index, so --shard and --only
          // rebuild the same scene as the whole run.
          s = variant_seed(seed, v);
          text = dump_scene(make_variant(base, s, jitter_obstacles, poses));
        } else if (!read_scene_file(inputs[static_cast<std::size_t>(v - 1)], text, unread)) {
          row.status = STATUS_ERROR;
          row.reason = unread.message;
        } else {
          text = with_vehicle(text, vehicle);
        }
        // An empty status means the text is ready; an unreadable file has already set its error.
        // evaluate replaces the whole row, which is why the seed and the number are filled in
        // afterwards.
        if (row.status.empty()) row = worker.evaluator->evaluate(text, saved);
        // A refused variant's scene is the document the loader refused, to see why.
        if (saved && saved->empty()) *saved = std::move(text);
        if (jittered) row.seed = std::to_string(s);
      } catch (const std::exception& e) {
        // Drops whatever was filled in before the exception, so an error row carries no measures.
        // Catching here confines the failure to this one variant.
        row = VariantRow{};
        row.status = STATUS_ERROR;
        row.reason = e.what();
      }
      row.variant = v;
      progress.done_one();
    });
  }

  std::string csv(csv_header());
  csv += '\n';
  bool any_failed = false;
  // Rows stand in variant order whichever thread finished first, so the CSV does not depend on the
  // number of jobs. Merged rows count towards any_failed as well.
  for (const VariantRow& row : rows) {
    csv += csv_row(row);
    any_failed = any_failed || failed_to_evaluate(row.status);
  }
  // A scene file that could not be read has no scene to write.
  std::vector<long> written;
  // scenes and rows share their index. Without --write-scenes, scenes is empty and nothing is
  // collected.
  for (std::size_t i = 0; i < scenes.size(); ++i)
    if (!scenes[i].empty()) written.push_back(rows[i].variant);
  OutputFiles outputs;
  plan(outputs, written);
  // Counts through the targets in the order plan added them. With --csv and --svg alone, the CSV
  // is target 0, the picture 1 and the scenes start at 2.
  std::size_t target = 0;
  outputs.set_bytes(target++, std::move(csv));
  if (json_opt->count() > 0) outputs.set_bytes(target++, summary_json(rows));
  if (svg_opt->count() > 0) outputs.set_bytes(target++, summary_svg(rows));
  for (std::string& scene : scenes)
    if (!scene.empty()) outputs.set_bytes(target++, std::move(scene));
  Refusal refusal;
  if (!outputs.commit(refusal)) {
    std::cerr << "agvsim-batch: " << refusal.message << "\n";
    return EXIT_WRITE;
  }
  // Failed variants are reported only after a successful commit, so this code means that the
  // outputs, error rows included, were written.
  return any_failed ? EXIT_VARIANT_FAILED : 0;
}
