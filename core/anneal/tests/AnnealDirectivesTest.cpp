// The annealing directives on the sucrose model: the keywords and their
// errors (file and line named, reading stopped), the geometry restraints
// (texts, penalties, an annealing pulling a distance to its target) and a
// directives-file run that anneals a displaced glucose half back.
#include "core/anneal/AnnealDirectives.h"
#include "core/anneal/AnnealRestraints.h"
#include "core/anneal/tests/SucroseAnnealData.h"
#include "core/crystal/ElementTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vek {
namespace {

float Distance(const AnnealProblem& p, int32_t a, int32_t b) {
    const Vec3f d = p.Orth * (p.Atoms[static_cast<std::size_t>(b - 1)].Position - p.Atoms[static_cast<std::size_t>(a - 1)].Position);
    return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
}

int32_t AtomNumber(const AnnealProblem& p, const std::string& label) {
    for (std::size_t i = 0; i < p.StartingAtoms.size(); ++i)
        if (p.StartingAtoms[i].Label == label) return static_cast<int32_t>(i + 1);
    return 0;
}

class AnnealDirectives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
        ASSERT_TRUE(ReadSucrose(data));
        SucroseProblem(data, problem);
        // The bonds of the model: atoms closer than 1.7 Å.
        const int32_t n = static_cast<int32_t>(problem.StartingAtoms.size());
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = i + 1; j <= n; ++j)
                if (Distance(problem, i, j) < 1.7f) state.Bonds.push_back({i, j});
        GroupsFromBonds(problem, state.Bonds);
    }
    int Read(const std::vector<std::string>& lines) { return ReadAnnealSection(lines, "job.vek", 10, problem, job, state, error); }
    SucroseData data;
    AnnealProblem problem;
    AnnealJob job;
    AnnealSectionState state;
    std::string error;
};

