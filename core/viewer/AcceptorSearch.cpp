// The nearest acceptor image of a hydrogen bond.
#include "core/viewer/AcceptorSearch.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/HydrogenPlacement.h"
#include "core/model/SymmetryImages.h"
#include "core/viewer/ContactSearch.h"
#include "core/viewer/ModelContacts.h"

#include <cmath>
#include <limits>

namespace vek {

void NearestAcceptorImage(const AtomArray& atoms, int32_t donor, BondRecord& result, AtomRecord& image,
                          const BondArray& bonds) {
    result = MakeBond(0, 0, 0.0f);
    result.Length = std::numeric_limits<float>::max();
    image = AtomRecord{};
    const int n = static_cast<int>(atoms.size());
    const int ops = SymmetryData.generalPositionCount;
    if (n < 1 || ops < 1 || donor < 1 || donor > n) return;
    RebuildHBondMasks();
    CellParams p{};
    for (int k = 1; k <= 6; ++k) p[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f orth = OrthMatrix_AstarX(p);
    const AtomRecord& d = atoms[static_cast<std::size_t>(donor - 1)];
    const Vec3f xd = PositionOf(d);
    const Vec3f cd = orth * xd;
    const int zd = AtomicNumberOf(d);
    BondSeparationTables tables; // built at the first acceptor of the donor's own image
    for (int32_t j = 1; j <= n; ++j) {
        const AtomRecord& a = atoms[static_cast<std::size_t>(j - 1)];
        const int zj = AtomicNumberOf(a);
        if (zj < 0 || zj >= static_cast<int>(HBondMasks.AcceptorMask.size()) || HBondMasks.AcceptorMask[static_cast<std::size_t>(zj)] == 0)
            continue;
        int separation = -1; // worked out when first needed
        for (int op = 1; op <= ops; ++op) {
            const Vec3f x = SymmetryImageOfPoint(op, PositionOf(a));
            const Translation3 t0{static_cast<int32_t>(std::round(xd(1) - x(1))), static_cast<int32_t>(std::round(xd(2) - x(2))),
                                  static_cast<int32_t>(std::round(xd(3) - x(3)))};
            for (int tx = -1; tx <= 1; ++tx)
                for (int ty = -1; ty <= 1; ++ty)
                    for (int tz = -1; tz <= 1; ++tz) {
                        const Translation3 t{t0[0] + tx, t0[1] + ty, t0[2] + tz};
                        if (SymmetryCode(op, t) == 1555) {
                            if (separation < 0) {
                                if (tables.next.empty()) tables = BuildBondSeparationTables(bonds, n);
                                separation = BondSeparation(j, donor, tables);
                            }
                            if (separation <= 4) continue;
                        }
                        const Vec3f xc = x + Vec3f(static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]));
                        ContactRecord r;
                        TestHBond(j, donor, orth * xc, cd, zj, zd, 1, 1, r);
                        if (r.Atom1 == 0 || !(r.Length < result.Length)) continue;
                        result = MakeBond(donor, j, r.Length);
                        image = a;
                        SetPosition(image, xc);
                    }
        }
    }
}

void InstallAcceptorSearch() {
    SetHydrogenBondAcceptorSearch([](const AtomArray& atoms, const BondArray& bonds, int32_t donor, Vec3f& acceptor) {
        BondRecord result;
        AtomRecord image;
        NearestAcceptorImage(atoms, donor, result, image, bonds);
        if (result.Atom1 == 0) return false;
        acceptor = PositionOf(image);
        return true;
    });
}

} // namespace vek
