// Symmetry codes, image lists and symmetry images of atom records.
#include "core/model/SymmetryImages.h"

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/CrystalGeometry.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

TEST(SymmetryCodes, EncodeDecodeShiftAndRange) {
    struct Case {
        int32_t op;
        Translation3 t;
        int32_t code;
    } const cases[] = {{1, {0, 0, 0}, 1555}, {2, {0, -1, 1}, 2546}, {3, {-5, 4, 0}, 3095}, {48, {1, 1, 1}, 48666}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SymmetryCode(c.op, c.t), c.code);
        EXPECT_EQ(SymmetryTranslation(c.code), c.t);
        EXPECT_EQ(SymmetryOperatorOf(c.code), c.op);
    }
    // A component outside -5..+4 does not come back.
    EXPECT_NE(SymmetryTranslation(SymmetryCode(1, {5, 0, 0})), (Translation3{5, 0, 0}));
    EXPECT_EQ(ShiftSymmetryCode(1555, {1, 0, -1}), 1654);
    Translation3 lo, hi;
    SymmetryTranslationRange({1555, 2446, 1565}, lo, hi);
    EXPECT_EQ(lo, (Translation3{-1, -1, 0}));
    EXPECT_EQ(hi, (Translation3{0, 1, 1}));
    SymmetryTranslationRange({2446}, lo, hi);
    EXPECT_EQ(lo, hi);
}

TEST(SymmetryCodes, ImageListMaintenance) {
    AtomImageArray list;
    EXPECT_FALSE(ImageInList({1, 1, 1555}, list));
    ResizeAtomImageArray(list, 4);
    list[0] = {1, 1, 1555};
    list[1] = {2, 1, 1555};
    list[2] = {3, 2, 2555};
    list[3] = {3, 1, 1655};
    EXPECT_TRUE(ImageInList({3, 7, 2555}, list)); // the operator number is not compared
    EXPECT_FALSE(ImageInList({2, 1, 2555}, list));
    AtomImageArray copy;
    CopyAtomImageArray(copy, list);
    EXPECT_EQ(copy, list);
    PruneAtomImages(copy, {1, 0, 1});
    ASSERT_EQ(CountAtomImages(copy), 3);
    EXPECT_EQ(copy[0].AtomNumber, 1);
    EXPECT_EQ(copy[1].AtomNumber, 2);
    EXPECT_EQ(copy[2].AtomNumber, 2);
    EXPECT_EQ(copy[2].SymCode, 1655);
    const AtomImage* storage = list.data();
    DropDeletedImages(list);
    EXPECT_EQ(list.data(), storage);
    EXPECT_EQ(CountAtomImages(list), 4);
    list[1].OperatorNumber = 0;
    DropDeletedImages(list);
    ASSERT_EQ(CountAtomImages(list), 3);
    EXPECT_EQ(list[1].AtomNumber, 3);
    for (auto& e : list) e.OperatorNumber = 0;
    DropDeletedImages(list);
    EXPECT_EQ(CountAtomImages(list), 0);
    EXPECT_TRUE(list.Allocated());
}

TEST(SymmetryCodes, BondsExpandOverImagesWithEqualCodes) {
    AtomArray atoms;
    ResizeAtomArray(atoms, 5);
    AtomImageArray images{{1, 1, 1555}, {2, 1, 1555}, {1, 2, 2555}, {2, 2, 2555}, {2, 2, 2556}};
    BondArray asym{MakeBond(1, 2, 1.43f)};
    BondArray out;
    ExpandBondsToImages(atoms, images, asym, out);
    ASSERT_EQ(CountBonds(out), 2);
    EXPECT_EQ(out[0], (BondRecord{1, 2, 1.43f, 0.3f, 0}));
    EXPECT_EQ(out[1], (BondRecord{3, 4, 1.43f, 0.3f, 0}));
    // No bonds: the output stays as it was.
    BondArray none;
    ExpandBondsToImages(atoms, images, none, out);
    EXPECT_EQ(CountBonds(out), 2);
}

