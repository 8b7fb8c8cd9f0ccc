// Heap allocations made while an AllocationCount lives (this test binary replaces operator new).
#pragma once

namespace agv::testing {

long allocations_made();
void count_allocations(bool on);

class AllocationCount {
 public:
  AllocationCount() : start_(allocations_made()) { count_allocations(true); }
  ~AllocationCount() { count_allocations(false); }
  long so_far() const { return allocations_made() - start_; }

 private:
  long start_;
};

}  // namespace agv::testing
