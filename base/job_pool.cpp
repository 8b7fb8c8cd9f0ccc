#include "base/job_pool.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>

namespace agv {
namespace {

// Sleeping and waking on a word, without a mutex: waking a dozen threads through one condition variable
// made each take the mutex in turn, milliseconds on a virtual machine whose idle processors halt.
template <typename T>
void futex_wait(std::atomic<T>& word, T expected) {
  static_assert(sizeof(T) == 4 && sizeof(std::atomic<T>) == 4);
  syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, static_cast<int>(expected), nullptr,
          nullptr, 0);
}

template <typename T>
void futex_wake(std::atomic<T>& word) {
  syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// How long a thread that has run out of jobs watches for the next batch before it sleeps, so that
// batches in quick succession (a key's passes) need no wake-up each.
constexpr auto AWAKE = std::chrono::microseconds(100);

// Watches `ready` until it holds or `until` has passed (the clock read once in a while: reading it is
// dearer than a look at the word).
template <typename Ready>
bool watch(const Ready& ready, std::chrono::steady_clock::time_point until) {
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      cpu_relax();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

constexpr std::uint64_t INDEX_MASK = (std::uint64_t{1} << 20) - 1;
constexpr std::uint32_t NUMBER_MASK = (std::uint32_t{1} << 24) - 1;

std::uint64_t claim_word(std::uint32_t number, int count, int next) {
  return (std::uint64_t{number & NUMBER_MASK} << 40) | (static_cast<std::uint64_t>(count) << 20) |
         static_cast<std::uint64_t>(next);
}

}  // namespace

JobPool::JobPool(int helpers) {
  const int wanted = std::clamp(helpers, 0, MAX_POOL_HELPERS);
  for (; started_ < wanted; ++started_) {
    try {
      const int worker = started_ + 1;
      threads_[static_cast<std::size_t>(started_)] = std::thread([this, worker] { serve(worker); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

JobPool::~JobPool() {
  stop_.store(true);
  for (int w = 1; w <= started_; ++w) post(w);
  for (int t = 0; t < started_; ++t) threads_[static_cast<std::size_t>(t)].join();
}

void JobPool::post(int worker) {
  Helper& h = helper_[static_cast<std::size_t>(worker)];
  h.posts.fetch_add(1);
  if (h.asleep.load()) futex_wake(h.posts);
}

void JobPool::claim(std::uint32_t number, int worker) {
  std::uint64_t word = claim_.load(std::memory_order_acquire);
  for (;;) {
    const auto count = static_cast<int>((word >> 20) & INDEX_MASK);
    const auto next = static_cast<int>(word & INDEX_MASK);
    if ((word >> 40) != (number & NUMBER_MASK) || next >= count) return;
    if (!claim_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      continue;
    // A claimed job keeps its batch open: job_ and invoke_ are the batch's until the job is counted done.
    invoke_(job_, next, worker);
    if (done_.fetch_add(1) + 1 == count && caller_asleep_.load()) futex_wake(done_);
    word = claim_.load(std::memory_order_acquire);
  }
}

void JobPool::wake(int helpers, std::chrono::microseconds ahead) {
  const int n = std::min(helpers, started_);
  if (n <= 0) return;
  const auto until = std::chrono::steady_clock::now() + ahead;
  awake_until_.store(until.time_since_epoch().count(), std::memory_order_relaxed);
  woken_.store(n, std::memory_order_relaxed);
  for (const int child : {1, 2}) {
    if (child <= n) post(child);
  }
}

void JobPool::serve(int worker) {
  using Clock = std::chrono::steady_clock;
  Helper& self = helper_[static_cast<std::size_t>(worker)];
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t number = seen;
    const auto fresh = [&] {
      number = number_.load(std::memory_order_acquire);
      return number != seen || stop_.load(std::memory_order_relaxed);
    };
    const auto until = [&] {
      const Clock::time_point ahead{Clock::duration{awake_until_.load(std::memory_order_relaxed)}};
      return std::max(Clock::now() + AWAKE, ahead);
    };
    while (!watch(fresh, until())) {
      const std::uint32_t posts = self.posts.load();
      self.asleep.store(true);
      if (!fresh()) futex_wait(self.posts, posts);
      self.asleep.store(false, std::memory_order_relaxed);
      if (fresh()) break;
      // Woken ahead of a batch: hand the wake down the tree, then watch for the batch.
      const int woken = woken_.load(std::memory_order_relaxed);
      for (const int child : {2 * worker + 1, 2 * worker + 2}) {
        if (child <= woken) post(child);
      }
    }
    if (stop_.load()) return;
    seen = number;
    // The batch is handed down a tree (worker w wakes 2w + 1 and 2w + 2), so that no thread pays for
    // waking all; a late helper reads a later batch's helper count at worst, and its claims then fail.
    const int joined = joined_.load(std::memory_order_relaxed);
    if (worker > joined) continue;
    for (const int child : {2 * worker + 1, 2 * worker + 2}) {
      if (child <= joined) post(child);
    }
    claim(number, worker);
  }
}

int JobPool::run_batch(int count, int helpers, const void* job, Invoke invoke) {
  const int joined = std::min({helpers, started_, count - 1});
  job_ = job;
  invoke_ = invoke;
  joined_.store(joined, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  const std::uint32_t number = number_.load(std::memory_order_relaxed) + 1;
  claim_.store(claim_word(number, count, 0), std::memory_order_relaxed);
  number_.store(number, std::memory_order_seq_cst);
  for (const int child : {1, 2}) {
    if (child <= joined) post(child);
  }
  // The calling thread claims jobs as the helpers do, so a batch finishes even while they sleep.
  claim(number, 0);
  const auto finished = [&] { return done_.load(std::memory_order_acquire) == count; };
  if (!watch(finished, std::chrono::steady_clock::now() + AWAKE)) {
    for (int d = done_.load(); d != count; d = done_.load()) {
      caller_asleep_.store(true);
      if (done_.load() == d) futex_wait(done_, d);
      caller_asleep_.store(false, std::memory_order_relaxed);
    }
  }
  return joined + 1;
}

}  // namespace agv
