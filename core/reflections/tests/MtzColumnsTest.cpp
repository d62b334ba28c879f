// The phase-set columns of an MTZ file by label: the values against
// python3-gemmi's reading of the same file, the columns chosen without a
// lab directive, and the messages of a missing label or of columns out of
// the order read.
#include <cmath>
#include <fstream>
#include <sstream>

#include "ReflTestSupport.h"
#include "core/reflections/MtzReading.h"

using namespace vek;
using namespace refltest;

namespace {

using MtzColumns = QuietListing;

TEST_F(MtzColumns, ValuesAsGemmiReadsThem) {
    MtzColumnSet set;
    int status = 0;
    ReadMtzColumns(Fixture("dedm_columns.mtz"), {"H", "K", "L", "PUB", "F", "SIGF", "PHI", "FOM", "FC"}, false, set, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(set.referencePhases, 1);
    EXPECT_EQ(set.spaceGroupName, "P 1 21 1");
    EXPECT_NEAR(set.cell[4], 103.0f, 1e-3f);
    std::ifstream in(Fixture("dedm_columns.txt"));
    std::string line;
    std::size_t i = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        ASSERT_LT(i, set.rows.size());
        const MtzColumnRow& r = set.rows[i++];
        std::istringstream s(line);
        int h, k, l;
        s >> h >> k >> l;
        EXPECT_EQ(r.h, h);
        EXPECT_EQ(r.k, k);
        EXPECT_EQ(r.l, l);
        ASSERT_EQ(r.values.size(), 6u);
        bool fMissing = false;
        for (std::size_t j = 0; j < 6; ++j) {
            std::string w;
            s >> w;
            if (w == "nan") {
                EXPECT_EQ(r.values[j], kMtzMissingValue);
                if (j == 1 || j == 2) fMissing = true;
            } else {
                EXPECT_NEAR(r.values[j], std::stof(w), 1e-3f);
            }
        }
        EXPECT_EQ(r.amplitudeMissing, fMissing);
    }
    EXPECT_EQ(i, set.rows.size());
}

// Without labels: a small structure takes H K L PUB F SIGF (the file has
// PUB), a macromolecule the file's columns in file order, which must then
// stand in the order read.
TEST_F(MtzColumns, ColumnsChosenWithoutALabDirective) {
    MtzColumnSet set;
    int status = 0;
    ReadMtzColumns(Fixture("dedm_columns.mtz"), {}, false, set, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(set.labels, (std::vector<std::string>{"H", "K", "L", "PUB", "F", "SIGF"}));
    EXPECT_EQ(set.referencePhases, 1);
    ASSERT_FALSE(set.rows.empty());
    EXPECT_EQ(set.rows[0].values.size(), 3u);

    ReadMtzColumns(Fixture("dedm_columns.mtz"), {}, true, set, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(set.labels, (std::vector<std::string>{"H", "K", "L", "PUB", "F", "SIGF", "PHI", "FOM", "FC"}));

    ReadMtzColumns(Fixture("dedm_file_order.mtz"), {}, true, set, status);
    EXPECT_EQ(status, -1);
    const std::string flat = Flat();
    EXPECT_NE(flat.find("Non standard column types in MTZ file"), std::string::npos) << Listing();
    EXPECT_NE(flat.find("H K L F SIGF PHI FOM FC"), std::string::npos) << Listing();
    EXPECT_NE(flat.find("F(F) PHI(P) SIGF(Q)"), std::string::npos) << Listing();

    status = 0;
    ReadMtzColumns(Fixture("dedm_columns.mtz"), {"H", "K", "L", "FP", "SIGFP"}, false, set, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Flat().find("Label not found in MTZ file: FP"), std::string::npos) << Listing();

    // One phase column and no PUB: no reference phases.
    status = 0;
    ReadMtzColumns(Fixture("dedm_columns.mtz"), {"H", "K", "L", "F", "SIGF", "PHI"}, false, set, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(set.referencePhases, 0);
}

} // namespace
