#include "core/data/KeptAtomList.h"

#include "core/data/Atomi.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"

#include <algorithm>
#include <cmath>

namespace vek {

void LoadKeptAtomList(int32_t& count, int32_t& figure1, int32_t& figure2) {
    AtomiSet& a = Atomi;
    const KeptFigures& k = KeptModel.Kept;
    const int64_t capacity =
        a.AtOldPosition.allocated() ? static_cast<int64_t>(a.AtOldPosition.cols()) : 0;
    const int64_t n = std::clamp<int64_t>(k.Count, 0, std::min<int64_t>(capacity, a.Columns()));
    for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
        a.AtOldCode(i) = a.AtKeptColumn34(i).i();
        a.AtOldColumn31(i) = a.AtKeptColumn36(i);
        a.AtOldLabel.Set(i, a.AtKeptLabel.Get(i));
        for (std::size_t r = 1; r <= 5; ++r)
            a.AtOldPosition(r, i) = a.AtKeptPosition(r, i);
    }
    count = static_cast<int32_t>(n);
    figure1 = static_cast<int32_t>(std::lround(k.Reals[0]));
    figure2 = static_cast<int32_t>(std::lround(k.Reals[3]));
}

} // namespace vek
