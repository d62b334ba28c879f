// Site factors, volumes and cell conversion.
#include "core/model/SiteFactors.h"

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/AtomArrays.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/SymmetryImages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdio>

namespace vek {

namespace {

int GeneralPositions() { return std::max(1, std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions)); }

std::vector<Vec3f> Equivalents(const AtomRecord& a) {
    std::vector<Vec3f> e;
    for (int k = 1; k <= GeneralPositions(); ++k) e.push_back(SymmetryImageOfPoint(k, PositionOf(a)));
    return e;
}

void SiteFactorsOver(AtomArray& atoms, float tol, const std::vector<int32_t>& list) {
    const Mat3f& g = CrystalData.metricG;
    for (int32_t i : list) atoms[static_cast<std::size_t>(i - 1)].SiteFactor = 1.0f;
    for (std::size_t p = 0; p < list.size(); ++p) {
        AtomRecord& a = atoms[static_cast<std::size_t>(list[p] - 1)];
        const std::vector<Vec3f> eq = Equivalents(a);
        for (std::size_t q = p; q < list.size(); ++q) {
            AtomRecord& b = atoms[static_cast<std::size_t>(list[q] - 1)];
            if (b.SpeciesCode != a.SpeciesCode) continue;
            for (std::size_t k = 0; k < eq.size(); ++k) {
                if (k == 0 && q == p) continue;
                const float d = MinimumImageLength(PositionOf(b), eq[k], g);
                if (!(d < tol)) continue;
                a.SiteFactor += tol - d;
                if (q != p) b.SiteFactor += tol - d;
            }
        }
    }
    for (int32_t i : list) atoms[static_cast<std::size_t>(i - 1)].SiteFactor = 1.0f / atoms[static_cast<std::size_t>(i - 1)].SiteFactor;
}

} // namespace

void SiteFactorsFromSymmetry(AtomArray& atoms, float tol) {
    std::vector<int32_t> all(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) all[i] = static_cast<int32_t>(i + 1);
    SiteFactorsOver(atoms, tol, all);
}

void SiteFactorsFromSymmetry_Selected(AtomArray& atoms, float tol, const std::vector<int32_t>& list) {
    std::vector<int32_t> valid;
    for (int32_t i : list)
        if (i >= 1 && static_cast<std::size_t>(i) <= atoms.size()) valid.push_back(i);
    SiteFactorsOver(atoms, tol, valid);
}

void SiteFactorsByCounting(AtomArray& atoms, float tol) {
    const Mat3f& g = CrystalData.metricG;
    for (AtomRecord& a : atoms) {
        const std::vector<Vec3f> eq = Equivalents(a);
        std::vector<char> distinct(eq.size(), 1);
        for (std::size_t j = 0; j < eq.size(); ++j) {
            if (!distinct[j]) continue;
            for (std::size_t i = j + 1; i < eq.size(); ++i)
                if (distinct[i] && MinimumImageLength(eq[j], eq[i], g) <= tol) distinct[i] = 0;
        }
        a.SiteFactor = static_cast<float>(std::count(distinct.begin(), distinct.end(), 1)) / static_cast<float>(eq.size());
    }
    for (const AtomRecord& a : atoms)
        std::printf(" OCC.%s %g\n", std::string(Trimmed(a.Label)).c_str(), static_cast<double>(a.SiteFactor));
}

float VolumePerAtom(const AtomArray& atoms, int nops, float volume) {
    double sum = 0;
    for (const AtomRecord& a : atoms)
        if (AtomicNumberOf(a) != 1) sum += static_cast<double>(a.Occupancy) * a.SiteFactor;
    if (!(sum > 0) || nops <= 0) return 0.0f;
    return static_cast<float>(volume / (nops * sum));
}

float VolumePerContentAtom(const std::vector<std::string>& symbols, const std::vector<int>& counts, float volume) {
    long sum = 0;
    for (std::size_t i = 0; i < symbols.size() && i < counts.size(); ++i)
        if (!SameTextNoCase(Trimmed(symbols[i]), "H")) sum += counts[i];
    return sum > 0 ? volume / static_cast<float>(sum) : 0.0f;
}

bool IsMetalAtom(const AtomRecord& atom) {
    switch (AtomicNumberOf(atom)) {
    case 1: case 2: case 6: case 7: case 8: case 9: case 10: case 15: case 16: case 17: case 18:
    case 35: case 36: case 53: case 54: case 86: return false;
    default: return true;
    }
}

float OccupancyWeightedElementMean(const AtomArray& atoms, float p) {
    std::vector<int> positions;
    positions.reserve(atoms.size());
    for (const AtomRecord& a : atoms) {
        const int32_t s = SpeciesOf(a);
        std::string symbol = "Q";
        if (s >= 1 && s <= std::min(CrystalData.nSpecies, kMaxSpecies)) {
            const std::string stored(CrystalData.speciesSymbol(s));
            symbol = std::string(Trimmed(stored));
        }
        positions.push_back(FindElementBySymbol(symbol));
    }
    ContentList list;
    ContentFromAtomElements(list, positions);
    double sumW = 0, sumWv = 0;
    for (const ElementRecord& e : list) {
        double w = 0;
        for (const AtomRecord& a : atoms)
            if (a.Element == e.tableIndex) w += static_cast<double>(a.Occupancy) * a.SiteFactor;
        w *= e.atomicNumber;
        sumW += w;
        sumWv += w * e.xrayA[1];
    }
    if (!(sumW > 0)) return 0.0f;
    return static_cast<float>(p * sumWv / sumW);
}

void TransformAtomsToCell(AtomArray& atoms, const CellRecord& a, const CellRecord& b) {
    TransformAtoms(atoms, OrthMatrix_AstarX(b.CopyCellParameters()).Inverse() * OrthMatrix_AstarX(a.CopyCellParameters()));
}

} // namespace vek
