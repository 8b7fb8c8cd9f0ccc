// A binary min-heap of state numbers that knows where each state stands, so that a queued state whose
// key decreased moves up in place (Dijkstra's decrease-key) without allocating.
#pragma once

#include <array>
#include <cstddef>

namespace agv {

// States 0..N-1; the keys live outside and less(a, b) orders two states (a strict total order, so the
// order of pops does not depend on the order of pushes).
template <int N>
struct IndexedHeap {
  int size = 0;
  std::array<int, N> items{};
  std::array<int, N> position{};  // -1: not queued

  void reset(int states) {
    size = 0;
    for (int i = 0; i < states; ++i) position[static_cast<std::size_t>(i)] = -1;
  }
  bool empty() const { return size == 0; }

  // Queues the state, or moves it up after its key decreased.
  template <typename Less>
  void push_or_raise(int state, const Less& less) {
    int at = position[static_cast<std::size_t>(state)];
    if (at < 0) {
      at = size++;
      place(at, state);
    }
    raise(at, less);
  }

  template <typename Less>
  int pop(const Less& less) {
    const int top = items[0];
    position[static_cast<std::size_t>(top)] = -1;
    const int state = items[static_cast<std::size_t>(--size)];
    if (size == 0) return top;
    int at = 0;
    for (;;) {
      int child = 2 * at + 1;
      if (child >= size) break;
      if (child + 1 < size && less(item(child + 1), item(child))) ++child;
      if (!less(item(child), state)) break;
      place(at, item(child));
      at = child;
    }
    place(at, state);
    return top;
  }

 private:
  int item(int at) const { return items[static_cast<std::size_t>(at)]; }
  void place(int at, int state) {
    items[static_cast<std::size_t>(at)] = state;
    position[static_cast<std::size_t>(state)] = at;
  }
  template <typename Less>
  void raise(int at, const Less& less) {
    const int state = item(at);
    while (at > 0) {
      const int parent = (at - 1) / 2;
      if (!less(state, item(parent))) break;
      place(at, item(parent));
      at = parent;
    }
    place(at, state);
  }
};

}  // namespace agv
