// Reflection records: the generated unique list against cctbx's
// miller.build_set counts, absences and phase-restriction codes; the
// packed store; the record file; structure factors of a model.
#include "ModelTestSupport.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/model/ReflectionRecords.h"

#include <cstdio>
#include <set>

namespace vek {
namespace {

struct GroupCase {
    const char* symbol;
    std::array<float, 6> cell;
    int count; // cctbx miller.build_set(anomalous_flag=False, d_min=1.7 Å)
};

TEST(ReflectionRecords, GeneratedListsMatchTheUniqueSetsOfCctbx) {
    const GroupCase cases[] = {
        {"P 1 21 1", {7.773f, 8.722f, 10.86f, 90, 103, 90}, 174},
        {"C 1 2/c 1", {7.169f, 29.97f, 6.807f, 90, 103.7f, 90}, 151},
        {"P 1", {8, 9.372f, 14.74f, 82.62f, 81.53f, 81.73f}, 465},
        {"P 21 21 21", {9.172f, 9.588f, 10.55f, 90, 90, 90}, 134},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.symbol);
        UseGroup(c.symbol);
        UseCell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        ReflectionArray records;
        int n = 0;
        std::array<int, 3> maxIndex{};
        GenerateReflectionRecords(0.0f, 0.08650519f, records, n, maxIndex);
        EXPECT_EQ(n, c.count);
        ASSERT_EQ(static_cast<int>(records.size()), n);
        std::set<std::array<int, 3>> seen;
        float previous = 0;
        for (const ReflectionRecord& r : records) {
            const int h = RecordInt(r, RefH), k = RecordInt(r, RefK), l = RecordInt(r, RefL);
            EXPECT_TRUE(seen.insert({h, k, l}).second);
            EXPECT_LE(RecordReal(r, RefS2), 0.08650519f);
            EXPECT_GE(RecordReal(r, RefTwoTheta), previous); // sorted by 2 theta
            previous = RecordReal(r, RefTwoTheta);
            const int code = RecordInt(r, RefPhaseAttribute);
            if (SymmetryData.centro == 1) EXPECT_EQ(code, 13);
            if (std::string(c.symbol) == "C 1 2/c 1") EXPECT_EQ((h + k) % 2, 0) << h << " " << k << " " << l;
            if (std::string(c.symbol) == "P 1 21 1" && h == 0 && l == 0) EXPECT_EQ(k % 2, 0);
            if (std::string(c.symbol) == "P 1") {
                EXPECT_EQ(code, 1);
                EXPECT_EQ(RecordInt(r, RefMultiplicity), 1);
            }
        }
        EXPECT_GE(maxIndex[0], 1);
    }
    // P 1 21 1: h0l reflections are centric (0 or 180), 0k0 absent for odd k;
    // 2 theta for Cu K alpha.
    UseGroup("P 1 21 1");
    UseCell(7.773f, 8.722f, 10.86f, 90, 103, 90);
    ReflectionArray records;
    int n = 0;
    std::array<int, 3> maxIndex{};
    GenerateReflectionRecords(0.0f, 0.08650519f, records, n, maxIndex);
    for (const ReflectionRecord& r : records) {
        const int k = RecordInt(r, RefK);
        const int code = RecordInt(r, RefPhaseAttribute);
        if (k == 0) EXPECT_NE(code, 1) << RecordInt(r, RefH) << " " << RecordInt(r, RefL);
        else EXPECT_EQ(code, 1);
        const double s2 = RecordReal(r, RefS2);
        EXPECT_NEAR(RecordReal(r, RefTwoTheta), 2 * std::asin(std::sqrt(s2) * 1.54056) * 57.295776, 1e-3);
    }
    // A limit below the first reflection: nothing, the array released.
    GenerateReflectionRecords(0.0f, 1e-5f, records, n, maxIndex);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(CountReflectionRecords(records), 0);
}

TEST(ReflectionRecords, PackingTheStoreAndTheRecordFile) {
    UseGroup("P -1");
    UseCell(10, 10, 10, 90, 90, 90);
    RiflessiSet& s = Riflessi;
    const int n = 3;
    s.hkl.Release();
    s.multiplicity.Release();
    s.sinTheta2.Release();
    s.fObs.Release();
    s.phaseCurrent.Release();
    s.phase2.Release();
    s.hkl.Allocate(3, n, 0);
    s.multiplicity.Allocate(n, 1);
    s.sinTheta2.Allocate(n, 0.01f);
    s.fObs.Allocate(n, 5.0f);
    s.phaseCurrent.Allocate(n, 90);
    s.phase2.Allocate(n, 270);
    for (int j = 1; j <= n; ++j) {
        s.hkl(1, j) = j;
        s.hkl(2, j) = -j;
        s.hkl(3, j) = 2 * j;
    }
    ReflectionCounts.nrefl = 0;
    ReflectionArray records;
    PackReflectionArray(records);
    EXPECT_FALSE(records.Allocated()); // no reflections: released
    ReflectionCounts.nrefl = n;
    PackReflectionArray(records);
    ASSERT_EQ(CountReflectionRecords(records), n);
    EXPECT_EQ(RecordInt(records[1], RefH), 2);
    EXPECT_EQ(RecordInt(records[1], RefK), -2);
    EXPECT_EQ(RecordInt(records[1], RefL), 4);
    EXPECT_EQ(RecordInt(records[1], RefPhaseAttribute), 270); // the store's second phase
    EXPECT_FLOAT_EQ(RecordReal(records[1], RefFo), 5.0f);
    // Packing again at the same size keeps an earlier Fc; the phase comes
    // from the store again.
    SetRecordReal(records[0], RefFc, 42.0f);
    SetRecordInt(records[0], RefPhase, 7);
    PackReflectionArray(records);
    EXPECT_FLOAT_EQ(RecordReal(records[0], RefFc), 42.0f);
    EXPECT_EQ(RecordInt(records[0], RefPhase), 90);

    // The file gives every field back bit for bit, reserved ones too.
    records[2].Words[12] = 0xdeadbeef;
    records[2].Words[15] = 0x01020304;
    const std::string path = ::testing::TempDir() + "reflections.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WriteReflectionRecords(f, records));
    std::fclose(f);
    ReflectionArray back;
    ERROR_TYPE error;
    f = std::fopen(path.c_str(), "rb");
    ReadReflectionRecords(f, back, error);
    std::fclose(f);
    EXPECT_FALSE(error.error);
    EXPECT_EQ(back, records);
    // An empty file is an error; a count of 0 leaves the array alone.
    f = std::fopen(path.c_str(), "wb");
    std::fclose(f);
    f = std::fopen(path.c_str(), "rb");
    ReadReflectionRecords(f, back, error);
    std::fclose(f);
    EXPECT_TRUE(error.error);
    EXPECT_NE(error.message.find("Error on reading reflections"), std::string::npos);
    f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(WriteReflectionRecords(f, ReflectionArray{}));
    std::fclose(f);
    f = std::fopen(path.c_str(), "rb");
    ReadReflectionRecords(f, back, error);
    std::fclose(f);
    EXPECT_FALSE(error.error);
    EXPECT_EQ(back, records);
    // A damaged count (far more records than the file holds) and a file cut
    // short are errors; the array read before stays whole.
    for (const int32_t count : {int32_t{0x7fffffff}, int32_t{4}}) {
        SCOPED_TRACE(count);
        f = std::fopen(path.c_str(), "wb");
        std::fwrite(&count, sizeof count, 1, f);
        std::fwrite(records[0].Words.data(), sizeof records[0].Words, 1, f);
        std::fclose(f);
        f = std::fopen(path.c_str(), "rb");
        ReadReflectionRecords(f, back, error);
        std::fclose(f);
        EXPECT_TRUE(error.error);
        EXPECT_EQ(back, records);
    }
    ReflectionCounts.nrefl = 0;
}

TEST(ReflectionRecords, StructureFactorsOfTheScatteringAtoms) {
    UseGroup("P -1");
    UseCell(10, 11, 12, 90, 95, 90);
    CrystalData.nSpecies = 1;
    CrystalData.speciesZ(1) = 6;
    ReflectionArray records;
    int n = 0;
    std::array<int, 3> maxIndex{};
    GenerateReflectionRecords(0.0f, 0.05f, records, n, maxIndex);
    ASSERT_GT(n, 10);
    for (ReflectionRecord& r : records) SetRecordReal(r, RefFo, 3.5f);
    const ReflectionArray before = records;
    AtomArray atoms = AtomsAt({Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.4f, 0.1f, 0.25f), Vec3f(0.7f, 0.6f, 0.1f)});
    for (AtomRecord& a : atoms) {
        a.SpeciesCode = 10000;
        a.Biso = 2;
    }
    atoms[2].SpeciesCode = 0; // no species: takes no part
    const AtomArray given = atoms;
    ReflectionArray mixed = records;
    ReflectionStructureFactors(mixed, atoms);
    EXPECT_EQ(atoms, given);
    AtomArray two(atoms.begin(), atoms.begin() + 2);
    ReflectionArray plain = records;
    ReflectionStructureFactors(plain, two);
    EXPECT_EQ(mixed, plain);
    bool anyFc = false;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        const int phase = RecordInt(mixed[i], RefPhase);
        EXPECT_TRUE(phase == 0 || phase == 180) << phase; // centrosymmetric
        anyFc = anyFc || RecordReal(mixed[i], RefFc) > 1;
        // Only Fc and phase change.
        for (int field : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16})
            EXPECT_EQ(mixed[i].Words[static_cast<std::size_t>(field - 1)], before[i].Words[static_cast<std::size_t>(field - 1)]);
    }
    EXPECT_TRUE(anyFc);
    // One carbon at the origin: Fc is 2 f exp(-B s^2) (two operators).
    ReflectionArray single = records;
    AtomArray origin = AtomsAt({Vec3f(0, 0, 0)});
    origin[0].SpeciesCode = 10000;
    ReflectionStructureFactors(single, origin);
    for (const ReflectionRecord& r : single) EXPECT_NEAR(RecordReal(r, RefFc), 12.0f, 1e-3f); // Z, no form-factor table
    // Atoms without species only: Fc 0 and phase 0.
    for (AtomRecord& a : atoms) a.SpeciesCode = 0;
    ReflectionStructureFactors(mixed, atoms);
    for (const ReflectionRecord& r : mixed) {
        EXPECT_EQ(RecordReal(r, RefFc), 0.0f);
        EXPECT_EQ(RecordInt(r, RefPhase), 0);
    }
    CrystalData.nSpecies = 0;
}

} // namespace
} // namespace vek
