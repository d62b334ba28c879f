#include "core/peaks/SharedPeaks.h"

#include "core/crystal/SymmetryData.h"
#include "core/crystal/TensorRotation.h"

#include <algorithm>

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/peaks/PeakInterpretation.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

std::vector<int32_t> PeakFixedFlag;
std::vector<int32_t> PeakLabelCode;

void RotateAnisotropicTensor(int32_t atom, int32_t op) {
    AtomiSet& a = Atomi;
    const int32_t number = op < 0 ? -op : op / 1000;
    const auto c = static_cast<std::size_t>(atom);
    if (number < 1 || number > SymmetryData.generalPositionCount || atom < 1 || !a.AtThermalKind.allocated() ||
        !a.AtAniso.allocated() || c > a.AtThermalKind.size() || a.AtThermalKind(c) != 1)
        return;
    // beta' = R beta R^T; the shared column holds the cross terms doubled.
    std::array<float, 6> u = {a.AtAniso(1, c), 0.5f * a.AtAniso(2, c), 0.5f * a.AtAniso(3, c),
                              a.AtAniso(4, c), 0.5f * a.AtAniso(5, c), a.AtAniso(6, c)};
    Mat3f r;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            r(i, j) = static_cast<float>(SymmetryData.rot(number)(i, j));
    RotateSymmetricTensor(r, u, u);
    const float doubled[6] = {1, 2, 2, 1, 2, 1};
    for (std::size_t q = 0; q < 6; ++q)
        a.AtAniso(q + 1, c) = u[q] * doubled[q];
}

int32_t MainclOnCurrentModel(int32_t mode, int32_t bondSwitch) {
    AtomiSet& a = Atomi;
    const int n = a.Exists()
                      ? static_cast<int>(std::clamp<int64_t>(AtomCounts.AtomCount, 0, a.Columns()))
                      : 0;
    PeakList peaks;
    peaks.Resize(n);
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const auto c = static_cast<std::size_t>(i);
        peaks.Position[k] = Vec3f{a.AtPosition(1, c), a.AtPosition(2, c), a.AtPosition(3, c)};
        peaks.Height[k] = a.AtPosition(4, c);
        peaks.Weight[k] = a.AtPosition(5, c);
        peaks.SpeciesCode[k] = a.AtCode(c);
        peaks.Fixed[k] = k < PeakFixedFlag.size() ? PeakFixedFlag[k] : 0;
    }
    peaks.BondList.assign(1, 0);
    if (a.AtBondList.allocated() && a.AtBondList.size() >= 1) {
        const int32_t count = a.AtBondList(1);
        peaks.BondList[0] = count;
        const int64_t pairs = std::min<int64_t>(
            count < 0 ? 0 : count, (static_cast<int64_t>(a.AtBondList.size()) - 1) / 3);
        if (count >= 0)
            peaks.BondList[0] = static_cast<int32_t>(pairs);
        for (int64_t w = 2; w <= 3 * pairs + 1; ++w)
            peaks.BondList.push_back(a.AtBondList(static_cast<std::size_t>(w)));
    }
    const int32_t status = Maincl(peaks, mode, bondSwitch);
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const auto c = static_cast<std::size_t>(i);
        for (int j = 1; j <= 3; ++j)
            a.AtPosition(static_cast<std::size_t>(j), c) = peaks.Position[k](j);
        a.AtCode(c) = peaks.SpeciesCode[k];
        // A peak moved by symmetry takes its displacement tensor along.
        if (k < peaks.MovedBy.size() && peaks.MovedBy[k] > 0)
            RotateAnisotropicTensor(i, -peaks.MovedBy[k]);
    }
    PeakLabelCode = peaks.LabelCode;
    if (a.AtBondList.allocated() && a.AtBondList.size() >= 1) {
        const int64_t room = (static_cast<int64_t>(a.AtBondList.size()) - 1) / 3;
        const int64_t kept = std::min<int64_t>(peaks.BondList[0], room);
        a.AtBondList(1) = static_cast<int32_t>(kept);
        for (int64_t w = 2; w <= 3 * kept + 1; ++w)
            a.AtBondList(static_cast<std::size_t>(w)) =
                peaks.BondList[static_cast<std::size_t>(w - 1)];
        if (kept < peaks.BondList[0])
            WriteList(UnitNumbers.Output, {" Bonds beyond the capacity of the bond list not kept:",
                                           static_cast<int>(peaks.BondList[0] - kept)});
    }
    return status;
}

} // namespace vek
