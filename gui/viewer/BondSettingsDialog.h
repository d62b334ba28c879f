// "Bond Settings": the bond-distance rows of the structure's elements with
// their minimum and maximum lengths, the two tolerances and the smallest
// bond angle of the bond search, edited and handed to the core.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <vector>

#include "core/model/BondDistanceTable.h"

namespace vek {

void OnBondSettings(GtkAction* action, gpointer data);
// The dialog's controls from rows and settings (tolmin, tolmax, angle),
// and back.
void ShowBondSettings(GtkWidget* dialog, const std::vector<BondRangeRow>& rows, const std::array<float, 3>& settings);
void ReadBondSettings(GtkWidget* dialog, std::vector<BondRangeRow>& rows, std::array<float, 3>& settings);
// A typed MinDist or MaxDist value: taken when it is a number above 0.
bool AcceptDistanceText(const char* text, float& value);

} // namespace vek
