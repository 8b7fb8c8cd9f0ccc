/*
 * Pairs each CSV option and its help text with the function that turns an AppState into that text.
 */
#include "tools/text_exports.h"

#include "tools/csv_export.h"

namespace agv {

std::vector<TextExport> text_exports() {
  // Each row follows TextExport's field order: option, help, make.
  return {
      {"--csv-paths", "write every path's samples as CSV (slot, sample, x, y, heading, s, curvature, t, v)",
       paths_csv},
      {"--csv-tracks", "write the four trajectory tables as CSV", tracks_csv},
      {"--csv-run-tracks", "write the vehicle models' tables along the run path as CSV", run_tracks_csv},
  };
}

}  // namespace agv
