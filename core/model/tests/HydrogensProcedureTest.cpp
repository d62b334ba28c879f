// The automatic hydrogens procedure on the shared model arrays: sucrose
// stripped of its hydrogens gets them back parent by parent through the
// dialog's calls, and the requests that replace, keep or remove a
// parent's hydrogens leave a consistent model.
#include "core/model/HydrogensProcedure.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/data/ZubiModel.h"
#include "core/model/AtomArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/Connectivity.h"
#include "core/model/HydrogenGeometry.h"
#include "core/model/ModelRecords.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace vek {
namespace {

using Z = std::size_t;

Vec3f Frac(int32_t i) { return {Atomi.AtPosition(1, Z(i)), Atomi.AtPosition(2, Z(i)), Atomi.AtPosition(3, Z(i))}; }
float Distance(const Vec3f& p, const Vec3f& q) {
    Vec3f d = q - p;
    for (int k = 1; k <= 3; ++k) d(k) -= std::nearbyint(d(k));
    const Vec3f c = CrystalData.orthMatrix * d;
    return std::sqrt(c.dot(c));
}
std::string Label(int32_t i) { return std::string(Trimmed(Atomi.AtLabel.Get(Z(i)))); }

class HydrogensProcedure : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        InitBondDistanceTable();
        HydrogenColumns.Reset();
        HydrogenDefaults.Reset();
        HydrogenWork.Reset();
    }
    void TearDown() override {
        AllocHydroStuff(2);
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        HydrogenColumns.Reset();
        HydrogenWork.Reset();
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        ImportFixture::TearDown();
    }
    std::string Listing() const {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, listing_)) > 0) s.append(buf, n);
        std::fseek(listing_, 0, SEEK_END);
        return s;
    }

    // Sucrose without its hydrogens as the current model, with its bonds;
    // the published hydrogens by parent (their fractional positions).
    void LoadStrippedSucrose() {
        const AtomArray all = ImportFixtureAtoms("sucrose.res");
        ASSERT_EQ(all.size(), 45u);
        AtomArray heavy;
        std::vector<Vec3f> hydrogens;
        for (const AtomRecord& a : all) {
            if (AtomicNumberOf(a) == 1) hydrogens.push_back(PositionOf(a));
            else heavy.push_back(a);
        }
        ASSERT_EQ(heavy.size(), 23u);
        BondArray bonds;
        FindBonds(heavy, &bonds, CurrentCellRecord());
        ImportState.AtomsPerAsu = 45;
        AllocAtomi(1);
        AtomCounts.AtomCount = static_cast<int32_t>(heavy.size());
        UnpackAtomArray(heavy);
        for (Z i = 1; i <= heavy.size(); ++i) {
            Atomi.AtOccupancy(i) = 1.0f;
            Atomi.AtLabelNumber(i) = 0;
        }
        Atomi.AtBondList(1) = static_cast<int32_t>(bonds.size());
        for (Z b = 1; b <= bonds.size(); ++b) {
            Atomi.AtBondList(3 * b - 1) = bonds[b - 1].Atom1;
            Atomi.AtBondList(3 * b) = bonds[b - 1].Atom2;
            Atomi.AtBondList(3 * b + 1) = 1;
        }
        published_.assign(heavy.size() + 1, {});
        for (const Vec3f& h : hydrogens) {
            int32_t best = 0;
            float dmin = 1.3f;
            for (int32_t i = 1; i <= static_cast<int32_t>(heavy.size()); ++i)
                if (Distance(Frac(i), h) < dmin) dmin = Distance(Frac(i), h), best = i;
            ASSERT_NE(best, 0);
            published_[Z(best)].push_back(h);
        }
    }
    // The riding hydrogens of a parent, in atom order.
    static std::vector<int32_t> HydrogensOf(int32_t p) {
        std::vector<int32_t> h;
        for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i)
            if (Z(i) <= HydrogenColumns.ParentAtom.size() && HydrogenColumns.ParentAtom[Z(i - 1)] == p) h.push_back(i);
        return h;
    }
    // The X-H distance of the placement table for the proposal.
    static float TableDistance(int32_t p, int32_t code) {
        AtomRecord a;
        a.SpeciesCode = Atomi.AtCode(Z(p));
        const int z = AtomicNumberOf(a);
        int type = 0;
        if (z == 8) type = 7;
        else if (code == 33) type = 1;
        else if (code == 32) type = 2;
        else if (code == 31) type = 3;
        else if (code == 21) type = 5;
        return XHDistance(a, type);
    }
    // Every bond joins two atoms of the model and every riding hydrogen is
    // bonded to its parent exactly once.
    static void ExpectConsistentBonds() {
        const int32_t n = AtomCounts.AtomCount, nb = Atomi.AtBondList(1);
        std::map<int32_t, int> hydrogenBonds;
        for (int32_t b = 1; b <= nb; ++b) {
            const int32_t i = Atomi.AtBondList(Z(3 * b - 1)), j = Atomi.AtBondList(Z(3 * b));
            ASSERT_TRUE(i >= 1 && i <= n && j >= 1 && j <= n) << "bond " << b;
            if (HydrogenColumns.ParentAtom[Z(j - 1)] == i) ++hydrogenBonds[j];
        }
        for (int32_t i = 1; i <= n; ++i)
            if (HydrogenColumns.ParentAtom[Z(i - 1)] >= 1) EXPECT_EQ(hydrogenBonds[i], 1) << Label(i);
    }
    // Every hydrogen of the whole model from the proposals, parent by parent
    // as the dialog hands them on.
    void PlaceAllProposed() {
        for (int32_t p = 1; p <= 23; ++p) {
            int32_t status = 0;
            PrepareAutomaticHydrogens(status);
            ASSERT_EQ(status, 0);
            const HydrogenSummary s = HydrogenSummaryOf(p);
            if (s.NeighbourCount < 1 || s.Hydrogens < 1) continue;
            const float d = TableDistance(p, s.Proposal);
            EXPECT_EQ(geometriac(p, s.Hybridisation, s.Hydrogens, 0, d), 0) << Label(p);
        }
    }

    std::FILE* listing_ = nullptr;
    std::vector<std::vector<Vec3f>> published_;
};

