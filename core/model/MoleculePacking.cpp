// The molecular packing display.
#include "core/model/MoleculePacking.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/AtomArrays.h"
#include "core/model/AtomDeletion.h"
#include "core/model/AtomSetGeometry.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"
#include "core/model/DofGroups.h"
#include "core/model/Fragments.h"
#include "core/model/ImportServices.h"
#include "core/model/SymmetryImages.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vek {

namespace {

bool Inside(const AtomRecord& a, const Vec3f& lo, const Vec3f& hi) {
    const Vec3f x = PositionOf(a);
    for (int k = 1; k <= 3; ++k)
        if (x(k) < lo(k) || x(k) > hi(k)) return false;
    return true;
}

float MetricSquare(const Vec3f& d, const Mat3f& g) { return d.dot(g * d); }

} // namespace

void PackMolecules(const AtomArray& modelAtoms, AtomArray& displayAtoms, const BondArray& modelBonds,
                   BondArray& displayBonds, AtomImageArray& displayImages, const std::array<float, 3>& range, int mode) {
    if (modelAtoms.empty()) return;
    displayAtoms.clear();
    displayBonds.clear();
    if (!BondDistanceTable.Allocated()) InitBondDistanceTable();
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f orth = OrthMatrix_AstarX(cell);
    const Mat3f g = CellMetricTensor(cell);
    std::array<int, 3> reach{};
    Vec3f lo, hi;
    for (int k = 0; k < 3; ++k) {
        const float r = range[static_cast<std::size_t>(k)];
        reach[static_cast<std::size_t>(k)] = r > 0 ? static_cast<int>(std::ceil(r + 1.0f)) : 1;
        lo(k + 1) = -r;
        hi(k + 1) = 1.0f + r;
    }
    const std::size_t nModel = modelAtoms.size();
    DofGroupList molecules;
    if (nModel < 300) {
        int count = 0;
        SetupFragmentDofs(modelAtoms, modelBonds, count, molecules);
    } else {
        std::vector<int32_t> all(nModel);
        for (std::size_t i = 0; i < nModel; ++i) all[i] = static_cast<int32_t>(i + 1);
        AddDofGroup(molecules, modelAtoms, all);
    }
    const int ops = std::max(1, SymmetryData.generalPositionCount);
    std::vector<int32_t> boundaries{0};
    std::vector<std::size_t> copyMolecule;
    std::map<int32_t, std::vector<std::size_t>> shownOf; // model atom -> display atoms (from 0)
    for (std::size_t m = 0; m < molecules.size(); ++m) {
        const DofGroup& mol = molecules[m];
        BondArray own;
        SubsetBonds(mol, modelBonds, own);
        for (int s = 1; s <= ops; ++s) {
            AtomArray base = mol.atoms;
            ApplySymmetryToAtoms(s, base);
            const Vec3f t0 = AtomCentroid(base);
            for (int ta = -reach[0]; ta <= reach[0]; ++ta)
                for (int tb = -reach[1]; tb <= reach[1]; ++tb)
                    for (int tc = -reach[2]; tc <= reach[2]; ++tc) {
                        AtomArray copy = base;
                        BondArray bonds = own;
                        ShiftAtoms(copy, Vec3f(static_cast<float>(ta), static_cast<float>(tb), static_cast<float>(tc)));
                        const Translation3 t{static_cast<int32_t>(std::lround(ta + t0(1))),
                                             static_cast<int32_t>(std::lround(tb + t0(2))),
                                             static_cast<int32_t>(std::lround(tc + t0(3)))};
                        std::vector<int32_t> drop(copy.size(), 0);
                        for (std::size_t k = 0; k < copy.size(); ++k) {
                            const int32_t atom = mol.atomIndex[k];
                            copy[k].Image = {atom, s, SymmetryCode(s, t)};
                            if (nModel >= 601) continue;
                            for (std::size_t d : shownOf[atom])
                                if (MetricSquare(PositionOf(copy[k]) - PositionOf(displayAtoms[d]), g) < 0.09f) drop[k] = 1;
                        }
                        if (std::all_of(drop.begin(), drop.end(), [](int32_t f) { return f == 1; })) continue;
                        if (mode == 1) {
                            bool left = false;
                            for (std::size_t k = 0; k < copy.size(); ++k) {
                                if (!Inside(copy[k], lo, hi)) drop[k] = 1;
                                left = left || drop[k] == 0;
                            }
                            if (!left) continue;
                            DeleteFlaggedAtoms(copy, drop, 1, &bonds);
                        } else {
                            DeleteFlaggedAtoms(copy, drop, 1, &bonds);
                            bool keep = false;
                            if (mode == 2) {
                                const Vec3f c = ComputeCentroid(copy);
                                keep = c(1) >= lo(1) && c(1) <= hi(1) && c(2) >= lo(2) && c(2) <= hi(2) && c(3) >= lo(3) &&
                                       c(3) <= hi(3);
                            } else if (mode == 3) {
                                keep = std::any_of(copy.begin(), copy.end(), [&](const AtomRecord& a) { return Inside(a, lo, hi); });
                            } else if (mode == 4) {
                                keep = std::all_of(copy.begin(), copy.end(), [&](const AtomRecord& a) { return Inside(a, lo, hi); });
                            }
                            if (!keep) continue;
                        }
                        const std::size_t first = displayAtoms.size();
                        AppendAtoms(displayAtoms, copy, &displayBonds, &bonds);
                        for (std::size_t k = first; k < displayAtoms.size(); ++k) shownOf[displayAtoms[k].Image[0]].push_back(k);
                        boundaries.push_back(static_cast<int32_t>(displayAtoms.size()));
                        copyMolecule.push_back(m);
                    }
        }
    }
    if (displayAtoms.empty()) return;
    if (nModel < 300) {
        // Bonds between neighbouring copies, at zero tolerances.
        std::vector<float> radius(molecules.size());
        for (std::size_t m = 0; m < molecules.size(); ++m) {
            AtomArray cart = molecules[m].atoms;
            TransformAtoms(cart, orth);
            radius[m] = EnclosingSphere(cart);
        }
        AtomArray cart = displayAtoms;
        TransformAtoms(cart, orth);
        const std::size_t copies = boundaries.size() - 1;
        std::vector<AtomArray> copyAtoms(copies);
        std::vector<Vec3f> centre(copies);
        for (std::size_t i = 0; i < copies; ++i) {
            copyAtoms[i].assign(cart.begin() + boundaries[i], cart.begin() + boundaries[i + 1]);
            centre[i] = ComputeCentroid(copyAtoms[i]);
        }
        for (std::size_t i = 0; i < copies; ++i)
            for (std::size_t j = i + 1; j < copies; ++j) {
                const Vec3f d = centre[i] - centre[j];
                if (std::sqrt(d.dot(d)) > radius[copyMolecule[i]] + radius[copyMolecule[j]] + 4.0f) continue;
                BondArray between;
                BondsBetweenAtomSets(copyAtoms[i], copyAtoms[j], between);
                for (BondRecord& b : between) {
                    b.Atom1 += boundaries[i];
                    b.Atom2 += boundaries[j];
                }
                AppendBonds(displayBonds, between);
            }
    }
    ResizeAtomImageArray(displayImages, static_cast<int>(displayAtoms.size()), false);
    for (std::size_t k = 0; k < displayAtoms.size(); ++k)
        displayImages[k] = AtomImage{displayAtoms[k].Image[0], displayAtoms[k].Image[1], displayAtoms[k].Image[2]};
    RotateAnisoToImages(displayAtoms, displayImages);
}

} // namespace vek
