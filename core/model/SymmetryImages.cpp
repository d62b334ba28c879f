// Symmetry codes, atom-image lists and symmetry images of atoms.
#include "core/model/SymmetryImages.h"

#include "core/crystal/SymmetryData.h"
#include "core/model/AnnealingServices.h"
#include "core/model/AtomArrays.h"
#include "core/model/BondArrays.h"
#include "core/model/CrystalGeometry.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace vek {

ModelCellMatricesBlock ModelCellMatrices;

int32_t SymmetryCode(int32_t n, const Translation3& t) {
    return n * 1000 + (t[0] + 5) * 100 + (t[1] + 5) * 10 + (t[2] + 5);
}

Translation3 SymmetryTranslation(int32_t code) {
    const int32_t r = code % 1000;
    return {r / 100 - 5, (r % 100) / 10 - 5, r % 10 - 5};
}

int32_t SymmetryOperatorOf(int32_t code) { return code / 1000; }

int32_t ShiftSymmetryCode(int32_t code, const Translation3& shift) {
    Translation3 t = SymmetryTranslation(code);
    for (int k = 0; k < 3; ++k) t[static_cast<std::size_t>(k)] += shift[static_cast<std::size_t>(k)];
    return SymmetryCode(SymmetryOperatorOf(code), t);
}

void SymmetryTranslationRange(const std::vector<int32_t>& codes, Translation3& lowest, Translation3& highest) {
    lowest = highest = {0, 0, 0};
    if (codes.empty()) return;
    lowest = highest = SymmetryTranslation(codes.front());
    for (std::size_t i = 1; i < codes.size(); ++i) {
        const Translation3 t = SymmetryTranslation(codes[i]);
        for (std::size_t k = 0; k < 3; ++k) {
            lowest[k] = std::min(lowest[k], t[k]);
            highest[k] = std::max(highest[k], t[k]);
        }
    }
}

bool ImageInList(const AtomImage& image, const AtomImageArray& list) {
    return std::any_of(list.begin(), list.end(), [&](const AtomImage& e) {
        return e.AtomNumber == image.AtomNumber && e.SymCode == image.SymCode;
    });
}

void CopyAtomImageArray(AtomImageArray& target, const AtomImageArray& source) {
    ResizeAtomImageArray(target, 0);
    ResizeAtomImageArray(target, static_cast<int>(source.size()), false);
    std::copy(source.begin(), source.end(), target.begin());
}

void PruneAtomImages(AtomImageArray& list, const std::vector<int32_t>& keep) {
    std::vector<int32_t> number(keep.size() + 1, 0);
    int32_t next = 0;
    for (std::size_t i = 0; i < keep.size(); ++i)
        if (keep[i] > 0) number[i + 1] = ++next;
    std::vector<AtomImage> kept;
    for (const AtomImage& e : list) {
        if (e.AtomNumber < 1 || static_cast<std::size_t>(e.AtomNumber) > keep.size()) continue;
        const int32_t n = number[static_cast<std::size_t>(e.AtomNumber)];
        if (n > 0) kept.push_back({n, e.OperatorNumber, e.SymCode});
    }
    ResizeAtomImageArray(list, static_cast<int>(kept.size()), false);
    std::copy(kept.begin(), kept.end(), list.begin());
}

void DropDeletedImages(AtomImageArray& list) {
    const auto deleted = std::count_if(list.begin(), list.end(), [](const AtomImage& e) { return e.OperatorNumber == 0; });
    if (deleted == 0) return;
    std::vector<AtomImage> rest;
    for (const AtomImage& e : list)
        if (e.OperatorNumber != 0) rest.push_back(e);
    ResizeAtomImageArray(list, static_cast<int>(rest.size()), false);
    if (rest.empty()) ResizeAtomImageArray(list, -1);
    std::copy(rest.begin(), rest.end(), list.begin());
}

namespace {

bool HaveOperator(int32_t n) {
    return n >= 1 && n <= std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions);
}