// Sucrose stripped of H: each parent gets the published number of
// hydrogens (but for hydroxyl oxygens whose C-O bond is shorter than the
// 1.42 A of the rule, which read as carbonyl oxygens), at the table's X-H
// distance, each C-H near a published hydrogen of its parent.
TEST_F(HydrogensProcedure, SucroseGetsItsHydrogensBack) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadStrippedSucrose();
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    std::map<int32_t, HydrogenSummary> proposed;
    for (int32_t p = 1; p <= 23; ++p) proposed[p] = HydrogenSummaryOf(p);
    PlaceAllProposed();
    int shortHydroxyls = 0, placed = 0;
    for (int32_t p = 1; p <= 23; ++p) {
        SCOPED_TRACE(Label(p));
        const std::vector<int32_t> h = HydrogensOf(p);
        const HydrogenSummary& s = proposed[p];
        if (s.Proposal == 40) {
            ++shortHydroxyls;
            EXPECT_TRUE(h.empty());
            EXPECT_EQ(published_[Z(p)].size(), 1u);
            continue;
        }
        ASSERT_EQ(h.size(), published_[Z(p)].size());
        const float d = TableDistance(p, s.Proposal);
        for (int32_t k : h) {
            ++placed;
            EXPECT_NEAR(Distance(Frac(p), Frac(k)), d, 1e-3f);
            EXPECT_EQ(Atomi.AtCode(Z(k)), HydrogenSpecies() * 10000);
            EXPECT_EQ(Label(k), "H" + std::to_string(Atomi.AtLabelNumber(Z(k))));
            EXPECT_NEAR(Atomi.AtBiso(Z(k)), 1.3f * Atomi.AtBiso(Z(p)), 1e-5f);
            if (AtomicNumberAt(p) != 6) continue; // C-H only: hydroxyl hydrogens turn freely
            float best = 9;
            for (const Vec3f& r : published_[Z(p)]) best = std::min(best, Distance(Frac(k), r));
            // The methylene pair lies as in the refined model; a tertiary
            // hydrogen opposite the sum of the unit bond vectors departs from
            // the refined model's equal angles by up to 0.155 A (C23).
            EXPECT_LT(best, h.size() == 2 ? 0.03f : 0.16f);
        }
    }
    EXPECT_LE(shortHydroxyls, 2);
    EXPECT_EQ(AtomCounts.AtomCount, 23 + placed);
    // Serials run 1, 2, ... in the order of placement.
    for (int32_t i = 24; i <= AtomCounts.AtomCount; ++i) EXPECT_EQ(Atomi.AtLabelNumber(Z(i)), i - 23);
    ExpectConsistentBonds();
    EXPECT_NE(Listing().find(" Procedure for the Generation of Hydrogen Atom(s)"), std::string::npos);
    EXPECT_NE(Listing().find("H atom(s) calculated in  sp3 configuration "), std::string::npos);
}

