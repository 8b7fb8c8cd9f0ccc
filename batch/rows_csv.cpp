/*
 * Writes variant rows as CSV and reads them back for merging, with one strict format for both
 * directions. The reader checks the header, splits each record, converts its fields, and then
 * writes the row again with csv_row and compares the bytes. Any change to the writer therefore
 * changes what the reader accepts, and files in the earlier format are refused.
 */
#include "batch/rows_csv.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace agv::batch {

namespace {

constexpr std::string_view HEADER =
    "variant,seed,status,reason,length,travel_time,max_curvature,min_clearance,min_body_clearance,steps,"
    "samples";
constexpr std::size_t COLUMNS = 11;

// Quotes only text holding a comma, quote or line break, and doubles inner quotes: a "b" becomes
// "a ""b""".
void append_text(std::string& out, std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_double(std::string& out, double v) {
  char buffer[32];
  // 17 significant digits bring a double back exactly when read, which the byte comparison in
  // parse_csv relies on.
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  out += buffer;
}

// Splits one record starting at pos (quoted fields may hold line breaks); pos moves past its line feed.
bool split_record(std::string_view text, std::size_t& pos, std::vector<std::string>& fields) {
  fields.assign(1, {});
  bool quoted = false;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (pos < text.size() && text[pos] == '"') {
        // Two quotes inside a quoted field stand for one; the second is skipped here so that it
        // does not close the field.
        fields.back() += '"';
        ++pos;
      } else {
        quoted = false;
      }
    } else if (c == '"' && fields.back().empty()) {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\n') {
      return true;
    } else {
      fields.back() += c;
    }
  }
  return false;  // every record ends in a line feed
}

bool parse_double(const std::string& s, double& v) {
  if (s.empty()) return false;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // look like a failure.
  errno = 0;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && errno == 0 && std::isfinite(v);
}

bool parse_long(const std::string& s, long& v) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return end == s.c_str() + s.size() && errno == 0;
}

}  // namespace

std::string_view csv_header() { return HEADER; }

std::string csv_row(const VariantRow& row) {
  std::string out = std::to_string(row.variant);
  out += ',';
  out += row.seed;
  out += ',';
  append_text(out, row.status);
  out += ',';
  append_text(out, row.reason);
  if (row.has_route) {
    out += ',';
    append_double(out, row.length);
    out += ',';
    append_double(out, row.travel_time);
    out += ',';
    append_double(out, row.max_curvature);
    out += ',';
    append_double(out, row.min_clearance);
    out += ',';
    append_double(out, row.min_body_clearance);
    out += ',' + std::to_string(row.steps) + ',' + std::to_string(row.samples);
  } else {
    // Seven commas leave the seven route columns empty, so that with the four fields before them
    // the record still has 11.
    out += ",,,,,,,";
  }
  out += '\n';
  return out;
}

// Appends to rows, so several files can be read into one vector. On a refusal, the rows read
// before the bad line stay in it.
bool parse_csv(std::string_view text, std::vector<VariantRow>& rows, Refusal& refusal) {
  std::size_t pos = 0;
  std::vector<std::string> fields;
  const std::size_t header_end = text.find('\n');
  if (header_end == std::string_view::npos || text.substr(0, header_end) != HEADER) {
    return refuse(refusal, RefusalCode::malformed,
                  "line 1 is not the batch CSV's header (" + std::string(HEADER) + ")");
  }
  pos = header_end + 1;
  for (long line = 2; pos < text.size(); ++line) {
    const std::size_t start = pos;
    const auto bad = [&](const std::string& why) {
      return refuse(refusal, RefusalCode::malformed, "line " + std::to_string(line) + ": " + why);
    };
    if (!split_record(text, pos, fields))
      return bad("not a complete CSV record (every line ends in a line feed)");
    if (fields.size() != COLUMNS)
      return bad(std::to_string(fields.size()) + " fields, not " + std::to_string(COLUMNS));
    VariantRow row;
    if (!parse_long(fields[0], row.variant) || row.variant < 1) return bad("variant '" + fields[0] + "'");
    row.seed = fields[1];
    row.status = fields[2];
    row.reason = fields[3];
    // An empty length stands for no route. Values in the later columns would then go unread, but
    // the comparison below refuses such a record.
    row.has_route = !fields[4].empty();
    if (row.has_route) {
      long steps = 0, samples = 0;
      if (!parse_double(fields[4], row.length) || !parse_double(fields[5], row.travel_time) ||
          !parse_double(fields[6], row.max_curvature) || !parse_double(fields[7], row.min_clearance) ||
          !parse_double(fields[8], row.min_body_clearance) || !parse_long(fields[9], steps) ||
          !parse_long(fields[10], samples)) {
        return bad("a number of the route cannot be read");
      }
      // A count too large for int changes in the cast, so the rewritten row differs and is
      // refused.
      row.steps = static_cast<int>(steps);
      row.samples = static_cast<int>(samples);
    }
    const std::string_view record = text.substr(start, pos - start);
    // Catches what the parsers let through, such as 1.50 for 1.5 or needless quotes.
    if (csv_row(row) != record) return bad("not written as the batch writes its rows");
    rows.push_back(std::move(row));
    // A reason may span lines: a record with 3 line feeds adds 2 here and 1 in the loop, keeping
    // reported line numbers true to the file.
    line += static_cast<long>(std::count(record.begin(), record.end(), '\n')) - 1;
  }
  return true;
}

}  // namespace agv::batch