TEST_F(AnnealDirectives, WrongLinesNameTheFileAndLineAndStopTheReading) {
    struct Case {
        std::string line, message;
    };
    const Case cases[] = {
        {"RESM", "Error in directive \"RESM\""},
        {"temperature", "Error in directive \"temperature\""},
        {"NRUN many", "Error in directive \"NRUN many\""},
        {"FIXR C11", "Error in directive fixrotation"},
        {"FIXR C11 C12 C13", "Error in directive fixrotation"},
        {"FFTR C11 XX9", "Undefined atom(s) XX9 in directive fftranslation"},
        {"FFRO C11 C11", "Duplicate atom: C11 in directive ffrotation"},
        {"SHIF Q1 0.3", "Undefined atom(s) Q1 in directive shift_atom"},
        {"DOC O99", "Undefined atom(s) O99 in directive DOC"},
        {"ROTATE_AROUND_AXIS C11 C12", "Error in directive rotate_around_axis"},
        {"RES C11", "Error in directive \"RES C11\""},
        {"RES C11 Z7 1.5", "Error in directive \"RES C11 Z7 1.5\""},
        {"BOND_TO_RES", "Error in directive \"BOND_TO_RES\""},
        {"BUMP frag 1", "Error in directive \"BUMP frag 1\""},
        {"BUMP frag 1 frag 9", "Error in directive \"BUMP frag 1 frag 9\""},
        {"BUMP O C many", "Error in directive \"BUMP O C many\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        job = AnnealJob{};
        state.ShiftCount = 0;
        // An earlier line stays, the later ones are not read, no selection applies.
        EXPECT_EQ(Read({"NRUN 4", "SHIF", c.line, "NRUN 9"}), 12);
        EXPECT_EQ(error, "job.vek, line 12: " + c.message);
        EXPECT_EQ(job.Runs, 4);
        EXPECT_EQ(state.ShiftCount, 0);
        EXPECT_EQ(problem.StartingAtoms[0].ShiftFlags[0], 0);
    }
}

// The places the section program keeps name the wrong line; a line
// without one is named by its place in the section.
TEST_F(AnnealDirectives, WrongLinesNameThePlacesGiven) {
    const std::vector<std::string> where = {"job.vek, line 14", "more.vek, line 3", ""};
    struct Case {
        std::vector<std::string> lines;
        int place;
        std::string error;
    } cases[] = {
        {{"NRUN 2", "RESM"}, 2, "more.vek, line 3: Error in directive \"RESM\""},
        {{"TEMP x", "NRUN 2"}, 1, "job.vek, line 14: Error in directive \"TEMP x\""},
        {{"NRUN 2", "NITE 3", "FIXR C11"}, 3, "sannel section, line 3: Error in directive fixrotation"},
        {{"NRUN 2", "NITE 3", "NCYC 4", "COST"}, 4, "sannel section, line 4: Error in directive \"COST\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ReadAnnealSection(c.lines, where, "sannel section", problem, job, state, error), c.place);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(AnnealDirectives, KeywordsSetTheJobAndTheModel) {
    const int32_t c11 = AtomNumber(problem, "C11"), c12 = AtomNumber(problem, "C12");
    ASSERT_EQ(problem.Groups.size(), 1u); // one molecule
    problem.Rotations.push_back(BondRotation{});
    problem.Rotations.back().Axis = {c12, c11};
    ASSERT_EQ(Read({"TEMPERATURE 5", "TEM 9", "tfac 0.8", "NITE 30", "NRUN 3", "NCYC 12", "RESM 1.5", "RAND 77",
                    "COST 2", "ALGO 7", "BWEIGHT 2.5", "BSCALE", "PO anything", "FIXR C11 C12", "SHIF C11 C12 0.3",
                    "DOC C11", "REFI", "unknown words"}),
              0)
        << error;
    EXPECT_EQ(job.Control.InitialTemperature, 5.0f);
    EXPECT_FALSE(job.Control.AutoTemperature);
    EXPECT_FLOAT_EQ(job.Control.ReductionFactor, 0.8f);
    EXPECT_EQ(job.Control.CyclesPerTemperature, 30);
    EXPECT_FALSE(job.Control.AutoCycles);
    EXPECT_EQ(job.Runs, 3);
    EXPECT_EQ(state.GlobalCycles, 12);
    EXPECT_FLOAT_EQ(job.Resolution, 1.5f); // RESM is tried before RES
    EXPECT_TRUE(problem.Restraints.empty());
    EXPECT_EQ(job.Seed, 77u);
    EXPECT_EQ(job.CostFunction, 2);
    EXPECT_EQ(state.Algorithm, 2); // 7 is ignored
    EXPECT_EQ(state.AlgorithmDefault, -1);
    EXPECT_FLOAT_EQ(state.BumpWeight, 2.5f);
    EXPECT_FLOAT_EQ(state.BumpScale, 0.7f);
    EXPECT_EQ(problem.Rotations[0].Refined, 0); // the bond named in either order
    EXPECT_EQ(state.ShiftCount, 2);
    EXPECT_FLOAT_EQ(problem.MaxAtomShift, 0.3f);
    for (std::size_t i = 0; i < problem.StartingAtoms.size(); ++i) {
        const int32_t on = static_cast<int32_t>(i + 1) == c11 || static_cast<int32_t>(i + 1) == c12;
        EXPECT_EQ(problem.StartingAtoms[i].ShiftFlags[2], on) << i;
        EXPECT_EQ(state.DocFlags[i], static_cast<int32_t>(i + 1) == c11) << i;
        EXPECT_EQ(problem.StartingAtoms[i].RefineB, 1);
    }
}

TEST_F(AnnealDirectives, ShiftsAndOccupancyCorrectionForEveryAtom) {
    // An atom alone in its group gets no shift.
    std::vector<int32_t> rest;
    for (int32_t i = 2; i <= 23; ++i) rest.push_back(i);
    problem.Groups = {FreeGroup({1}), FreeGroup(rest)};
    ASSERT_EQ(Read({"SHIF", "DOC"}), 0) << error;
    EXPECT_EQ(state.ShiftCount, 23);
    EXPECT_FLOAT_EQ(problem.MaxAtomShift, 0.5f);
    EXPECT_EQ(problem.StartingAtoms[0].ShiftFlags, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(problem.StartingAtoms[1].ShiftFlags, (std::array<int32_t, 3>{1, 1, 1}));
    EXPECT_EQ(std::count(state.DocFlags.begin(), state.DocFlags.end(), 1), 23);
}

TEST_F(AnnealDirectives, BumpFormsAndBondsTurnedIntoRestraints) {
    ASSERT_EQ(Read({"BUMP"}), 0) << error;
    EXPECT_EQ(state.BumpMode, 1);
    // C and O of the model: 23 atoms, every pair with itself too.
    EXPECT_EQ(problem.Bumps.size(), 23u * 24u / 2u);
    for (const auto& p : state.BumpPairs) EXPECT_GT(p.Kind, 0);
    // Cutting the glycosidic bond splits the molecule into its two rings.
    const int32_t c11 = AtomNumber(problem, "C11"), o1 = AtomNumber(problem, "O1");
    // The groups change after the section, so the group form comes in the next one.
    ASSERT_EQ(Read({"BOND_TO_RES O1 C11 1.43", "BOND_TO_RES O1 C13"}), 0) << error;
    ASSERT_EQ(problem.Groups.size(), 2u);
    EXPECT_EQ(problem.Groups[0].atomIndex.size(), 11u);
    ASSERT_EQ(problem.Restraints.size(), 1u); // O1 and C13 are not bonded
    EXPECT_EQ(problem.Restraints[0].Atoms, (std::vector<int32_t>{o1, c11}));
    EXPECT_FLOAT_EQ(problem.Restraints[0].Sigma, 0.2f);
    EXPECT_FLOAT_EQ(problem.Restraints[0].Weight, 100.0f);
    ASSERT_EQ(Read({"BUMP frag1 frag 2 2.0", "BUMP frag 1 2 3 frag frag"}), 0) << error;
    EXPECT_EQ(state.BumpMode, 2);
    // The group form made the pairs between the two rings at 2.0 x 0.7.
    int32_t between = 0;
    for (const auto& b : problem.Bumps)
        if (std::fabs(b.Expected - 1.4f) < 1e-5f) ++between;
    EXPECT_EQ(between, 11 * 12);
    problem.Bumps.clear();
    ASSERT_EQ(Read({"BUMP Xe O C 2.5"}), 0) << error; // Xe is not in the model
    EXPECT_EQ(problem.Bumps.size(), 11u * 12u);
    EXPECT_FLOAT_EQ(problem.Bumps[0].Expected, 2.5f * 0.7f);
}

TEST(AnnealRestraints, TextsBecomeDistancesAnglesAndPlanes) {
    ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
    std::vector<AnnealAtom> atoms;
    for (const char* l : {"C1", "C2", "C3", "C4", "C5", "C6", "N1"}) {
        AnnealAtom a;
        a.Label = l;
        a.AtomicNumber = l[0] == 'N' ? 7 : 6;
        atoms.push_back(a);
    }
    struct Case {
        std::string text;
        int status, kind;
        std::size_t atoms;
        float expected, sigma, weight;
    };
    const Case cases[] = {
        {"C1 C2 1.54", 0, 1, 2, 1.54f, 0.2f, 100.0f},
        {"c1 C2 1.54 0.01 5", 0, 1, 2, 1.54f, 0.01f, 5.0f},
        {"N1 C2 C3", 0, 2, 3, 110.0f, 2.0f, 1.0f},
        {"N1 C2 C3 120 3", 0, 2, 3, 120.0f, 3.0f, 1.0f},
        {"C1 C2 C3 C4 C5 C6 0.05", 0, 3, 6, 0.0f, 0.05f, 1.0f},
        {"C1 C2 C3 C4", 0, 3, 4, 0.0f, 0.1f, 1.0f},
        {"C1", 1, 0, 0, 0, 0, 1.0f},
        {"C1 X2 1.5", 1, 0, 0, 0, 0, 1.0f},
        {"", 1, 0, 0, 0, 0, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AnnealRestraint r;
        EXPECT_EQ(ParseRestraintText(c.text, atoms, r, 0.2f, 100.0f), c.status);
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_EQ(r.Atoms.size(), c.atoms);
        EXPECT_FLOAT_EQ(r.Expected, c.expected);
        EXPECT_FLOAT_EQ(r.Sigma, c.sigma);
        EXPECT_FLOAT_EQ(r.Weight, c.weight);
    }
    // Without a value a distance is the elements' bond length.
    AnnealRestraint r;
    ASSERT_EQ(ParseRestraintText("C1 N1", atoms, r, 0.2f, 100.0f), 0);
    EXPECT_NEAR(r.Expected, 1.47f, 0.1f);
    // Kept grouped by kind, in the order given within a kind.
    std::vector<AnnealRestraint> list;
    for (int kind : {3, 1, 2, 1}) {
        AnnealRestraint x;
        x.Kind = kind, x.Expected = static_cast<float>(list.size());
        InsertRestraint(list, x);
    }
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Kind, 1);
    EXPECT_EQ(list[0].Expected, 1.0f);
    EXPECT_EQ(list[1].Kind, 1);
    EXPECT_EQ(list[1].Expected, 3.0f);
    EXPECT_EQ(list[2].Kind, 2);
    EXPECT_EQ(list[3].Kind, 3);
}

TEST(AnnealRestraints, FlatBottomedPenaltiesAndAnAnnealingPullingADistanceToItsTarget) {
    AnnealProblem p;
    p.Orth = Mat3f::FromRows(10, 0, 0, 0, 10, 0, 0, 0, 10);
    p.Frac = Mat3f::FromRows(0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f);
    p.Operators = {AnnealOperator{}};
    AnnealAtom a, b, c;
    a.Position = Vec3f(0.1f, 0.1f, 0.1f), b.Position = Vec3f(0.5f, 0.1f, 0.1f), c.Position = Vec3f(0.1f, 0.3f, 0.1f);
    p.StartingAtoms = p.Atoms = {a, b, c};
    AnnealRestraint d;
    d.Kind = 1, d.Atoms = {1, 2}, d.Expected = 1.5f, d.Sigma = 0.1f, d.Weight = 2.0f;
    p.Restraints = {d};
    // 4 Å apart: 2 (4 - 1.6)^2.
    EXPECT_NEAR(RestraintChiSquare(p), 2.0f * 2.4f * 2.4f, 1e-4f);
    EXPECT_NEAR(p.Restraints[0].Observed, 4.0f, 1e-5f);
    // Across the cell edge the nearest lattice copy counts: 0.1 -> 0.95 is 1.5 Å.
    p.Atoms[1].Position = Vec3f(0.95f, 0.1f, 0.1f);
    EXPECT_NEAR(RestraintChiSquare(p), 0.0f, 1e-6f);
    // An angle of 90 degrees against 110 +/- 2 with weight 1: (90 - 108)^2.
    AnnealRestraint angle;
    angle.Kind = 2, angle.Atoms = {2, 1, 3}, angle.Expected = 110.0f, angle.Sigma = 2.0f;
    p.Restraints = {angle};
    p.Atoms[1].Position = Vec3f(0.5f, 0.1f, 0.1f);
    EXPECT_NEAR(RestraintChiSquare(p), 18.0f * 18.0f, 0.05f);
    // The second atom moves as its own group; the restraint alone brings it
    // from 4 Å to within 1.5 +/- 0.1 Å of the first.
    p.Restraints = {d};
    p.Atoms = p.StartingAtoms;
    DofGroup g = FreeGroup({2});
    g.lowerLimit = Vec3f(0.0f, 0.0f, 0.0f), g.upperLimit = Vec3f(0.6f, 0.3f, 0.3f);
    p.Groups = {FreeGroup({1}), g};
    p.Groups[0].translationCode = {0, 0, 0};
    std::vector<SaParameter> ps;
    PrepareAnnealParameters(p, ps);
    ASSERT_EQ(ps.size(), 3u);
    SaCallbacks calls;
    calls.Cost = [&p](const std::vector<float>& values, int32_t) {
        BuildModelFromParameters(p, values);
        return RestraintChiSquare(p);
    };
    calls.Accept = calls.Reject = [](int32_t) {};
    SaControlBlock control;
    control.InitialTemperature = 1.0f, control.CyclesPerTemperature = 5, control.StepCycles = 10;
    control.TemperatureSteps = 60, control.Tolerance = 1e-4f;
    SaRunSettings settings;
    SaCounters counters;
    SaRandom random(7);
    AnnealRun(ps, control, settings, counters, calls, 0.0f, random);
    EXPECT_NEAR(Distance(p, 1, 2), 1.5f, 0.1f + 1e-3f);
}

// The glucose half displaced by about 0.3 Å and turned by about 12° about
// its centroid; the known positions are returned.
std::vector<Vec3f> DisplaceGlucoseHalf(AnnealProblem& problem) {
    std::vector<Vec3f> truth;
    for (const auto& a : problem.StartingAtoms) truth.push_back(a.Position);
    const std::vector<std::string> half = {"O10", "C11", "C12", "C13", "C14", "C15", "C16", "O12", "O13", "O14", "O16"};
    Vec3f c(0, 0, 0);
    for (const auto& l : half) c = c + problem.Orth * truth[static_cast<std::size_t>(AtomNumber(problem, l) - 1)];
    c = c * (1.0f / static_cast<float>(half.size()));
    const float t = 12.0f * 3.14159265f / 180.0f;
    const Mat3f turn = Mat3f::FromRows(std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1);
    for (const auto& l : half) {
        auto& a = problem.StartingAtoms[static_cast<std::size_t>(AtomNumber(problem, l) - 1)];
        a.Position = problem.Frac * (turn * (problem.Orth * a.Position - c) + c + Vec3f(0.25f, -0.25f, 0.15f));
    }
    problem.Atoms = problem.StartingAtoms;
    return truth;
}

TEST_F(AnnealDirectives, ADirectivesFileRunAnnealsTheDisplacedGlucoseHalfBack) {
    const std::vector<Vec3f> truth = DisplaceGlucoseHalf(problem);
    const float before = RmsDeviation(problem, truth);
    EXPECT_GT(before, 0.3f);
    const auto dir = std::filesystem::temp_directory_path() / ("vek_sannel_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "sucrose.vek").string();
    std::ofstream(path) << "%job Sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\n%Sannel\n"
                           "BOND_TO_RES C11 O1 1.43\nFFTR O1\nFFRO O1\nTEMP 2\nTFAC 0.8\nNITE 5\nNRUN 1\nRAND 12345\n"
                           "RESM 1.3\n%end\nNRUN 50\n";
    ASSERT_EQ(ReadAnnealDirectivesFile(path, problem, job, state, error), 0) << error;
    ASSERT_EQ(problem.Groups.size(), 2u);
    ASSERT_EQ(job.Runs, 1);
    ASSERT_EQ(RunAnnealJob(problem, job), 0);
    const float after = RmsDeviation(problem, truth);
    EXPECT_LT(after, 0.1f) << "from " << before;
    EXPECT_NEAR(Distance(problem, AtomNumber(problem, "C11"), AtomNumber(problem, "O1")), 1.43f, 0.25f);
    std::filesystem::remove_all(dir);
    // A file without the section, and one that cannot be read.
    EXPECT_EQ(ReadAnnealDirectivesFile(std::string(VEK_SOURCE_DIR) + "/examples/sucrose/sucrose.vek", problem, job, state, error), -1);
    EXPECT_NE(error.find("no sannel section"), std::string::npos);
    EXPECT_EQ(ReadAnnealDirectivesFile((dir / "none.vek").string(), problem, job, state, error), -1);
}

// Every optimiser ALGO names brings the displaced half back (Harmony
// Search, not in this build, keeps the start); the glycosidic bond made a
// restraint holds.
TEST_F(AnnealDirectives, EveryAlgorithmAnnealsTheDisplacedGlucoseHalfBack) {
    const AnnealProblem start = problem;
    const AnnealSectionState startState = state;
    struct Case {
        std::vector<std::string> lines;
        int32_t algorithm, cycles;
        bool back;
    } cases[] = {
        {{"ALGO 1", "TEMP 2", "TFAC 0.8", "NITE 5"}, 1, 20, true},
        {{"ALGO 2", "NCYC 2", "TEMP 2", "NITE 50"}, 2, 2, true},
        {{"ALGO 3", "TEMP 0.5", "TFAC 0.5", "NITE 3"}, 3, 20, true},
        {{"ALGO 4"}, 4, 20, false},
        // No ALGO: two groups and no rotation choose the global search
        // with 5 + 1 x 5 generations.
        {{"NITE 1"}, 2, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        problem = start, state = startState, job = AnnealJob{};
        const std::vector<Vec3f> truth = DisplaceGlucoseHalf(problem);
        const float before = RmsDeviation(problem, truth);
        std::vector<std::string> lines = {"BOND_TO_RES C11 O1 1.43", "FFTR O1", "FFRO O1", "NRUN 1", "RAND 12345", "RESM 1.3"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        ASSERT_EQ(ReadAnnealSection(lines, "job.vek", 1, problem, job, state, error), 0) << error;
        ChooseAnnealAlgorithm(problem, state, job);
        EXPECT_EQ(job.Algorithm, c.algorithm);
        EXPECT_EQ(job.Global.Iterations, c.cycles);
        if (lines.back() == "NITE 1") continue; // the choice only
        ASSERT_EQ(RunAnnealJob(problem, job), 0);
        const float after = RmsDeviation(problem, truth);
        if (c.back) {
            EXPECT_LT(after, 0.1f) << "from " << before;
            EXPECT_NEAR(Distance(problem, AtomNumber(problem, "C11"), AtomNumber(problem, "O1")), 1.43f, 0.25f);
        } else {
            EXPECT_NEAR(after, before, 1e-4f);
        }
    }
}

} // namespace
} // namespace vek

#include "core/anneal/CloseAtoms.h"

namespace vek {
namespace {

TEST(CloseAtoms, PairsOfOneSpeciesOnOrNextToEachOtherOrTheirImages) {
    AnnealProblem p;
    p.Orth = Mat3f::FromRows(10, 0, 0, 0, 10, 0, 0, 0, 10);
    AnnealOperator twoFold;
    twoFold.R = Mat3f::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    twoFold.T = Vec3f(0, 0.5f, 0);
    p.Operators = {AnnealOperator{}, twoFold};
    const auto atom = [](const char* label, int32_t z, float x, float y, float zz) {
        AnnealAtom a;
        a.Label = label, a.AtomicNumber = z, a.Position = Vec3f(x, y, zz);
        return a;
    };
    p.Atoms = {atom("C1", 6, 0.1f, 0.1f, 0.1f), atom("C2", 6, 0.15f, 0.1f, 0.1f), atom("O1", 8, 0.1f, 0.1f, 0.1f),
               atom("C3", 6, 0.5f, 0.5f, 0.5f), atom("C4", 6, 0.611f, 0.5f, 0.5f),
               // Across the cell edge from C1's two-fold image (-0.1, 0.6, -0.1).
               atom("C5", 6, 0.9f, 0.6f, 0.9f), atom("C6", 6, 0.3f, 0.3f, 0.3f)};
    // O1 sits on C1 but is another species; C2 is also 0.5 Å from C5's image.
    const auto lines = CloseAtomLines(p);
    const std::vector<std::string> expected = {
        " WARNING: Atoms C1 and C2 are in the same position",
        " WARNING: Atoms C1 and C5 are in the same position",
        " WARNING: Atoms C2 and C5 are in the same position",
        " WARNING: Critical distance between C3 and C4 (d=1.110)",
        " The following atoms could be removed: C2,C4,C5",
    };
    EXPECT_EQ(lines, expected);
    // Nothing close: no lines.
    p.Atoms = {atom("C1", 6, 0.1f, 0.1f, 0.1f), atom("C2", 6, 0.3f, 0.1f, 0.1f)};
    EXPECT_TRUE(CloseAtomLines(p).empty());
}

} // namespace
} // namespace vek