// Requests on a CH2 carbon: a new count replaces the hydrogens (deleted,
// then appended with new serials), the same count moves them in place with
// their serials, "No hydrogens" keeps them, sp3 without hydrogens removes
// them; a count beyond the free positions is refused.
TEST_F(HydrogensProcedure, RequestsReplaceKeepAndRemoveAParentsHydrogens) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadStrippedSucrose();
    PlaceAllProposed();
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    int32_t ch2 = 0;
    for (int32_t p = 1; p <= 23 && !ch2; ++p)
        if (HydrogenSummaryOf(p).Proposal == 32 && HydrogensOf(p).size() == 2) ch2 = p;
    ASSERT_NE(ch2, 0);
    const std::string parent = Label(ch2);
    const int32_t n0 = AtomCounts.AtomCount;
    const int32_t lastSerial = Atomi.AtLabelNumber(Z(n0));
    const float d = TableDistance(ch2, 32);
    auto prepare = [&] {
        PrepareAutomaticHydrogens(status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(HydrogenSummaryOf(ch2).NeighbourCount, 2);
    };

    // sp2 with two hydrogens: one free position only.
    prepare();
    EXPECT_EQ(geometriac(ch2, 2, 2, 0, d), 1);
    EXPECT_EQ(AtomCounts.AtomCount, n0);

    // sp3 with one hydrogen: the two go, one comes at the end.
    prepare();
    EXPECT_EQ(geometriac(ch2, 3, 1, 0, d), 0);
    EXPECT_EQ(Label(ch2), parent);
    std::vector<int32_t> h = HydrogensOf(ch2);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(AtomCounts.AtomCount, n0 - 1);
    EXPECT_EQ(h[0], AtomCounts.AtomCount);
    EXPECT_EQ(Atomi.AtLabelNumber(Z(h[0])), lastSerial + 1);
    EXPECT_NEAR(Distance(Frac(ch2), Frac(h[0])), d, 1e-3f);
    ExpectConsistentBonds();

    // sp3 with two again, then the same request: kept atoms, moved in place.
    prepare();
    EXPECT_EQ(geometriac(ch2, 3, 2, 0, d), 0);
    h = HydrogensOf(ch2);
    ASSERT_EQ(h.size(), 2u);
    const std::vector<int32_t> serials{Atomi.AtLabelNumber(Z(h[0])), Atomi.AtLabelNumber(Z(h[1]))};
    EXPECT_EQ(serials[1], serials[0] + 1);
    const int32_t n1 = AtomCounts.AtomCount;
    const int32_t next = HydrogenDefaults.NextSerial;
    prepare();
    EXPECT_EQ(geometriac(ch2, 3, 2, 0, d), 0);
    EXPECT_EQ(HydrogensOf(ch2), h);
    EXPECT_EQ(AtomCounts.AtomCount, n1);
    EXPECT_EQ(Atomi.AtLabelNumber(Z(h[0])), serials[0]);
    EXPECT_EQ(Atomi.AtLabelNumber(Z(h[1])), serials[1]);
    EXPECT_EQ(HydrogenDefaults.NextSerial, next);
    ExpectConsistentBonds();

    // "No hydrogens" keeps them; sp3 without hydrogens removes them.
    prepare();
    EXPECT_EQ(geometriac(ch2, 9, 0, 0, d), 0);
    EXPECT_EQ(HydrogenColumns.HydrogenRequest[Z(ch2 - 1)], 99);
    EXPECT_EQ(HydrogensOf(ch2).size(), 2u);
    prepare();
    EXPECT_EQ(geometriac(ch2, 3, 0, 0, d), 0);
    EXPECT_TRUE(HydrogensOf(ch2).empty());
    EXPECT_EQ(AtomCounts.AtomCount, n1 - 2);
    EXPECT_EQ(Label(ch2), parent);
    ExpectConsistentBonds();
    // The work arrays are freed after each request.
    EXPECT_FALSE(HydroStuff.HydroInt1.allocated());
}

