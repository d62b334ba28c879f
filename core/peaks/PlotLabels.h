// One text line of the line-printer projections of the fragment report:
// peak numbers written at their columns, moved left where they collide.
#pragma once

#include <string>
#include <vector>

namespace vek {

// labels: pairs (column, peak number) as rows of two reals, count n; they
// are sorted by column, highest first. Numbers above peakCount are markers
// and print as "*". Columns beyond 78 are pulled back to 78; an entry that
// finds no room left of the entries already placed is dropped. The line
// (80 characters, blank-filled by the caller) is completed and written to
// the listing.
void PlaceLineLabels(std::vector<float>& labels, int n, int peakCount, std::string& line);

} // namespace vek