TEST(SymmetryImages, OperatorsTensorsAndRotations) {
    UseGroup("P 21/c");
    AtomRecord a;
    a.X = 0.1f;
    a.Y = 0.2f;
    a.Z = 0.3f;
    a.Biso = 3.0f;
    a.Label = "C1              ";
    a.Uaniso = {0.02f, 0.03f, 0.04f, 0.005f, -0.002f, 0.007f};
    AtomArray atoms{a};
    ApplySymmetryToAtoms(1, atoms);
    EXPECT_EQ(atoms[0], a);
    // The image record carries only the position.
    const AtomRecord img = SymmetryImageOfAtom(2, a);
    AtomRecord expect;
    const Vec3f x = SymmetryImageOfPoint(2, Vec3f(0.1f, 0.2f, 0.3f));
    expect.X = x(1);
    expect.Y = x(2);
    expect.Z = x(3);
    EXPECT_EQ(img, expect);
    // The tensor turned by each general position equals R U Rᵀ.
    for (int32_t op = 1; op <= SymmetryData.generalPositionCount; ++op) {
        SCOPED_TRACE(op);
        AtomArray one{a};
        RotateAnisoToImages(one, AtomImageArray{{1, op, SymmetryCode(op, {0, 0, 0})}});
        const Mat3i& r = SymmetryData.rot(op);
        const float u[3][3] = {{0.02f, 0.005f, -0.002f}, {0.005f, 0.03f, 0.007f}, {-0.002f, 0.007f, 0.04f}};
        float v[3][3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l) v[i][j] += static_cast<float>(r(i + 1, k + 1) * r(j + 1, l + 1)) * u[k][l];
        const std::array<float, 6> want{v[0][0], v[1][1], v[2][2], v[0][1], v[0][2], v[1][2]};
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(one[0].Uaniso[k], want[k], 1e-7f);
    }
    AtomArray iso{AtomRecord{}};
    iso[0].Uaniso = {0, 0.01f, 0.01f, 0.001f, 0, 0};
    const auto before = iso[0].Uaniso;
    RotateAnisoToImages(iso, AtomImageArray{{1, 2, 2555}});
    EXPECT_EQ(iso[0].Uaniso, before);

    // A real operator shifting by one cell along a.
    AtomArray moved{a};
    ApplyOperatorToAtoms(moved, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0});
    EXPECT_FLOAT_EQ(moved[0].X, 1.1f);
    EXPECT_EQ(moved[0].Y, a.Y);

    // A centring translation is not reduced into the cell.
    UseGroup("C 2");
    int32_t centring = 0;
    for (int32_t op = 1; op <= SymmetryData.generalPositionCount; ++op)
        if (SymmetryData.rot(op) == Mat3i::Identity() && SymmetryData.trans(op) == Vec3f(0.5f, 0.5f, 0)) centring = op;
    ASSERT_GT(centring, 0);
    const Vec3f c = SymmetryImageOfPoint(centring, Vec3f(0.9f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(c(1), 1.4f);
    EXPECT_FLOAT_EQ(c(2), 1.0f);
}

TEST(SymmetryImages, RandomRotationKeepsCentroidAndDistances) {
    const float r = 3.14159265f / 180;
    // A monoclinic cell: a along x, c in the xz plane.
    ModelCellMatrices.Orth = Mat3f::FromRows(7.78f, 0, 10.86f * std::cos(102.9f * r), 0, 8.7f, 0, 0, 0,
                                             10.86f * std::sin(102.9f * r));
    ModelCellMatrices.Frac = ModelCellMatrices.Orth.Inverse();
    AtomArray atoms;
    ResizeAtomArray(atoms, 4);
    const float xyz[4][3] = {{0.1f, 0.2f, 0.3f}, {0.25f, 0.1f, 0.4f}, {0.3f, 0.35f, 0.2f}, {0.05f, 0.4f, 0.45f}};
    for (std::size_t i = 0; i < 4; ++i) {
        atoms[i].X = xyz[i][0];
        atoms[i].Y = xyz[i][1];
        atoms[i].Z = xyz[i][2];
    }
    const AtomArray before = atoms;
    RotateAtomsRandomly(atoms, 0.3f, 0.8f, 0.6f);
    const Mat3f& o = ModelCellMatrices.Orth;
    Vec3f c0(0, 0, 0), c1(0, 0, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        c0 = c0 + o * Vec3f(before[i].X, before[i].Y, before[i].Z);
        c1 = c1 + o * Vec3f(atoms[i].X, atoms[i].Y, atoms[i].Z);
        for (std::size_t j = i + 1; j < 4; ++j) {
            const float d0 = MatrixDistance(Vec3f(before[i].X, before[i].Y, before[i].Z),
                                            Vec3f(before[j].X, before[j].Y, before[j].Z), o);
            const float d1 = MatrixDistance(Vec3f(atoms[i].X, atoms[i].Y, atoms[i].Z),
                                            Vec3f(atoms[j].X, atoms[j].Y, atoms[j].Z), o);
            EXPECT_NEAR(d0, d1, 1e-4f);
        }
    }
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(c0(k), c1(k), 1e-4f);
    AtomArray single{before[0]};
    RotateAtomsRandomly(single, 0.9f, 0.1f, 0.5f);
    EXPECT_NEAR(single[0].X, before[0].X, 1e-6f);
    EXPECT_NEAR(single[0].Z, before[0].Z, 1e-6f);
    ModelCellMatrices.Reset();
}

TEST(SymmetryImages, ExpandedModelsAndCopies) {
    AtomArray source;
    ResizeAtomArray(source, 3);
    for (std::size_t k = 0; k < 3; ++k) SetPosition(source[k], Vec3f(0.1f * static_cast<float>(k + 1), 0.2f, 0.3f));
    const BondArray sourceBonds{MakeBond(1, 2), MakeBond(2, 3)};
    AtomArray atoms;
    BondArray bonds;
    AtomImageArray images;
    InitExpandedModel(source, sourceBonds, atoms, bonds, images);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[2], (AtomImage{3, 1, 1555}));
    const std::array<float, 12> inversion{-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0};
    AppendSymmetryCopy(atoms, bonds, images, 2, inversion, {0, 0, 0});
    ASSERT_EQ(atoms.size(), 6u);
    EXPECT_FLOAT_EQ(atoms[3].X, -0.1f);
    EXPECT_EQ(images[3], (AtomImage{1, 2, 2555}));
    EXPECT_EQ(images[5], (AtomImage{3, 2, 2555}));
    EXPECT_EQ(bonds.size(), 4u);
    EXPECT_EQ(bonds[2].Atom1, 4);
    const std::array<float, 12> identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<int32_t> list{2, 3};
    AppendSymmetryCopy(atoms, bonds, images, 1, identity, {1, 0, -1}, &list);
    ASSERT_EQ(atoms.size(), 8u);
    EXPECT_EQ(images[6], (AtomImage{2, 1, 1654}));
    ASSERT_EQ(bonds.size(), 5u);
    EXPECT_EQ(bonds[4].Atom1, 7);
    EXPECT_EQ(bonds[4].Atom2, 8);
    EXPECT_FLOAT_EQ(atoms[6].X, 1.2f);
    EXPECT_FLOAT_EQ(atoms[6].Z, -0.7f);
    InitSymmetryAtomList(images, 0);
    EXPECT_FALSE(images.Allocated());
    EXPECT_EQ(ShiftBondAtoms(BondRecord{3, 4, 1.5f, 0.3f, 0}, 10), (BondRecord{13, 14, 1.5f, 0.3f, 0}));
    EXPECT_TRUE(SameAtomPair(MakeBond(1, 2), MakeBond(2, 1)));
    RandomAtomPositions(source);
    for (const auto& a : source) {
        EXPECT_GE(a.X, 0.0f);
        EXPECT_LT(a.Z, 1.0f);
    }
}

} // namespace
} // namespace vek