// A hydroxyl oxygen asked for a water molecule gets two hydrogens, for the
// alcoholic group one, both by the methyl construction.
TEST_F(HydrogensProcedure, WaterAndAlcoholicGroupOnAnOxygen) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadStrippedSucrose();
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    int32_t o = 0;
    for (int32_t p = 1; p <= 23 && !o; ++p)
        if (HydrogenSummaryOf(p).Proposal == 51) o = p;
    ASSERT_NE(o, 0);
    EXPECT_EQ(geometriac(o, 6, 2, 0, 0.96f), 0);
    EXPECT_EQ(HydrogensOf(o).size(), 2u);
    PrepareAutomaticHydrogens(status);
    EXPECT_EQ(geometriac(o, 5, 1, 0, 0.96f), 0);
    const std::vector<int32_t> h = HydrogensOf(o);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(Distance(Frac(o), Frac(h[0])), 0.96f, 1e-3f);
}

// The dialog's text for a parent with three neighbours: three bond lines,
// two empty lines, three angle lines, four empty lines, then blanks.
TEST_F(HydrogensProcedure, DialogTextAndQueries) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadStrippedSucrose();
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    int32_t c3 = 0;
    for (int32_t p = 1; p <= 23 && !c3; ++p)
        if (HydrogenSummaryOf(p).NeighbourCount == 3 && HydrogenSummaryOf(p).Proposal == 31) c3 = p;
    ASSERT_NE(c3, 0);
    HydrogenDialogText buffer;
    int32_t nhyb = 0;
    float distch = 0;
    ASSERT_EQ(init_hydro(c3, buffer, nhyb, distch), 0);
    EXPECT_EQ(nhyb, 3);
    EXPECT_FLOAT_EQ(distch, 0.96f);
    EXPECT_EQ(std::string(Trimmed(buffer.Label)), Label(c3));
    const std::string text = buffer.Text.substr(0, buffer.Text.find('\0'));
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 13u); // 3 + 2 + 3 + 4 + the closing blanks
    for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[Z(k)].size(), 29u) << lines[Z(k)];
    EXPECT_TRUE(lines[3].empty() && lines[4].empty());
    for (int k = 5; k < 8; ++k) EXPECT_EQ(lines[Z(k)].size(), 39u) << lines[Z(k)];
    for (int k = 8; k < 12; ++k) EXPECT_TRUE(lines[Z(k)].empty());
    EXPECT_EQ(lines[12], std::string(39, ' '));
    EXPECT_EQ(HydrogenWork.MarkedAtoms2D.size(), 4u);
    EXPECT_EQ(Display2D.PickMarkList, HydrogenWork.MarkedAtoms2D); // crosses on the parent and its neighbours
    ParentGeometryRecord g;
    ParentGeometry(c3, g);
    EXPECT_EQ(g.NeighbourCount, 3);
    EXPECT_EQ(g.Hybridisation, 3);
    EXPECT_EQ(g.Hydrogens, 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Distance(Frac(c3), Frac(g.Neighbours[Z(k)])), g.Lengths[Z(k)], 1e-4f);
    EXPECT_GT(g.Angles[0][1], 90.0f);
    EXPECT_EQ(g.Angles[0][1], g.Angles[1][0]);
    EXPECT_EQ(AtomicNumberAt(c3), 6);
    EXPECT_EQ(init_hydro(0, buffer, nhyb, distch), -1);
    EXPECT_EQ(buffer.Text.substr(0, 40), "No atom suitable for Hydrogen Generation");
}

