#include "core/data/EdmControl.h"
#include "core/density/EdmDedmDirectives.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

EdmDedmSettings Parse(const std::vector<std::string>& lines, int& status) {
    status = 0;
    ParseEdmDedmLines(lines, status);
    return EdmDedmInput;
}

TEST(EdmDedmDirectives, EmptySectionKeepsTheDefaults) {
    int st = 0;
    const EdmDedmSettings s = Parse({}, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(DataSettings.MtzInput, 0);
    EXPECT_EQ(s.molecules, 1);
    EXPECT_EQ(s.edmMode[0], 0);
    EXPECT_EQ(s.dm, (std::array<int32_t, 3>{1, 1, 0}));
    EXPECT_FLOAT_EQ(s.wavelength, 0.71073f);
    ApplyEdmDedmControl(s);
    EXPECT_EQ(EdmControl.HistogramMatchingSwitch, 1);
    EXPECT_EQ(EdmControl.MacrocycleCount, 1);
    EXPECT_EQ(EdmControl.MacrocycleCycles[1], 20);
    EXPECT_FLOAT_EQ(EdmControl.ProteinSphereCentre[0], -1.0e6f);
    // The last switch: solvent flattened to 0.32 e/A^3, whatever the first dm value.
    EXPECT_EQ(EdmControl.EdmMapMode, 2);
}

TEST(EdmDedmDirectives, FilesLabelsAndRadiation) {
    int st = 0;
    const EdmDedmSettings s = Parse({"MTZ /data/run/phases.mtz", "lab H K L PUB FP SIGFP PHIB FOM FC",
                                     "seq chain.seq", "neut", "elec", "hetg zn 2", "heta zn 2 s 4"},
                                    st);
    ASSERT_EQ(st, 0);
    // The MTZ settings are those of the data section.
    const auto& D = DataSettings;
    EXPECT_EQ(D.MtzInput, 1);
    EXPECT_EQ(std::string(Trimmed(D.MtzFileName)), "/data/run/phases.mtz");
    EXPECT_EQ(std::string(Trimmed(D.MtzDirectory)), "/data/run/");
    EXPECT_EQ(D.MtzLabelsGiven, 1);
    ASSERT_EQ(D.MtzLabels.size(), 9u);
    EXPECT_EQ(D.MtzLabels[3], std::string("PUB") + std::string(27, ' '));
    // A later section without them clears the switch and the labels, not the name.
    Parse({"neut"}, st);
    EXPECT_EQ(D.MtzInput, 0);
    EXPECT_EQ(D.MtzLabelsGiven, 0);
    EXPECT_TRUE(D.MtzLabels.empty());
    EXPECT_EQ(std::string(Trimmed(D.MtzFileName)), "/data/run/phases.mtz");
    EXPECT_EQ(s.sequenceFile, "chain.seq");
    EXPECT_EQ(s.radiationKind, 2); // the last one wins
    EXPECT_EQ(s.hetGroupLine, "ZN 2");
    EXPECT_EQ(s.perMoleculeSpecies, 2);
}

TEST(EdmDedmDirectives, NumberDirectives) {
    const struct {
        std::vector<std::string> lines;
        int32_t molecules, mode;
        std::array<int32_t, 3> dm, part;
    } cases[] = {
        {{"nmol 2.7"}, 2, 0, {1, 1, 0}, {0, 0, 0}},
        {{"dm"}, 1, 0, {0, 1, 0}, {0, 0, 0}},
        {{"dm 2 0"}, 1, 0, {2, 0, 0}, {0, 0, 0}},
        {{"dm 3 0 5 7"}, 1, 0, {3, 0, 5}, {0, 0, 0}},
        {{"dm 1 2 3 4 5"}, 1, 0, {1, 1, 0}, {0, 0, 0}}, // five numbers change nothing
        {{"part"}, 1, 0, {1, 1, 0}, {1, 0, 0}},
        {{"part -2 3 4"}, 1, 0, {1, 1, 0}, {-2, 3, 4}},
        {{"weig 12000", "nres 110"}, 1, 2, {1, 1, 0}, {0, 0, 0}}, // a later one replaces
        {{"skel 1 2 3 4", "other 5 6"}, 1, 0, {1, 1, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        int st = 0;
        const EdmDedmSettings s = Parse(c.lines, st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(s.molecules, c.molecules);
        EXPECT_EQ(s.contentMode, c.mode);
        EXPECT_EQ(s.dm, c.dm);
        EXPECT_EQ(s.edmMode, c.part);
    }
}

TEST(EdmDedmDirectives, ErrorsNameTheLineAndStopTheLoop) {
    const struct {
        std::vector<std::string> lines;
        int status;
        const char* message;
    } cases[] = {
        {{"lab H K L F", "part"}, -10, " Error in directive : lab H K L F"},
        {{"mtz"}, -10, " Error in directive : mtz"},
        {{"seq 12"}, -10, " Error in directive : seq 12"},
        {{"nmol 1 2"}, -10, " Error in directive : nmol 1 2"},
        {{"weig"}, -10, " Error in directive : weig"},
        // Numbers beyond what the counts can hold are refused, not wrapped.
        {{"nmol 99999999999"}, -10, " Error in directive : nmol 99999999999"},
        {{"nmol 3000000000"}, -10, " Error in directive : nmol 3000000000"},
        {{"skel 1 2 3"}, -10, " Error in directive : skel 1 2 3"},
        {{"heta zn"}, -10, " Error in directive : heta zn"},
        {{"heta h 1 c 1 n 1 o 1 s 1 p 1 fe 1 zn 1 cu 1 mg 1 ca 1 na 1 k 1 cl 1 mn 1 co 1 ni 1 se 1 br 1"}, -10, nullptr},
        {{"other text"}, -20, " Wrong directive in DATA modulus:   other text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        int st = 0;
        const EdmDedmSettings s = Parse(c.lines, st);
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(s.edmMode[0], 0); // nothing after the bad line is read
        if (c.message) EXPECT_EQ(EdmDedmDirectiveMessage(st, s.badLine), c.message);
    }
}

} // namespace
} // namespace vek

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/EdmDedmProcedure.h"

namespace vek {
namespace {

// The final refinement of a solved structure: its heading goes to group 4
// of the message panel, histogram matching is off unless the data are of
// low resolution, and without a cell the procedure ends with status -1.
TEST(EdmDedmProcedureStart, FinalRefinementOfASolvedStructure) {
    for (int low : {0, 1}) {
        SCOPED_TRACE(low);
        CrystalData.Reset();
        ResetSymmetryState();
        DataStatusFlags.Reset();
        std::string message;
        int group = 0;
        EdmDedmHooks hooks;
        hooks.AddGraphicsMessage = [&](std::string_view text, int g) { message = text, group = g; };
        hooks.LowResolutionData = low;
        int32_t status = 0;
        EdmDedmProcedure(1, status, {"dm 1 1"}, hooks);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(message, "<big><b>Final EDM refinement:</b></big>");
        EXPECT_EQ(group, 4);
        EXPECT_EQ(EdmControl.HistogramMatchingSwitch, low == 0 ? 0 : 1);
    }
}

} // namespace
} // namespace vek
