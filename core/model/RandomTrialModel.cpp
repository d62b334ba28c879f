// Random trial model and species of peaks.
#include "core/model/RandomTrialModel.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/AnnealingServices.h"
#include "core/model/AtomArrays.h"
#include "core/model/Connectivity.h"
#include "core/model/Fragments.h"
#include "core/model/Neighbours.h"
#include "core/model/SymmetryImages.h"

#include <cmath>

namespace vek {

namespace {

Vec3f RandomPoint() {
    std::vector<float> u;
    RandomNumbersInRange(u, 3, 0.0f, 1.0f);
    return Vec3f(u[0], u[1], u[2]);
}

void RandomlyTurned(AtomArray& fragment) {
    std::vector<float> u;
    RandomNumbersInRange(u, 3, 0.0f, 1.0f);
    RotateAtomsRandomly(fragment, u[0], u[1], u[2]);
}

AtomRecord AtomAt(const Vec3f& p) {
    AtomRecord a;
    a.X = p(1);
    a.Y = p(2);
    a.Z = p(3);
    return a;
}

int GeneralPositions() { return std::max<int32_t>(1, SymmetryData.generalPositionCount); }

// The next round(count / divisor) atoms per species, heaviest species
// first (order: species indices by decreasing atomic number, element 0
// unused); atoms left over copy the last one given a species.
template <class Entry>
void SpeciesHeaviestFirstToAtoms(AtomArray& atoms, const std::vector<int>& order, Entry entry) {
    const std::size_t n = atoms.size();
    std::size_t k = 0;
    for (std::size_t r = 1; r < order.size() && k < n; ++r) {
        const int s = order[r];
        int c = 0;
        if (!entry(s, c, nullptr)) continue;
        for (int m = 0; m < c && k < n; ++m) entry(s, c, &atoms[k++]);
    }
    if (k == 0) return;
    for (std::size_t m = k; m < n; ++m) {
        atoms[m].SpeciesCode = atoms[k - 1].SpeciesCode;
        atoms[m].Element = atoms[k - 1].Element;
    }
}

} // namespace

bool BuildRandomTrialModel(int f, AtomArray& atoms, BondArray& bonds, float d, float theta, const RandomTrialOptions& o) {
    if (f < 1 || f > 3) return false;
    bonds.clear();
    bonds.SetAllocated(false);
    const int ops = GeneralPositions();
    int n = o.AtomCount;
    if (n < 0) {
        float heavy = 0;
        for (int s = 1; s <= CrystalData.nSpecies && s <= kMaxSpecies; ++s)
            if (CrystalData.speciesZ(s) > 1) heavy += static_cast<float>(CrystalData.speciesInCell(s));
        n = static_cast<int>(std::lround(heavy / static_cast<float>(ops)));
    }
    const CellRecord cell = CurrentCellRecord();
    ModelCellMatrices.Orth = cell.OrthMatrixOfCell();
    ModelCellMatrices.Frac = cell.FracMatrixOfCell();
    const Mat3f& frac = ModelCellMatrices.Frac;
    const int m = n / f, r = n % f;

    auto triple = [&](AtomArray& three, BondArray& twoBonds) {
        three.clear();
        twoBonds.clear();
        PlaceFirstZMatrixAtoms(three, d, theta, frac, RandomPoint(), twoBonds);
        RandomlyTurned(three);
    };
    if (f == 1) {
        ResizeAtomArray(atoms, m, false);
        for (int k = 1; k <= m; ++k) {
            AtomRecord& a = atoms[static_cast<std::size_t>(k - 1)];
            a = AtomAt(RandomPoint());
            if (k == 1 || o.ContactDistance <= 0) continue;
            AtomArray placed(atoms.begin(), atoms.begin() + k);
            for (int redraw = 0; redraw < 20 && !AtomsWithinDistance(placed, k, o.ContactDistance, 2).empty(); ++redraw) {
                a = AtomAt(RandomPoint());
                placed[static_cast<std::size_t>(k - 1)] = a;
            }
        }
    } else if (f == 2) {
        atoms.clear();
        const BondArray pairBond{MakeBond(1, 2, d)};
        for (int k = 0; k < m; ++k) {
            const Vec3f p = RandomPoint();
            AtomArray pair{AtomAt(frac * Vec3f(0, 0, 0) + p), AtomAt(frac * Vec3f(d, 0, 0) + p)};
            RandomlyTurned(pair);
            AppendAtoms(atoms, pair, &bonds, &pairBond);
        }
    } else {
        atoms.clear();
        AtomArray three;
        BondArray twoBonds;
        for (int k = 0; k < m; ++k) {
            triple(three, twoBonds);
            AppendAtoms(atoms, three, &bonds, &twoBonds);
        }
    }
    if (r == 1) {
        AppendAtoms(atoms, AtomArray{AtomAt(RandomPoint())});
    } else if (r == 2) {
        AtomArray three;
        BondArray twoBonds;
        triple(three, twoBonds);
        three.resize(2);
        BondArray joining;
        for (const BondRecord& b : twoBonds)
            if (b.Atom1 <= 2 && b.Atom2 <= 2) joining.push_back(b);
        AppendAtoms(atoms, three, &bonds, &joining);
    }

    SpeciesHeaviestFirstToAtoms(atoms, SpeciesHeaviestFirst(), [&](int s, int& c, AtomRecord* a) {
        if (CrystalData.speciesZ(s) == 1 && !o.IncludeHydrogens) return false;
        c = static_cast<int>(std::lround(static_cast<float>(CrystalData.speciesInCell(s)) / static_cast<float>(ops)));
        if (a) a->SpeciesCode = s * 10000;
        return true;
    });
    NumberAtomLabels(atoms);
    return true;
}

void AssignSpeciesToPeaks(AtomArray& atoms, const ContentList& content, int divisor, bool includeHydrogens) {
    const float dv = static_cast<float>(divisor == 0 ? 1 : divisor);
    std::vector<int> z;
    for (const ElementRecord& e : content) z.push_back(e.atomicNumber);
    SpeciesHeaviestFirstToAtoms(atoms, SpeciesHeaviestFirst(z), [&](int s, int& c, AtomRecord* a) {
        const ElementRecord& e = content[static_cast<std::size_t>(s - 1)];
        if (e.atomicNumber == 1 && !includeHydrogens) return false;
        c = static_cast<int>(std::lround(e.countInCell / dv));
        if (a) {
            a->SpeciesCode = s * 10000;
            a->Element = e.tableIndex;
        }
        return true;
    });
    NumberAtomLabels(atoms);
}

} // namespace vek