Vec3f Image(int32_t n, const Vec3f& x) {
    if (!HaveOperator(n)) return x;
    const Mat3i& r = SymmetryData.rot(n);
    const Vec3f& t = SymmetryData.trans(n);
    Vec3f y;
    for (int i = 1; i <= 3; ++i)
        y(i) = ((0.0f + static_cast<float>(r(i, 1)) * x(1)) + static_cast<float>(r(i, 2)) * x(2)) +
               static_cast<float>(r(i, 3)) * x(3) + t(i);
    return y;
}


} // namespace

void RotateAnisoToImages(AtomArray& atoms, const AtomImageArray& images) {
    const std::size_t n = std::min(atoms.size(), images.size());
    for (std::size_t k = 0; k < n; ++k) {
        AtomRecord& a = atoms[k];
        if (!(a.Uaniso[0] > 0) || !HaveOperator(images[k].OperatorNumber)) continue;
        const Mat3i& ri = SymmetryData.rot(images[k].OperatorNumber);
        Mat3f r;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) r(i, j) = static_cast<float>(ri(i, j));
        const auto& u = a.Uaniso;
        const Mat3f ut = Mat3f::FromRows(u[0], u[3], u[4], u[3], u[1], u[5], u[4], u[5], u[2]);
        const Mat3f v = r * ut * r.Transposed();
        a.Uaniso = {v(1, 1), v(2, 2), v(3, 3), v(1, 2), v(1, 3), v(2, 3)};
    }
}

void ExpandBondsToImages(const AtomArray& atoms, const AtomImageArray& images, const BondArray& asymBonds,
                         BondArray& out) {
    const std::size_t n = std::min(atoms.size(), images.size());
    if (!atoms.Allocated() || n == 0 || asymBonds.empty()) return;
    // The expanded atoms of every atom of the asymmetric unit, in order.
    std::map<int32_t, std::vector<int32_t>> imagesOf;
    for (std::size_t p = 0; p < n; ++p) imagesOf[images[p].AtomNumber].push_back(static_cast<int32_t>(p + 1));
    BondArray made;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const BondRecord& b : asymBonds) {
        // The images of both ends, grouped by code; pairs within a group in
        // the order first atom, second atom.
        std::map<int32_t, std::vector<int32_t>> byCode;
        for (int32_t end : {b.Atom1, b.Atom2}) {
            if (end == b.Atom2 && b.Atom1 == b.Atom2) break;
            const auto it = imagesOf.find(end);
            if (it == imagesOf.end()) continue;
            for (int32_t p : it->second) byCode[images[static_cast<std::size_t>(p - 1)].SymCode].push_back(p);
        }
        pairs.clear();
        for (auto& [code, members] : byCode) {
            std::sort(members.begin(), members.end());
            for (std::size_t x = 0; x < members.size(); ++x)
                for (std::size_t y = x + 1; y < members.size(); ++y) pairs.emplace_back(members[x], members[y]);
        }
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [p, q] : pairs) made.push_back(MakeBond(p, q, b.Length));
    }
    CopyBondArray(made, out);
}

void ApplySymmetryToAtoms(int32_t n, AtomArray& atoms) {
    for (AtomRecord& a : atoms) SetPosition(a, Image(n, PositionOf(a)));
}

AtomArray SymmetryImageOfAtoms(int32_t n, const AtomArray& atoms) {
    AtomArray out;
    ResizeAtomArray(out, static_cast<int>(atoms.size()));
    for (std::size_t i = 0; i < atoms.size(); ++i) SetPosition(out[i], Image(n, PositionOf(atoms[i])));
    return out;
}

AtomRecord SymmetryImageOfAtom(int32_t n, const AtomRecord& atom) {
    AtomRecord r;
    SetPosition(r, Image(n, PositionOf(atom)));
    return r;
}

Vec3f SymmetryImageOfPoint(int32_t n, const Vec3f& x) { return Image(n, x); }

