// Moving a group of atoms next to a reference atom.
#include "core/model/GroupToReference.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/SymmetryImages.h"

namespace vek {

bool MoveGroupToReference(AtomArray& atoms, const std::vector<int32_t>& group, const Vec3f& reference, int32_t& op,
                          std::array<int32_t, 3>& t) {
    op = 1;
    t = {0, 0, 0};
    const int ops = SymmetryData.generalPositionCount;
    std::vector<int32_t> members;
    for (int32_t i : group)
        if (i >= 1 && static_cast<std::size_t>(i) <= atoms.size()) members.push_back(i);
    if (members.empty() || ops < 1) return false;
    CellParams p{};
    for (int k = 1; k <= 6; ++k) p[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f orth = OrthMatrix_AstarX(p);
    const Vec3f ref = orth * reference;
    // The images of every operator, without reduction into the cell.
    std::vector<std::vector<Vec3f>> images(static_cast<std::size_t>(ops));
    for (int e = 1; e <= ops; ++e)
        for (int32_t i : members)
            images[static_cast<std::size_t>(e - 1)].push_back(SymmetryImageOfPoint(e, PositionOf(atoms[static_cast<std::size_t>(i - 1)])));
    float best = 9999.0f;
    for (int tz = -2; tz <= 2; ++tz)
        for (int ty = -2; ty <= 2; ++ty)
            for (int tx = -2; tx <= 2; ++tx) {
                const Vec3f shift(static_cast<float>(tx), static_cast<float>(ty), static_cast<float>(tz));
                for (int e = 1; e <= ops; ++e)
                    for (const Vec3f& x : images[static_cast<std::size_t>(e - 1)]) {
                        const Vec3f d = orth * (x + shift) - ref;
                        const float s = d.dot(d);
                        if (s < best) {
                            best = s;
                            op = e;
                            t = {tx, ty, tz};
                        }
                    }
            }
    const Vec3f shift(static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]));
    AtomArray moved;
    AtomImageArray marks;
    for (std::size_t k = 0; k < members.size(); ++k) {
        AtomRecord& a = atoms[static_cast<std::size_t>(members[k] - 1)];
        SetPosition(a, images[static_cast<std::size_t>(op - 1)][k] + shift);
        moved.push_back(a);
        marks.push_back(AtomImage{members[k], op, 0});
    }
    if (op != 1) {
        RotateAnisoToImages(moved, marks);
        for (std::size_t k = 0; k < members.size(); ++k) atoms[static_cast<std::size_t>(members[k] - 1)].Uaniso = moved[k].Uaniso;
    }
    return true;
}

} // namespace vek