// A parent's request and a riding hydrogen's parent live with the model:
// stored, then loaded back into emptied arrays as in a new session, the
// preparation finds them again (the riding hydrogens are set apart from
// the neighbours, the "No hydrogens" request holds); they travel through
// the model's atom records too, and a model that never had them gets none.
TEST_F(HydrogensProcedure, RequestsAndParentsSurviveAStoreAndLoadOfTheModel) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadStrippedSucrose();
    PlaceAllProposed();
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    int32_t ch2 = 0, other = 0;
    for (int32_t p = 1; p <= 23; ++p) {
        if (!ch2 && HydrogenSummaryOf(p).Proposal == 32 && HydrogensOf(p).size() == 2) ch2 = p;
        else if (!other && HydrogenSummaryOf(p).Proposal == 31 && HydrogensOf(p).size() == 1) other = p;
    }
    ASSERT_TRUE(ch2 && other);
    ASSERT_EQ(geometriac(other, 9, 0, 0, 0.96f), 0);
    PrepareAutomaticHydrogens(status);
    const int32_t n = AtomCounts.AtomCount;
    const std::vector<int32_t> requests(HydrogenColumns.HydrogenRequest.begin(), HydrogenColumns.HydrogenRequest.begin() + n);
    const std::vector<int32_t> parents(HydrogenColumns.ParentAtom.begin(), HydrogenColumns.ParentAtom.begin() + n);
    ASSERT_EQ(requests[Z(other - 1)], 99);
    ASSERT_EQ(HydrogenSummaryOf(ch2).NeighbourCount, 2);
    StoreCurrentModel();
    AtomArray records;
    PackSharedAtoms(records);

    auto newSession = [&] {
        HydrogenColumns.Reset();
        HydrogenWork.Reset();
        for (Z i = 1; i <= Z(n); ++i) Atomi.AtColumn26(i) = Word4::FromInt(0), Atomi.AtCode(i) = 0;
        AtomCounts.AtomCount = 0;
    };
    auto expectBack = [&] {
        ASSERT_EQ(AtomCounts.AtomCount, n);
        PrepareAutomaticHydrogens(status);
        for (int32_t i = 1; i <= n; ++i) {
            SCOPED_TRACE(Label(i));
            EXPECT_EQ(HydrogenColumns.ParentAtom[Z(i - 1)], parents[Z(i - 1)]);
            EXPECT_EQ(HydrogenColumns.HydrogenRequest[Z(i - 1)], requests[Z(i - 1)]);
        }
        EXPECT_EQ(HydrogenSummaryOf(ch2).NeighbourCount, 2);
        EXPECT_EQ(HydrogenSummaryOf(other).RequestedHybridisation, 9);
    };
    {
        SCOPED_TRACE("model record");
        newSession();
        LoadCurrentModel();
        expectBack();
    }
    {
        SCOPED_TRACE("atom records");
        newSession();
        AtomCounts.AtomCount = n;
        UnpackAtomArray(records);
        expectBack();
    }
    // Records of another source carry no fields: the hydrogens are the
    // model's neighbours again.
    AtomArray plain = records;
    for (AtomRecord& r : plain) r.Spare = {};
    newSession();
    AtomCounts.AtomCount = n;
    UnpackAtomArray(plain);
    PrepareAutomaticHydrogens(status);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(HydrogenColumns.ParentAtom[Z(i - 1)], 0);
    EXPECT_EQ(HydrogenSummaryOf(ch2).NeighbourCount, 4);
}

