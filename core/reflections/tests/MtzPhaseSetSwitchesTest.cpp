// The data and current-set MTZ file follows the run's phase-set switches:
// phased input, molecular replacement and model building.
#include <ccp4/cmtzlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ReflTestSupport.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/MtzWriting.h"
#include "core/reflections/PhaseSetMtz.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

class CurrentSetMtz : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        ASSERT_EQ(UseSpaceGroup("p 1"), 0);
        PhaseSetSwitches.Reset();
        DataSettings.Reset();
        FreeRFlags.Reset();
        // Three measured and two generated reflections.
        auto& C = ReflectionCounts;
        C.nrefl = 3;
        C.numbgen = 2;
        C.NStored = 5;
        ReflectionStoreSize.nreflDim = 5;
        AllocRiflessi(1);
        auto& R = Riflessi;
        for (int i = 1; i <= 5; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            R.hkl(1, ii) = i, R.hkl(2, ii) = 1, R.hkl(3, ii) = 2;
            R.fObs(ii) = 10.0f * static_cast<float>(i);
            R.sigmaF(ii) = 0.5f * static_cast<float>(i);
            R.phaseCurrent(ii) = 30 * i;
            R.phaseWeight(ii) = 0.5f;
            R.fCalc(ii) = 7.0f * static_cast<float>(i);
            R.phaseCode(ii) = 1;
        }
        stem_ = std::string(::testing::TempDir()) + "current";
    }
    void TearDown() override {
        AllocRiflessi(2);
        PhaseSetSwitches.Reset();
        QuietListing::TearDown();
    }
    std::string stem_;
};

struct ReadBack {
    std::vector<std::string> labels;
    std::string dataset;
    std::vector<std::vector<float>> rows; // per row, every column; NaN when missing
};

ReadBack Read(const std::string& name) {
    ReadBack r;
    CMtz::MTZ* m = CMtz::MtzGet(name.c_str(), 1);
    if (!m) return r;
    std::vector<CMtz::MTZCOL*> cols;
    for (int x = 0; x < CMtz::MtzNxtal(m); ++x) {
        CMtz::MTZXTAL* xt = CMtz::MtzIxtal(m, x);
        for (int s = 0; s < CMtz::MtzNsetsInXtal(xt); ++s) {
            CMtz::MTZSET* set = CMtz::MtzIsetInXtal(xt, s);
            if (CMtz::MtzNcolsInSet(set) > 0 && std::string(set->dname) != "HKL_base") r.dataset = set->dname;
            for (int c = 0; c < CMtz::MtzNcolsInSet(set); ++c) cols.push_back(CMtz::MtzIcolInSet(set, c));
        }
    }
    for (auto* c : cols) r.labels.push_back(c->label);
    for (int i = 0; i < CMtz::MtzNref(m); ++i) {
        std::vector<float> row;
        for (auto* c : cols) row.push_back(CMtz::ccp4_ismnf(m, c->ref[i]) ? std::nanf("") : c->ref[i]);
        r.rows.push_back(row);
    }
    CMtz::MtzFree(m);
    return r;
}

bool FileHolds(const std::string& name, const std::string& text) {
    std::ifstream in(name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(text) != std::string::npos;
}

int Column(const ReadBack& r, const std::string& label) {
    for (std::size_t c = 0; c < r.labels.size(); ++c)
        if (r.labels[c] == label) return static_cast<int>(c);
    return -1;
}

} // namespace

TEST_F(CurrentSetMtz, SwitchesChooseAmplitudesLabelsAndNames) {
    struct Case {
        const char* what;
        int mode, trial, phased, zubi, amb;
        std::vector<const char*> setLabels;
        const char* dataset;
    } cases[] = {
        {"data only", 0, 0, 0, 0, 0, {}, "job: known phases to"},
        {"data only, phased input", 0, 0, 1, 0, 0, {}, "job: known phases to"},
        {"ab initio, extrapolated", 1, 3, 0, 0, 0, {"F_FL", "SIGF_FL", "FWT", "PHI_FL", "WT_FL", "HLA", "HLD"}, "job: Ab Initio"},
        {"molecular replacement", 1, 3, 0, 1, 0, {"F_FL", "SIGF_FL", "FWT", "PHIC", "FOM", "HLA"}, "job: Zubi"},
        {"model building", 1, 3, 1, 0, 1, {"FC", "PHIC", "FOM", "HLA"}, "job: Ab Initio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseSetSwitches.Reset();
        PhaseSetSwitches.PhasedInput = c.phased;
        PhaseSetSwitches.ZubiRun = c.zubi;
        PhaseSetSwitches.AmbProgram = c.amb;
        DataSettings.MtzLabels.clear();
        int status = -5;
        std::string name;
        StorePhaseSetsMtz(stem_, "job", c.mode, c.trial, 0, 0, status, &name);
        EXPECT_EQ(status, 0);
        const ReadBack r = Read(name);
        ASSERT_EQ(r.rows.size(), 5u) << Listing();
        // The header's data-set record (the library reads back only its
        // first word).
        EXPECT_TRUE(FileHolds(name, std::string(" ") + c.dataset)) << c.dataset;
        for (const char* l : c.setLabels) EXPECT_GE(Column(r, l), 0) << l;
        const int f = Column(r, "F"), sf = Column(r, "SIGF");
        ASSERT_GE(f, 0);
        // Measured rows always carry their amplitudes; generated ones only
        // with phased input.
        for (std::size_t i = 0; i < 5; ++i) {
            const float want = 10.0f * static_cast<float>(r.rows[i][0]);
            if (i < 3 || c.phased == 1) {
                EXPECT_FLOAT_EQ(r.rows[i][static_cast<std::size_t>(f)], want) << i;
                EXPECT_FLOAT_EQ(r.rows[i][static_cast<std::size_t>(sf)], want / 20.0f) << i;
            } else {
                EXPECT_TRUE(std::isnan(r.rows[i][static_cast<std::size_t>(f)])) << i;
                EXPECT_TRUE(std::isnan(r.rows[i][static_cast<std::size_t>(sf)])) << i;
            }
        }
        // Model building is told the file and its columns.
        if (c.amb > 0) {
            EXPECT_EQ(PhaseSetSwitches.AmbDataFile, name);
            ASSERT_EQ(DataSettings.MtzLabels.size(), r.labels.size());
            EXPECT_EQ(std::string(Trimmed(DataSettings.MtzLabels[7])), "PHIC");
        } else {
            EXPECT_TRUE(PhaseSetSwitches.AmbDataFile.empty());
            EXPECT_TRUE(DataSettings.MtzLabels.empty());
        }
        std::remove(name.c_str());
    }
}
