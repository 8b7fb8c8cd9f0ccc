/*
 * Replaces the global operator new and delete with malloc and free, counting allocations while
 * switched on.
 */
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> made{0};
std::atomic<bool> on{false};
}  // namespace

namespace agv::testing {
long allocations_made() { return made.load(); }
void count_allocations(bool count) { on.store(count); }
}  // namespace agv::testing

void* operator new(std::size_t n) {
  if (on.load()) made.fetch_add(1);
  // malloc(0) may return null, which would throw here, so one byte is requested.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
