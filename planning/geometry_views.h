// Boost.Geometry views over the fixed tables: rings and linestrings read in place, so that no geometry is
// copied into allocated containers on the key path.
#pragma once

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/register/point.hpp>

#include "base/pose.h"

namespace agv {

// A closed ring (the last entry repeats the first), counter-clockwise.
struct RingView {
  using iterator = const Vec2*;
  using const_iterator = const Vec2*;
  const Vec2* first = nullptr;
  const Vec2* last = nullptr;  // one past the closing entry
  const Vec2* begin() const { return first; }
  const Vec2* end() const { return last; }
};

struct LineView {
  using iterator = const Vec2*;
  using const_iterator = const Vec2*;
  const Vec2* first = nullptr;
  const Vec2* last = nullptr;
  const Vec2* begin() const { return first; }
  const Vec2* end() const { return last; }
};

}  // namespace agv

BOOST_GEOMETRY_REGISTER_POINT_2D(agv::Vec2, double, boost::geometry::cs::cartesian, x, y)

namespace boost::geometry::traits {
template <>
struct tag<agv::RingView> {
  using type = ring_tag;
};
template <>
struct point_order<agv::RingView> {
  static const order_selector value = counterclockwise;
};
template <>
struct closure<agv::RingView> {
  static const closure_selector value = closed;
};
template <>
struct tag<agv::LineView> {
  using type = linestring_tag;
};
}  // namespace boost::geometry::traits
