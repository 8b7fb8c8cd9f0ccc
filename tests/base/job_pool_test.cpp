#include "base/job_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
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

// Helpers that have gone to sleep between batches wake for the next, woken ahead of it or not, and a
// batch of more jobs than one claim word counts runs whole, in parts.
TEST(JobPool, SleepingHelpersWakeAndLargeBatchesRunWhole) {
  JobPool pool(5);
  std::array<std::atomic<int>, 40> runs{};
  for (int batch = 0; batch < 20; ++batch) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pool.run(40, [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1); });
  }
  // Woken ahead of a batch that comes at once, late, or not at all before the pool ends.
  for (const int late_us : {0, 3000, 0}) {
    pool.wake(MAX_POOL_HELPERS, std::chrono::microseconds(1000));
    std::this_thread::sleep_for(std::chrono::microseconds(late_us));
    pool.run(40, [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1); });
  }
  for (const auto& n : runs) EXPECT_EQ(n.load(), 23);
  constexpr int large = (1 << 20) + 7;
  auto each = std::make_unique<std::array<std::atomic<unsigned char>, large>>();
  pool.run(large, [&](int i) { (*each)[static_cast<std::size_t>(i)].fetch_add(1); });
  int wrong = 0;
  for (const auto& n : *each) wrong += n.load() == 1 ? 0 : 1;
  EXPECT_EQ(wrong, 0);
  pool.wake(2, std::chrono::microseconds(5000));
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

// A batch handed to at most h helpers runs each job once on the calling thread (worker 0) and helpers
// 1..h alone, and a worker number always names the same thread, so that jobs may keep scratch per worker.
TEST(JobPool, ABatchRunsOnTheHelpersItIsHandedTo) {
  JobPool pool(6);
  struct Case {
    int helpers;
    int jobs;
    int threads;  // the batch is handed to
  };
  for (const Case c :
       {Case{0, 40, 1}, Case{1, 40, 2}, Case{3, 40, 4}, Case{10, 40, 7}, Case{10, 3, 3}, Case{4, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.helpers << " helpers, " << c.jobs << " jobs");
    std::array<std::atomic<int>, 40> runs{};
    std::array<std::atomic<int>, MAX_POOL_HELPERS + 1> by_worker{};
    std::mutex mutex;
    std::array<std::thread::id, MAX_POOL_HELPERS + 1> thread_of{};
    bool same_thread = true;
    for (int batch = 0; batch < 300; ++batch) {
      const int threads = pool.run(c.jobs, c.helpers, [&](int i, int worker) {
        runs[static_cast<std::size_t>(i)].fetch_add(1);
        by_worker[static_cast<std::size_t>(worker)].fetch_add(1);
        const std::lock_guard lock(mutex);
        std::thread::id& id = thread_of[static_cast<std::size_t>(worker)];
        if (id == std::thread::id{}) id = std::this_thread::get_id();
        same_thread = same_thread && id == std::this_thread::get_id();
      });
      ASSERT_EQ(threads, c.threads);
    }
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), i < c.jobs ? 300 : 0) << i;
    for (int w = c.threads; w <= MAX_POOL_HELPERS; ++w)
      EXPECT_EQ(by_worker[static_cast<std::size_t>(w)].load(), 0) << w;
    // The calling thread runs whatever jobs the helpers leave it (under load, perhaps none).
    if (thread_of[0] != std::thread::id{}) {
      EXPECT_EQ(thread_of[0], std::this_thread::get_id());
    }
    EXPECT_TRUE(same_thread);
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
