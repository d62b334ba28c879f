#include "core/refine/LigandRestraints.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/DirectiveWriter.h"
#include "core/refine/LigandProcedure.h"
#include "core/refine/LsqDialog.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RestraintGeometry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Text.h"

namespace vek {

namespace {

using Z = std::size_t;

std::string Label(const LigandHostAtom& a) {
    std::string t = a.Name.substr(0, 4);
    t.resize(4, ' ');
    std::string r = a.Residue.substr(0, 4);
    r.resize(4, ' ');
    return std::string(Trimmed(t + r));
}

} // namespace

LigandRestraintCounts WriteLigandRestraints(const LigandSearchModel& host, std::vector<int32_t>& bonds, int ntot,
                                            int32_t& status) {
    LigandRestraintCounts counts;
    const int n = static_cast<int>(host.Host.size());
    ntot = std::min(ntot, n);
    int32_t lines = 0, st = 0;
    OpenLsqScratch(lines, st);
    if (st < 0) {
        status = -1;
        return counts;
    }
    float zero = 0, none = 0;
    const auto add = [&](const std::string& keyword, float value, const std::string& atoms, const std::string& extra) {
        float sigma = 0.01f;
        int32_t s = 0;
        WriteDirectiveLine(lines, keyword, value, sigma, atoms, extra, s);
        if (s < 0)
            status = -1;
    };
    WriteDirectiveLine(lines, "full", zero, none, "", "", st);

    std::vector<Vec3f> xyz;
    for (const LigandHostAtom& a : host.Host)
        xyz.push_back(a.X);
    if (bonds.empty())
        bonds.assign(1, 0);
    std::vector<int32_t> bondCount(static_cast<Z>(n), 0);
    CountAtomBonds(bonds, bondCount);
    const int nb = std::max(0, bonds[0]);
    const auto bond = [&](int k, int w) { return bonds[static_cast<Z>(3 * k - 2 + w)]; };

    for (int k = 1; k <= nb; ++k) {
        const int a = bond(k, 0), b = bond(k, 1);
        if (a < 1 || b < 1 || a > ntot || b > ntot)
            continue;
        ++counts.Distances;
        const Vec3f d = xyz[static_cast<Z>(a - 1)] - xyz[static_cast<Z>(b - 1)];
        const float length = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
        const std::string text = Label(host.Host[static_cast<Z>(a - 1)]) + "    " + Label(host.Host[static_cast<Z>(b - 1)]);
        WriteFormatted(UnitNumbers.Output, "(I5,')',2X,A,2X,F9.3,3I5)", {counts.Distances, text, length, a, b});
        add("dist", length, text, " ");
    }
    WriteList(UnitNumbers.Output, {counts.Distances, "DISTANZE"});

    // Angles i-j-k with i < k, j a ligand atom with more than one bond.
    for (const auto& [i, j, k] : BondAngleTriples(bonds, bondCount, ntot)) {
        ++counts.Angles;
        const float angle = AngleAtAtom(xyz, i, j, xyz[static_cast<Z>(k - 1)]);
        const std::string text = Label(host.Host[static_cast<Z>(i - 1)]) + "    " + Label(host.Host[static_cast<Z>(j - 1)]) +
                                 "    " + Label(host.Host[static_cast<Z>(k - 1)]);
        WriteFormatted(UnitNumbers.Output, "(I5,')',2X,A,2X,F9.3,3I5)", {counts.Angles, text, angle, i, j, k});
        add("angl", angle, text, " ");
    }
    WriteList(UnitNumbers.Output, {counts.Angles, "ANGOLI"});

    // No line fixes the host atoms: the peaks they come from are refined
    // with the ligand (holding them keeps the misplaced ones where they are
    // and makes the full-matrix run diverge).
    LoadDirectiveLines(lines);

    counts.Parameters = n + 3 * ntot + 2;
    counts.Reflections = 20 * counts.Parameters;
    WriteFormatted(UnitNumbers.Output,
                   "(' Number of parameters  = ',I6,/,' Number of reflections = ',I6,/,' Number of restraints  = ',I6,/)",
                   {counts.Parameters, counts.Reflections, counts.Distances + counts.Angles});
    return counts;
}

void RefineLigandWithRestraints(LigandSearchModel& host, std::vector<int32_t>& bonds, int ntot, int32_t nrefl,
                                int32_t& status) {
    LoadLigandModelIntoAtoms(host, static_cast<int>(host.Host.size()) + 1);
    const LigandRestraintCounts c = WriteLigandRestraints(host, bonds, ntot, status);
    if (status < 0)
        return;
    auto& L = LsqRun;
    L.LsqRunKind = 2;
    L.CyclesRequested = 4;
    L.LsqListLevel = 0;
    int32_t errorFlag = 0;
    PrepareLsqRun(0, std::min(nrefl, c.Reflections), 2, errorFlag);
    L.Dampi = 1.0f;
    int run = 0;
    SflsCycleDriver(run, 2, 0);
    if (run < 0) {
        status = run;
        return;
    }
    auto& A = Atomi;
    const int n = std::min<int>({AtomCounts.AtomCount, static_cast<int>(host.Host.size()), static_cast<int>(A.Columns())});
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        LigandHostAtom& h = host.Host[iz - 1];
        const Vec3f x{A.AtPosition(1, iz), A.AtPosition(2, iz), A.AtPosition(3, iz)};
        for (int r = 1; r <= 3; ++r)
            h.X(r) = CrystalData.orthMatrix(r, 1) * x(1) + CrystalData.orthMatrix(r, 2) * x(2) +
                     CrystalData.orthMatrix(r, 3) * x(3);
        h.B = A.AtBiso(iz);
    }
}

} // namespace vek
