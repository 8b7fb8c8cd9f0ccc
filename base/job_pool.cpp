#include "base/job_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace agv {

JobPool::JobPool(int helpers) {
  const int wanted = std::clamp(helpers, 0, MAX_POOL_HELPERS);
  for (; started_ < wanted; ++started_) {
    try {
      threads_[static_cast<std::size_t>(started_)] = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

JobPool::~JobPool() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (int t = 0; t < started_; ++t) threads_[static_cast<std::size_t>(t)].join();
}

// How long a helper stays awake for the next batch.
constexpr auto AWAKE = std::chrono::microseconds(100);

void JobPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!stop_ && next_ >= count_) {
      const unsigned seen = batches_.load(std::memory_order_relaxed);
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + AWAKE;
      while (batches_.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < until) {
      }
      lock.lock();
    }
    work_.wait(lock, [this] { return stop_ || next_ < count_; });
    if (stop_) return;
    const int i = next_++;
    const void* job = job_;
    const Invoke invoke = invoke_;
    lock.unlock();
    invoke(job, i);
    lock.lock();
    if (++finished_ == count_) done_.notify_one();
  }
}

void JobPool::run_batch(int count, const void* job, Invoke invoke) {
  if (count <= 0) return;
  std::unique_lock lock(mutex_);
  job_ = job;
  invoke_ = invoke;
  count_ = count;
  next_ = 0;
  finished_ = 0;
  batches_.fetch_add(1, std::memory_order_relaxed);
  if (started_ > 0) work_.notify_all();
  // The calling thread claims jobs as the helpers do, so a batch finishes even while they sleep.
  while (next_ < count_) {
    const int i = next_++;
    lock.unlock();
    invoke(job, i);
    lock.lock();
    ++finished_;
  }
  done_.wait(lock, [this] { return finished_ == count_; });
  count_ = 0;
  next_ = 0;
  finished_ = 0;
}

}  // namespace agv
