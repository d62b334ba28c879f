// The model side of the viewer's list windows: the text lines of a
// model's atoms, the core's atom records of its asymmetric unit, the angle
// and torsion lists handed in, and the atoms the snapshot orientation uses.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

struct ViewerModel;

// One line per atom: the name in 16 characters, " (x,y,z) ", the site
// occupation factor and B (or U = B / 8 pi^2 when the dialog's "iso_combo"
// has a non-zero active entry), numbers "%7.3f".
std::vector<std::string> FormatAtomLines(const ViewerModel& m, GtkWidget* dialog = nullptr);
// Clears the view's list store and appends one row (column 0) per
// non-empty line.
void FillTextList(GtkWidget* view, const std::vector<std::string>& lines);
// One zero-filled record per atom; the first atom of every group carries
// its coordinates, B, occupancy, site factor, element and name.
AtomArray AsymmetricAtomRecords(const ViewerModel& m);
// The model's angle or torsion list replaced by the five-word records.
void SetModelAngles(ViewerModel& m, int count, const int32_t* records);
void SetModelTorsions(ViewerModel& m, int count, const int32_t* records);
// selectedAtoms becomes the numbers (from 1) of the atoms of a known
// element; the atoms' selected flags are not touched.
void SelectKnownElementAtoms(ViewerModel& m);

} // namespace vek
