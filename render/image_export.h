// Pictures of a recorded frame: an 800 x 800 SVG, and a PNG from a small rasteriser of the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/constants.h"
#include "render/recording_canvas.h"

namespace agv {

inline constexpr int FRAME_PIXELS = WINDOW_PIXELS;

std::string frame_to_svg(const RecordedFrame& frame);
// The frame as the PNG writer draws it: FRAME_PIXELS rows from the top, RGB bytes.
std::vector<std::uint8_t> frame_to_pixels(const RecordedFrame& frame);
// The PNG file's bytes; false when the encoder fails.
bool frame_to_png(const RecordedFrame& frame, std::string& png);
// Both return false when the file cannot be written; they write as write_output does, so a failure
// leaves the target as it was.
bool write_svg(const RecordedFrame& frame, const std::string& path);
bool write_png(const RecordedFrame& frame, const std::string& path);

}  // namespace agv
