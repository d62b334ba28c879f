#include "core/refine/LigandPlacement.h"

#include "core/refine/LigandDisplay.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

int PlaceLigandCopies(LigandSearchModel& host, const std::vector<LigandCopyAtom>& group,
                      const LigandDirectives& d, std::vector<int32_t>& bonds, int threads,
                      const LigandPlacementHooks& hooks) {
    const bool show = hooks.Show;
    const int nl = static_cast<int>(group.size());
    const int copies = d.CopyCount;
    const int unit = UnitNumbers.Output;
    int pivot = 1, placed = 0;
    for (int c = 1; c <= copies && nl > 0; ++c) {
        if (pivot > static_cast<int>(host.Host.size())) {
            WriteFormatted(unit, "(' No host atom left for ligand copy',I3,': pivot',I6,' beyond',I6,' atoms')",
                           {c, pivot, static_cast<int>(host.Host.size())});
            break;
        }
        std::vector<LigandCopyAtom> copy = group;
        if (copies > 1)
            for (LigandCopyAtom& a : copy) {
                a.Residue.resize(4, ' ');
                a.Residue[3] = static_cast<char>('0' + c);
            }
        const LigandHostAtom& p = host.Host[static_cast<std::size_t>(pivot - 1)];
        const Vec3f shift = copy[0].X - p.X;
        LigandSearchModel m;
        m.Host = std::move(host.Host);
        for (LigandCopyAtom& a : copy) {
            a.X = a.X - shift;
            m.Position.push_back(a.X);
            m.Reference.push_back(a.X);
        }
        const LigandHostAtom& pv = m.Host[static_cast<std::size_t>(pivot - 1)];
        WriteFormatted(unit, "(' Pivot  : ',2A4,3X,3F8.3,/,' Ligand : ',2A4,3X,3F8.3,/,' Shifted  by ',3F8.3)",
                       {pv.Name, pv.Residue, pv.X(1), pv.X(2), pv.X(3), copy[0].Name, copy[0].Residue, copy[0].X(1),
                        copy[0].X(2), copy[0].X(3), shift(1), shift(2), shift(3)});
        SelectShellPeaks(m, pivot);
        const int drawn = show ? SetUpLigandDisplay(m, copy, m.Position) : 0;
        if (hooks.Status)
            hooks.Status(copies == 1 ? std::string("Rotate the ligand") : FortranWrite("('Rotate ligand #',I2)", {c}));
        const LigandSearchResult r = LigandRotationSearch(m, d.TestFlag == 1, d.TestAngles, threads, hooks.Progress);
        if (show)
            ShowLigandPlacement(drawn, m.Position, 1, r.Pivot);
        for (int k = 0; k < nl; ++k)
            copy[static_cast<std::size_t>(k)].X = m.Position[static_cast<std::size_t>(k)];
        host.Host = std::move(m.Host);
        MergeLigandIntoModel(host, copy, r.Pivot, pivot, nl * copies, bonds);
        ++placed;
        if (hooks.AfterMerge)
            hooks.AfterMerge(c);
    }
    // Residue numbers: copy after copy, then one per remaining atom.
    int number = 0;
    std::size_t a = 0;
    for (int c = 1; c <= placed; ++c)
        for (int k = 0; k < nl && a < host.Host.size(); ++k, ++a)
            host.Host[a].ResidueNumber = c;
    number = placed;
    for (; a < host.Host.size(); ++a)
        host.Host[a].ResidueNumber = ++number;
    return placed;
}

} // namespace vek
