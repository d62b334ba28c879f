#include "core/gui_bridge/PlotStyleEntries.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/Display2D.h"
#include "core/util/Text.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vek {

namespace {

int ItemCount() {
    if (!Molcom.McColour.allocated()) return 0;
    return std::clamp(Molcom.MolcomCount, 0, static_cast<int>(Molcom.McColour.size()));
}

// The species (1..18) of display item i: the display's own, else that of
// the atom behind the item; 0 when unknown.
int ItemSpecies(int i) {
    if (const int s = ItemSpeciesOf(i); s > 0) return s;
    int atom = static_cast<std::size_t>(i) <= Molcom.McParent.size() ? Molcom.McParent(static_cast<std::size_t>(i)) : 0;
    if (atom < 1) atom = i;
    if (!Atomi.AtCode.allocated() || atom > AtomCounts.AtomCount || static_cast<std::size_t>(atom) > Atomi.AtCode.size()) return 0;
    return std::abs(Atomi.AtCode(static_cast<std::size_t>(atom))) / 10000;
}

} // namespace

std::vector<std::string> PlotStyleSpeciesNames() {
    std::vector<std::string> names;
    for (int s = 1; s <= std::min(CrystalData.nSpecies, kMaxSpecies); ++s)
        names.emplace_back(Trimmed(CrystalData.speciesSymbol(s)));
    return names;
}

int MostFrequentPlotStyle() {
    std::array<int, 11> count{};
    for (int i = 1; i <= ItemCount(); ++i) {
        const int s = Molcom.McColour(static_cast<std::size_t>(i));
        if (s >= 1 && s <= 10) ++count[static_cast<std::size_t>(s)];
    }
    int best = 1;
    for (int k = 2; k <= 10; ++k)
        if (count[static_cast<std::size_t>(k)] > count[static_cast<std::size_t>(best)]) best = k;
    return best;
}

int ApplyPlotStyle(int style, int mode, const std::vector<int>& speciesFlags) {
    const int n = ItemCount();
    auto set = [style](int i) { Molcom.McColour(static_cast<std::size_t>(i)) = style; };
    int model = CurrentModelState.CurrentPlotStyle;
    switch (mode) {
    case 1:
        for (int i = 1; i <= n; ++i) {
            const int s = ItemSpecies(i);
            if (s >= 1 && static_cast<std::size_t>(s) <= speciesFlags.size() && speciesFlags[static_cast<std::size_t>(s - 1)] != 0) set(i);
        }
        model = MostFrequentPlotStyle();
        break;
    case 2:
    case 3:
        for (int32_t i : Display2D.SelectionList)
            if (i >= 1 && i <= n) set(i);
        model = MostFrequentPlotStyle();
        break;
    case 4:
        for (int i = 1; i <= n; ++i) set(i);
        model = style;
        break;
    default: break;
    }
    CurrentModelState.CurrentPlotStyle = model;
    Display2D.CurrentStyle = model;
    return model;
}

void SetEllipsoidProbability(float p) {
    auto& D = Display2D;
    const float before = D.EllipsoidScale;
    D.EllipsoidProbability = p;
    D.EllipsoidScale = EllipsoidScaleOf(p);
    if (!(before > 0) || !(D.EllipsoidScale > 0)) return;
    // The matrices hold A / s².
    const float factor = (before * before) / (D.EllipsoidScale * D.EllipsoidScale);
    for (Mat3f& m : D.EllipsoidMatrix)
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) m(r, c) *= factor;
}

} // namespace vek
