#include "core/model/ImportServices.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/StructureElements.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace vek {

Vec3f AtomCentroid(AtomArray& atoms) {
    Vec3f shift(0, 0, 0);
    if (atoms.empty()) return shift;
    double c[3] = {0, 0, 0};
    for (const auto& a : atoms) {
        c[0] += a.X;
        c[1] += a.Y;
        c[2] += a.Z;
    }
    bool outside = false;
    for (int k = 0; k < 3; ++k) {
        c[k] /= static_cast<double>(atoms.size());
        outside = outside || c[k] < 0 || c[k] >= 1;
    }
    if (!outside) return shift;
    for (int k = 0; k < 3; ++k) {
        if (c[k] < 0 || c[k] >= 1) shift(k + 1) = static_cast<float>(std::fmod(10 + c[k], 1.0) - c[k]);
    }
    for (auto& a : atoms) {
        a.X += shift(1);
        a.Y += shift(2);
        a.Z += shift(3);
    }
    return shift;
}

int AtomElementNumber(const AtomRecord& atom) {
    const int z = static_cast<int>(std::lround(atom.ZCode / 10000.0f));
    return z > 0 && z <= 111 ? z : 0;
}

ContentList ContentOfAtoms(const AtomArray& atoms) {
    std::map<int, int> counts;
    for (const auto& a : atoms) {
        const int z = AtomElementNumber(a);
        if (z > 0) ++counts[z];
    }
    const int ops = SymmetryData.generalPositionCount;
    ContentList list;
    for (const auto& [z, n] : counts) {
        ElementRecord r;
        const int p = ElementTable.count > 0 ? ElementTable.byNumber[static_cast<std::size_t>(z)] : 0;
        if (p > 0 && p <= ElementTable.count) {
            r = ElementTable.entries[static_cast<std::size_t>(p)];
        } else {
            // Without the installation's element table the entry carries
            // its number and symbol only.
            r.atomicNumber = z;
            r.symbol = Padded(SymbolOfElement(z), 8);
        }
        r.countInCell = static_cast<float>(n) * static_cast<float>(ops >= 1 ? ops : 1);
        r.radiationKind = CrystalData.radiationKind;
        list.push_back(r);
    }
    return list;
}

void AssignSpeciesCodes(AtomArray& atoms, const std::vector<int>& elementNumbers, const ContentList& content) {
    for (std::size_t i = 0; i < atoms.size() && i < elementNumbers.size(); ++i) {
        const int z = elementNumbers[i];
        atoms[i].SpeciesCode = z > 0 ? 10000 * FindContentEntry(content, z) : 0;
    }
}

void LabelAtomsBySpecies(AtomArray& atoms, const ContentList& content) {
    std::map<int, int> serial;
    for (auto& a : atoms) {
        const int s = a.SpeciesCode / 10000;
        std::string symbol = "Q";
        if (s >= 1 && s <= static_cast<int>(content.size())) symbol = std::string(Trimmed(content[static_cast<std::size_t>(s - 1)].symbol));
        // An ion's symbol keeps its element letters only.
        while (!symbol.empty() && !IsLetter(symbol.back())) symbol.pop_back();
        const int n = ++serial[s];
        a.Label = Padded(symbol + std::to_string(n), 16);
    }
}

void SetSiteMultiplicity(AtomArray& atoms, bool move, float tolerance) {
    if (SymmetryData.generalPositionCount < 1 || SymmetryData.opCount < 1) {
        for (auto& a : atoms) a.SiteFactor = 1.0f;
        return;
    }
    const float savedTolerance = SpecialPositionTolerance;
    if (tolerance >= 0) SpecialPositionTolerance = tolerance;
    // The metric of the cell as it stands now.
    metricMarker = -1;
    SetupCellMetric();
    for (auto& a : atoms) {
        std::array<float, 11> in{}, out{};
        in[0] = a.X;
        in[1] = a.Y;
        in[2] = a.Z;
        in[10] = 1.0f;
        std::array<int, 10> codes{};
        SiteSymmetryList list;
        SpecialPositionConstraints(list, in, out, codes, std::string(4, ' '), 0, 0, 1);
        a.SiteFactor = out[10] > 0 ? out[10] : 1.0f;
        if (move) {
            a.X = out[0];
            a.Y = out[1];
            a.Z = out[2];
        }
    }
    SpecialPositionTolerance = savedTolerance;
}

} // namespace vek
