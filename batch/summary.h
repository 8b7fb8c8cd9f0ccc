// What a batch's rows add up to: a JSON summary and an SVG picture, both from the rows alone, so that
// a merge of shard files rebuilds them to the byte.
#pragma once

#include <string>
#include <vector>

#include "batch/evaluate.h"

namespace agv::batch {

// Counts by status, the success rate (routes found over variants) with its 95 % Wilson score interval,
// nearest-rank percentiles (5, 50, 95) with min, max and mean of length, travel time and the largest
// curvature over the routes found, and the variant with the sharpest route. Rows in variant order.
std::string summary_json(const std::vector<VariantRow>& rows);

// An 800 x 800 SVG through the project's picture writer: histograms of length and travel time over the
// routes found, and the status of every variant along the variant axis.
std::string summary_svg(const std::vector<VariantRow>& rows);

}  // namespace agv::batch