// Stored requests are read back on preparation (250000 as no hydrogens,
// 96033 as 33); a model without bonds is not classified.
TEST_F(HydrogensProcedure, StoredRequestsAndMissingConnectivity) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadStrippedSucrose();
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    std::vector<int32_t> parents;
    for (int32_t p = 1; p <= 23; ++p)
        if (HydrogenSummaryOf(p).NeighbourCount >= 1) parents.push_back(p);
    ASSERT_GE(parents.size(), 2u);
    const int32_t a = parents[0], b = parents[1];
    HydrogenColumns.HydrogenRequest[Z(a - 1)] = 250000;
    HydrogenColumns.HydrogenRequest[Z(b - 1)] = 96033;
    PrepareAutomaticHydrogens(status);
    EXPECT_EQ(HydrogenColumns.HydrogenRequest[Z(a - 1)], 99);
    EXPECT_EQ(HydrogenColumns.HydrogenRequest[Z(b - 1)], 33);
    EXPECT_EQ(HydrogenSummaryOf(a).RequestedHybridisation, 9);
    EXPECT_EQ(HydrogenSummaryOf(a).RequestedHydrogens, 0);
    EXPECT_EQ(HydrogenSummaryOf(b).RequestedHybridisation, 3);
    EXPECT_EQ(HydrogenSummaryOf(b).RequestedHydrogens, 3);
    Atomi.AtBondList(1) = 0;
    PrepareAutomaticHydrogens(status);
    EXPECT_NE(Listing().find(" Missing connectivity "), std::string::npos);
    HydrogenDialogText buffer;
    int32_t nhyb = 0;
    float distch = 0;
    EXPECT_EQ(init_hydro(2, buffer, nhyb, distch), -1);
}