void ApplyOperatorToPoint(Vec3f& x, const RealOperator& m) {
    Vec3f y;
    for (int i = 0; i < 3; ++i)
        y(i + 1) = ((0.0f + m[static_cast<std::size_t>(i)] * x(1)) + m[static_cast<std::size_t>(3 + i)] * x(2)) +
                   m[static_cast<std::size_t>(6 + i)] * x(3) + m[static_cast<std::size_t>(9 + i)];
    x = y;
}

void ApplyOperatorToAtoms(AtomArray& atoms, const RealOperator& m) {
    for (AtomRecord& a : atoms) {
        Vec3f x = PositionOf(a);
        ApplyOperatorToPoint(x, m);
        SetPosition(a, x);
    }
}

void RotateAtomsRandomly(AtomArray& atoms, float u1, float u2, float u3) {
    if (atoms.empty()) return;
    const auto& mc = ModelCellMatrices;
    Vec3f c(0, 0, 0);
    for (AtomRecord& a : atoms) {
        const Vec3f x = mc.Orth * PositionOf(a);
        SetPosition(a, x);
        c = c + x;
    }
    c = c * (1.0f / static_cast<float>(atoms.size()));
    const Mat3f q = RotationFromUniform(u1, u2, u3);
    for (AtomRecord& a : atoms) SetPosition(a, mc.Frac * (q * (PositionOf(a) - c) + c));
}

void InitSymmetryAtomList(AtomImageArray& images, int n) {
    ResizeAtomImageArray(images, n, false);
    for (std::size_t k = 0; k < images.size(); ++k) images[k] = {static_cast<int32_t>(k + 1), 1, 1555};
}

void InitExpandedModel(const AtomArray& atoms, const BondArray& bonds, AtomArray& targetAtoms, BondArray& targetBonds,
                       AtomImageArray& images) {
    ResizeAtomArray(targetAtoms, 0);
    ResizeBondArray(targetBonds, 0);
    ResizeAtomImageArray(images, 0);
    CopyAtomArray(atoms, targetAtoms);
    InitSymmetryAtomList(images, static_cast<int>(atoms.size()));
    CopyBondArray(bonds, targetBonds);
}

void AppendSymmetryCopy(AtomArray& atoms, BondArray& bonds, AtomImageArray& images, int32_t p,
                        const std::array<float, 12>& op, const Translation3& shift, const std::vector<int32_t>* list) {
    const int n = static_cast<int>(atoms.size());
    AtomArray work;
    BondArray workBonds;
    std::vector<int32_t> from;
    if (list) {
        for (int32_t i : *list)
            if (i >= 1 && i <= n) {
                work.push_back(atoms[static_cast<std::size_t>(i - 1)]);
                from.push_back(i);
            }
        if (!bonds.empty()) BondsAmongAtoms(bonds, *list, workBonds);
    } else {
        work = atoms;
        workBonds = bonds;
        for (int i = 1; i <= n; ++i) from.push_back(i);
    }
    ApplyOperatorToAtoms(work, op);
    ShiftAtoms(work, Vec3f(static_cast<float>(shift[0]), static_cast<float>(shift[1]), static_cast<float>(shift[2])));
    for (const AtomRecord& a : work) atoms.push_back(a);
    AppendBonds(bonds, workBonds, n);
    const int32_t code = SymmetryCode(p, shift);
    for (int32_t i : from) {
        const int32_t source = static_cast<std::size_t>(i) <= images.size() ? images[static_cast<std::size_t>(i - 1)].AtomNumber : i;
        images.push_back({source, p, code});
    }
}

void RandomAtomPositions(AtomArray& atoms) {
    std::vector<float> r;
    for (AtomRecord& a : atoms) {
        RandomNumbersInRange(r, 3, 0.0f, 1.0f);
        SetPosition(a, Vec3f(r[0], r[1], r[2]));
    }
}

} // namespace vek
