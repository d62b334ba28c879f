#include "core/viewer/RingCentroids.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/AtomSetGeometry.h"
#include "core/model/BondGraph.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerServices.h"

#include <cstdio>
#include <fstream>

namespace vek {

std::vector<RingCentroid> RingCentroids(const AtomArray& atoms, const BondArray& bonds) {
    std::vector<RingCentroid> result;
    NeighbourListArray rings;
    const int count = PerceiveRings(static_cast<int>(atoms.size()), bonds, rings);
    if (count <= 0)
        return result;
    CellParams cell{};
    for (int k = 1; k <= 6; ++k)
        cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    AtomArray cartesian;
    const bool haveCell = cell[0] > 0 && cell[1] > 0 && cell[2] > 0;
    if (haveCell)
        TransformedAtomCopy(atoms, cartesian, OrthMatrix_AstarX(cell));
    for (int r = 0; r < count; ++r) {
        const NeighbourList& ring = rings[static_cast<std::size_t>(r)];
        RingCentroid c;
        double sum[3] = {0, 0, 0};
        for (int32_t a : ring.Neighbours) {
            if (a < 1 || a > static_cast<int32_t>(atoms.size()))
                continue;
            const AtomRecord& atom = atoms[static_cast<std::size_t>(a - 1)];
            sum[0] += atom.X;
            sum[1] += atom.Y;
            sum[2] += atom.Z;
            c.Atoms.push_back(a);
        }
        if (c.Atoms.empty())
            continue;
        for (std::size_t k = 0; k < 3; ++k)
            c.Position[k] = static_cast<float>(sum[k] / static_cast<double>(c.Atoms.size()));
        c.Planar = haveCell && RingIsPlanar(cartesian, ring);
        result.push_back(std::move(c));
    }
    return result;
}

void WriteCentroidReport(const AtomArray& atoms, const std::vector<RingCentroid>& rings, std::ostream& out) {
    auto label = [&](int32_t a) {
        std::string s = atoms[static_cast<std::size_t>(a - 1)].Label;
        s.erase(s.find_last_not_of(' ') + 1);
        s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
        return s;
    };
    out << " Rings found: " << rings.size() << "\n";
    for (std::size_t r = 0; r < rings.size(); ++r) {
        out << " Ring " << r + 1 << " (" << rings[r].Atoms.size() << " atoms, "
            << (rings[r].Planar ? "planar" : "not planar") << "):";
        for (int32_t a : rings[r].Atoms)
            out << " " << label(a);
        out << "\n";
    }
    out << "\n Centroids (fractional coordinates)\n";
    for (std::size_t r = 0; r < rings.size(); ++r) {
        char line[96];
        std::snprintf(line, sizeof line, " %4zu %10.5f %10.5f %10.5f", r + 1, static_cast<double>(rings[r].Position[0]),
                      static_cast<double>(rings[r].Position[1]), static_cast<double>(rings[r].Position[2]));
        out << line << "\n";
    }
}

int FindCentroids(int n) {
    if (n < 1 || n > 5)
        return 0;
    const CoreModelSlot& slot = IsModelExpanded(n) && !DisplayModelSlot(n).Atoms.empty() ? DisplayModelSlot(n)
                                                                                          : ViewerModelSlots(n);
    const std::vector<RingCentroid> rings = RingCentroids(slot.Atoms, slot.Bonds);
    {
        std::ofstream report("centroids.out", std::ios::trunc);
        if (report)
            WriteCentroidReport(slot.Atoms, rings, report);
    }
    const ViewerServiceTable& v = Viewer();
    if (v.ClearCentroids)
        v.ClearCentroids();
    for (std::size_t k = 0; k < rings.size(); ++k) {
        const int count = static_cast<int>(rings[k].Atoms.size());
        if (v.AddCentroid)
            v.AddCentroid(static_cast<int>(k) + 1, rings[k].Position.data(), count, rings[k].Atoms.data());
    }
    if (v.EndCentroids)
        v.EndCentroids();
    return static_cast<int>(rings.size());
}

} // namespace vek