// A riding hydrogen numbered before its parent: replacing it moves the
// parent down one place, and the new hydrogens still ride on it, with the
// content's hydrogen species (species 2 here, not 1).
TEST_F(HydrogensProcedure, HydrogenBeforeItsParentAndTheHydrogenSpecies) {
    UseGroup("P 1");
    UseCell(10, 10, 10, 90, 90, 90);
    SpeciesList species({6, 1, 8});
    ASSERT_EQ(HydrogenSpecies(), 2);
    ImportState.AtomsPerAsu = 10;
    AllocAtomi(1);
    struct Row {
        const char* label;
        int32_t code;
        Vec3f x;
    };
    const std::vector<Row> rows{{"H1", 20000, {0.4673f, 0.5f, 0.5924f}},
                                {"C2", 10000, {0.5f, 0.5f, 0.5f}},
                                {"C3", 10000, {0.653f, 0.5f, 0.5f}},
                                {"O4", 30000, {0.7007f, 0.6348f, 0.5f}}};
    AtomCounts.AtomCount = 4;
    for (Z i = 1; i <= rows.size(); ++i) {
        for (Z k = 1; k <= 3; ++k) Atomi.AtPosition(k, i) = rows[i - 1].x(static_cast<int>(k));
        Atomi.AtCode(i) = rows[i - 1].code;
        Atomi.AtLabel.Set(i, rows[i - 1].label);
        Atomi.AtBiso(i) = 3.0f;
        Atomi.AtOccupancy(i) = 1.0f;
        Atomi.AtLabelNumber(i) = 1;
    }
    const int32_t bonds[3][2] = {{2, 1}, {2, 3}, {3, 4}};
    Atomi.AtBondList(1) = 3;
    for (Z b = 1; b <= 3; ++b) {
        Atomi.AtBondList(3 * b - 1) = bonds[b - 1][0];
        Atomi.AtBondList(3 * b) = bonds[b - 1][1];
        Atomi.AtBondList(3 * b + 1) = 1;
    }
    HydrogenColumns.Fit(AtomCounts.AtomCapacity);
    HydrogenColumns.ParentAtom[0] = 2;
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    const HydrogenSummary s = HydrogenSummaryOf(2);
    EXPECT_EQ(s.NeighbourCount, 1); // the riding hydrogen is set apart
    EXPECT_EQ(s.Proposal, 33);
    EXPECT_EQ(geometriac(2, 3, 3, 0, 0.96f), 0);
    ASSERT_EQ(Label(1), "C2");
    EXPECT_EQ(Label(2), "C3");
    EXPECT_EQ(Label(3), "O4");
    const std::vector<int32_t> h = HydrogensOf(1);
    ASSERT_EQ(h.size(), 3u);
    for (int32_t k : h) {
        EXPECT_NEAR(Distance(Frac(1), Frac(k)), 0.96f, 1e-3f);
        EXPECT_EQ(Atomi.AtCode(Z(k)), 20000);
    }
    EXPECT_EQ(AtomCounts.AtomCount, 6);
    ExpectConsistentBonds();
    // The heavy-atom bonds follow their atoms.
    bool c2c3 = false, c3o4 = false;
    for (int32_t b = 1; b <= Atomi.AtBondList(1); ++b) {
        const std::string i = Label(Atomi.AtBondList(Z(3 * b - 1))), j = Label(Atomi.AtBondList(Z(3 * b)));
        c2c3 = c2c3 || (i == "C2" && j == "C3");
        c3o4 = c3o4 || (i == "C3" && j == "O4");
    }
    EXPECT_TRUE(c2c3 && c3o4);
}

// A parent in the plane of its three neighbours asked for an sp3 hydrogen:
// the construction has no direction, the warning says so and nothing is
// placed.
TEST_F(HydrogensProcedure, PlanarParentGetsNoTertiaryHydrogen) {
    UseGroup("P 1");
    UseCell(10, 10, 10, 90, 90, 90);
    SpeciesList species({6, 1});
    ImportState.AtomsPerAsu = 10;
    AllocAtomi(1);
    const std::vector<Vec3f> xyz{{0.5f, 0.5f, 0.5f}, {0.65f, 0.5f, 0.5f}, {0.425f, 0.63f, 0.5f}, {0.425f, 0.37f, 0.5f}};
    AtomCounts.AtomCount = 4;
    for (Z i = 1; i <= 4; ++i) {
        for (Z k = 1; k <= 3; ++k) Atomi.AtPosition(k, i) = xyz[i - 1](static_cast<int>(k));
        Atomi.AtCode(i) = 10000;
        Atomi.AtLabel.Set(i, "C" + std::to_string(i));
        Atomi.AtOccupancy(i) = 1.0f;
    }
    Atomi.AtBondList(1) = 3;
    for (Z b = 1; b <= 3; ++b) {
        Atomi.AtBondList(3 * b - 1) = 1;
        Atomi.AtBondList(3 * b) = static_cast<int32_t>(b + 1);
        Atomi.AtBondList(3 * b + 1) = 1;
    }
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    EXPECT_EQ(HydrogenSummaryOf(1).Proposal, 20);
    EXPECT_EQ(geometriac(1, 3, 1, 0, 0.98f), 0);
    EXPECT_EQ(AtomCounts.AtomCount, 4);
    EXPECT_EQ(Atomi.AtBondList(1), 3);
    EXPECT_NE(Listing().find(" The 3 points chosen can not define a plane "), std::string::npos);
}

} // namespace
} // namespace vek
