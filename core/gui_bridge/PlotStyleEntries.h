// The core side of the "Define Plot Style" dialog: the drawing style of
// the items of the 2D display (all, by species, or the selected ones), the
// model's style that follows, and the probability of the drawn ellipsoids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// The species symbols of the cell content, in their order.
std::vector<std::string> PlotStyleSpeciesNames();
// The style (1..10) most items of the 2D display carry; ties keep the
// lower style; 1 without items.
int MostFrequentPlotStyle();
// Gives the style to the items of the selection mode: 1 the items whose
// atom's species is flagged (flags[s - 1] for species s), 2 and 3 the items
// selected in the display, 4 every item. The model's style becomes the
// style (mode 4) or the most frequent one (modes 1-3); other modes keep it.
// Returns the model's style.
int ApplyPlotStyle(int style, int mode, const std::vector<int>& speciesFlags);
// The drawn ellipsoids enclose probability p: the display's ellipsoid
// matrices are rescaled from the old probability's scale to the new one.
void SetEllipsoidProbability(float p);

} // namespace vek
