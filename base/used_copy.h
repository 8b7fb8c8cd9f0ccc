// Copying a plain value of fixed-capacity arrays that are read only as far as their counts say: each such
// array is copied up to what its counts use, and what lies past that keeps what the target held.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

namespace agv {

// Bytes [begin, end) of a value, as offsets from its start.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The ranges of a value that a copy leaves out, noted in ascending order (members in declaration order,
// entries by index); at most N of them.
template <std::size_t N>
class UnusedBytes {
 public:
  explicit UnusedBytes(const void* value) : base_(static_cast<const std::byte*>(value)) {}

  // Entries first..last-1 of an array inside the value.
  template <typename T, std::size_t M>
  void skip(const std::array<T, M>& a, std::size_t first, std::size_t last) {
    if (last > M) last = M;
    if (first >= last) return;
    const auto* at = reinterpret_cast<const std::byte*>(a.data());
    const auto begin = static_cast<std::size_t>(at - base_) + first * sizeof(T);
    const auto end = static_cast<std::size_t>(at - base_) + last * sizeof(T);
    assert(count_ < N);
    assert(count_ == 0 || ranges_[count_ - 1].end <= begin);
    if (count_ > 0 && ranges_[count_ - 1].end == begin) {
      ranges_[count_ - 1].end = end;
      return;
    }
    ranges_[count_++] = ByteRange{begin, end};
  }
  // Every entry of the array from used on.
  template <typename T, std::size_t M>
  void keep_first(const std::array<T, M>& a, std::size_t used) {
    skip(a, used, M);
  }

  std::span<const ByteRange> ranges() const { return {ranges_.data(), count_}; }

 private:
  const std::byte* base_;
  std::array<ByteRange, N> ranges_{};
  std::size_t count_ = 0;
};

// to = from outside the ranges (ascending, apart, inside the value); inside them to keeps its bytes. With
// assertions on they are overwritten with 0xFF bytes instead (NaN doubles, -1 integers), so that a reader
// that goes past a count shows in the tests rather than reading what the target held.
template <typename T>
void copy_used(T& to, const T& from, std::span<const ByteRange> unused) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (&to == &from) return;
  auto* out = reinterpret_cast<std::byte*>(&to);
  const auto* in = reinterpret_cast<const std::byte*>(&from);
  std::size_t at = 0;
  for (const ByteRange& r : unused) {
    assert(at <= r.begin && r.begin <= r.end && r.end <= sizeof(T));
    std::memcpy(out + at, in + at, r.begin - at);
#ifndef NDEBUG
    std::memset(out + r.begin, 0xFF, r.end - r.begin);
#endif
    at = r.end;
  }
  std::memcpy(out + at, in + at, sizeof(T) - at);
}

}  // namespace agv
