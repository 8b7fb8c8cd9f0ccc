#include "base/job_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace agv {
namespace {

// Every job of every batch runs once, whatever the helpers and however many batches follow each other
// (a helper waking late must not run a job of a batch that has ended, nor one of the next twice).
TEST(JobPool, EveryJobOfEveryBatchRunsOnce) {
  struct Case {
    int helpers;
    int jobs;
  };
  for (const Case c : {Case{0, 3}, Case{2, 3}, Case{2, 1}, Case{2, 9}, Case{MAX_POOL_HELPERS, 2}}) {
    SCOPED_TRACE(testing::Message() << c.helpers << " helpers, " << c.jobs << " jobs");
    JobPool pool(c.helpers);
    EXPECT_EQ(pool.helpers(), c.helpers);
    std::array<std::atomic<int>, 16> runs{};
    for (int batch = 0; batch < 2000; ++batch) {
      pool.run(c.jobs, [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1); });
    }
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), i < c.jobs ? 2000 : 0) << i;
  }
}

// Two threads running batches on one pool at once: each batch's jobs run once, on the pool or, when it
// is busy with the other's, on the caller's thread.
TEST(JobPool, BatchesFromTwoThreadsEachRunWhole) {
  JobPool pool(2);
  std::array<std::array<std::atomic<int>, 3>, 2> runs{};
  const auto batches = [&](int who) {
    for (int batch = 0; batch < 2000; ++batch) {
      pool.run(3,
               [&](int i) { runs[static_cast<std::size_t>(who)][static_cast<std::size_t>(i)].fetch_add(1); });
    }
  };
  std::thread other(batches, 1);
  batches(0);
  other.join();
  for (const auto& who : runs) {
    for (const auto& n : who) EXPECT_EQ(n.load(), 2000);
  }
}

// A copied slot shares the started pool; starting again keeps it.
TEST(JobPool, ASlotStartsOnceAndItsCopiesShareThePool) {
  PoolSlot a;
  EXPECT_EQ(a.get(), nullptr);
  a.start(2);
  JobPool* const started = a.get();
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started->helpers(), 2);
  a.start(1);
  EXPECT_EQ(a.get(), started);
  const PoolSlot copy(a);
  EXPECT_EQ(copy.get(), started);
}

}  // namespace
}  // namespace agv
