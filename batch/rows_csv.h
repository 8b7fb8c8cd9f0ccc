// The batch's CSV: one row per variant in variant order, numbers with 17 significant digits so that
// they read back to the same doubles (a merge of shard files rebuilds the summary to the bit).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/refusal.h"
#include "batch/evaluate.h"

namespace agv::batch {

// The header line, without its line feed.
std::string_view csv_header();
// One row and its line feed; text fields quoted when they hold a comma, a quote or a line break.
std::string csv_row(const VariantRow& row);

// Parses a file written by csv_header and csv_row, appending its rows; false with the refusal (its
// message naming the line) otherwise. Each row must read back to its own bytes, so a merge rewrites
// them exactly.
bool parse_csv(std::string_view text, std::vector<VariantRow>& rows, Refusal& refusal);

}  // namespace agv::batch
