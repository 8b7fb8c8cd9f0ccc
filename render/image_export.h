// Pictures of a recorded frame: an 800 x 800 SVG, and a PNG from a small rasteriser of the record.
#pragma once

#include <string>

#include "render/recording_canvas.h"

namespace agv {

inline constexpr int FRAME_PIXELS = 800;

std::string frame_to_svg(const RecordedFrame& frame);
// Both return false (and write nothing) when the file cannot be written.
bool write_svg(const RecordedFrame& frame, const std::string& path);
bool write_png(const RecordedFrame& frame, const std::string& path);

}  // namespace agv
