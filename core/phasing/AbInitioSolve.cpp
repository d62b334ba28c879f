// The ab-initio solve of the phase section by the tangent formula.
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/VldSettings.h"
#include "core/phasing/DataSectionDisplay.h"
#include "core/phasing/FinalHeavyAtoms.h"
#include "core/phasing/PublishedComparison.h"
#include "core/phasing/VldProcedure.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/crystal/CheshireRegion.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/MapGrid.h"
#include "core/maps/FourierSetup.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/data/WorkSets.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/FinalResultsTables.h"
#include "core/phasing/Invariants.h"
#include "core/phasing/KeptPhaseSets.h"
#include "core/phasing/MdmProcedure.h"
#include "core/phasing/MdmTangent.h"
#include "core/phasing/PhaseDevelopmentSetup.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/PhaseFile.h"
#include "core/phasing/PhasePerturbation.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/Psi0Terms.h"
#include "core/phasing/SolveSetup.h"
#include "core/phasing/TangentCycles.h"
#include "core/phasing/TrialStarts.h"
#include "core/phasing/TangentTrialStep.h"
#include "core/phasing/TrialTangent.h"
#include "core/plot/ProgressPlots.h"
#include "core/refine/BestTrials.h"
#include "core/refine/AtomKinds.h"
#include "core/peaks/SharedPeaks.h"
#include "core/data/CurrentModel.h"
#include "core/data/Atomi.h"
#include "core/util/RunFlags.h"
#include "core/data/ModelCounts.h"
#include "core/reflections/Summary.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

SolvePlanBlock SolvePlan;
DialogSolvePlanBlock DialogSolvePlan;
SolveResultsBlock SolveResults;
TrialRecordBlock TrialRecord;
AbInitioHooksBlock AbInitioHooks;

namespace {

constexpr int32_t kFirstSeed = 67543;
constexpr uint32_t kMultiplier = 65539;
constexpr uint32_t kModulus = 0x80000000u;

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

uint32_t MulMod(uint32_t a, uint32_t b) { return static_cast<uint32_t>((static_cast<uint64_t>(a) * b) % kModulus); }

void Error(std::string_view text, int32_t& status) {
    ShowMessage("ERROR", text, 9);
    status = -1;
}

} // namespace

void RandomUniform(int32_t seed, int32_t& newSeed, float& u) {
    // The product modulo 2^32 in two's complement, folded into 0..2^31-1.
    uint32_t s = static_cast<uint32_t>(seed) * kMultiplier;
    int32_t v = static_cast<int32_t>(s);
    if (v < 0) v = static_cast<int32_t>(s + kModulus);
    newSeed = v;
    u = static_cast<float>(v) * 4.656612873077393e-10f;  // 2^-31
}

int32_t TrialSeed(int32_t trial, int32_t nStart) {
    if (trial - 1 < 1 || nStart < 1) return kFirstSeed;
    uint64_t steps = static_cast<uint64_t>(trial - 1) * static_cast<uint64_t>(nStart);
    uint32_t power = 1, base = kMultiplier;
    while (steps > 0) {
        if (steps & 1u) power = MulMod(power, base);
        base = MulMod(base, base);
        steps >>= 1;
    }
    return static_cast<int32_t>(MulMod(power, kFirstSeed));
}

int32_t RestrictedPhase(int32_t code, int32_t phi) {
    if (std::abs(code) == 1) return phi;
    const int32_t p0 = 15 * ((std::abs(code) - 1) % 12);
    auto fold = [](int32_t d) {
        d = std::abs(d);
        return std::min(d, 360 - d);
    };
    return fold(p0 - phi) < fold(p0 + 180 - phi) ? p0 : p0 + 180;
}

void AssignRandomPhases(int32_t& seed, int32_t n, const int32_t* order, const int32_t* codes, int32_t* phases,
                        float* weights) {
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t r = order[k - 1];
        float u = 0;
        RandomUniform(seed, seed, u);
        const int32_t phi = static_cast<int32_t>(std::lround(360.0 * static_cast<double>(u)));
        const int32_t p = codes ? RestrictedPhase(codes[r - 1], phi) : phi;
        phases[r - 1] = p % 360;
        weights[r - 1] = 1.0f;
    }
}

// ---- directives ----

void DefaultTrialBlocks() {
    auto& P = SolvePlan;
    const bool electrons = ReflectionCounts.RadiationKind == 2;
    auto set = [&](std::initializer_list<std::array<int32_t, 2>> blocks) {
        P.BlockCount = 0;
        for (const auto& b : blocks) {
            P.Trials[U(P.BlockCount)] = b[0];
            P.Explored[U(P.BlockCount)] = b[1];
            ++P.BlockCount;
        }
    };
    // MDM: one block of all its trials, those of the "mdm" directive or
    // else 600 from medium size, 100 below; its candidates (and those of
    // VLD) are tested through RELAX, except in P 1.
    const bool p1 = SymmetryData.generalPositionCount <= 1 && SymmetryData.centro == 0;
    if (P.AutomaticRoute == 1 || P.AutomaticRoute == 3) P.RelaxSwitch = p1 ? 0 : 1;
    if (P.AutomaticRoute == 1) {
        const int32_t n = P.VldTrials > 0 ? P.VldTrials : (P.SizeClass >= 3 ? 600 : 100);
        set({{n, n}});
        return;
    }
    switch (std::clamp(P.SizeClass, 1, 7)) {
    case 1: set({{100, 50}, {100, 65}, {100, 80}}); break;
    case 2:
        if (electrons) set({{100, 100}});
        else set({{100, 10}, {100, 20}, {100, 30}});
        break;
    case 3:
        if (electrons) set({{250, 250}});
        else set({{250, 25}, {500, 50}, {750, 75}, {1000, 100}, {1500, 150}});
        if (P.TangentCyclesSwitch == 1)
            for (int b = 0; b < P.BlockCount; ++b) P.Explored[U(b)] = 50;
        break;
    default: {
        const int32_t explore = P.TangentCyclesSwitch == 1 ? 50 : 100;
        set({{500, explore}, {500, explore}, {500, explore}});
    }
    }
}

namespace {

// The rest of a directive line as numbers; false on a word that is not one.
bool ReadValues(std::istringstream& in, std::vector<float>& values) {
    std::string item;
    while (in >> item) {
        if (item.find_first_not_of("0123456789.-+") != std::string::npos) return false;
        char* end = nullptr;
        const float v = std::strtof(item.c_str(), &end);
        if (end == item.c_str()) return false;
        values.push_back(v);
    }
    return true;
}

} // namespace

void CheckPhasingDirectives(const std::vector<std::string>& lines, int32_t& status, int32_t entryMode) {
    auto& P = SolvePlan;
    P.Reset();
    VldSettings.Reset();
    P.SizeClass = ReflectionCounts.SizeClass > 0 ? ReflectionCounts.SizeClass : 2;
    // The best-trial store keeps one trial unless "best" asks for more.
    BestTrials.BestTrialCapacity = 1;
    P.ReferenceComparison = ReflectionCounts.PhasesPresent == 1 ? 1 : 0;
    P.UseDirectMethods = 1;
    P.Psi0Switch = -99;
    // The low-resolution switch from the data: 1.25 Å or worse.
    P.LowResolution = ReflectionCounts.ResolutionLimit >= 1.25f ? 1 : 0;
    if (entryMode == SolveFromDialog) {
        const auto& D = DialogSolvePlan;
        if (D.SizeClass >= 1 && D.SizeClass <= 7) {
            P.SizeClass = D.SizeClass;
            P.SizeGiven = 1;
        }
        if (D.Route >= 0 && D.Route <= 3) {
            P.ProcedureGiven = 1;
            P.AutomaticRoute = D.Route;
            P.UseDirectMethods = D.Route == 0 ? 1 : 0;
            if (D.Route == 0) P.PattersonReflections = P.SizeClass > 3 ? 1 : 0;
        }
        if (D.Route == 3) {
            // VLD runs one block of the dialog's trials and cycles, as the
            // "vld" directive gives them; a block plan of an earlier dialog
            // does not reach it.
            P.VldTrials = D.VldTrials > 0 ? D.VldTrials : (ReflectionCounts.RadiationKind == 2 ? 5 : 20);
            P.VldCycles = std::max(D.VldCycles, 0);
            P.BlockCount = 1;
            P.Trials[0] = P.VldTrials;
            P.Explored[0] = std::min(P.VldTrials, MaxExploredTrials);
        } else if (D.BlockCount >= 1) {
            P.BlockCount = std::min<int32_t>(D.BlockCount, MaxDirectiveBlocks);
            for (int32_t b = 0; b < P.BlockCount; ++b) {
                P.Trials[U(b)] = std::max(D.Trials[U(b)], 1);
                P.Explored[U(b)] = std::clamp(D.Explored[U(b)], 1, MaxExploredTrials);
            }
            P.DmSelectionMode = 2;
        }
        if (D.SingleTrial > 0) {
            // One trial again: one block of one trial; VLD and MDM take
            // the trial number themselves.
            P.BlockCount = 1;
            P.Trials[0] = 1;
            P.Explored[0] = 1;
            P.VldTrials = 1;
            VldControl.SingleTrial = D.SingleTrial;
        }
    }
    // RELAX by default in P -1 of the smallest structures only.
    P.RelaxSwitch = SymmetryData.generalPositionCount == 2 && SymmetryData.centro == 1 && P.SizeClass == 1 ? 1 : 0;
    // Words the section accepts whose procedures are not part of this
    // solve; they are read and change nothing here.
    static const char* const accepted[] = {
        "rido", "amb", "jen", "bea", "noma", "nose", "nqua", "coch",
        "oldf", "free", "nosk", "nosi", "post", "nopo", "dsr", "modf", "time", "noco", "corr",
        "noen", "nowe", "noes", "noee", "noou", "novp", "nocm", "nocp", "snip", "nosn", "nols", "nocy", 
        "npat", "tabl", "nneg", "nngq", "test", "shel", "crys", "nopd", "cmpf",
        "carb", "ncon"};
    static const std::string numeric[] = {"cmap", "cpat", "best", "gmin", "ffom", "ccma", "dlsq", "cycl",
                                          "stri", "reso", "resi", "nedm", "ripa"};
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::istringstream in(lines[n]);
        std::string word;
        if (!(in >> word)) continue;
        std::string lower;
        for (char ch : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const std::string key = lower.substr(0, 4);
        const std::string key3 = lower.substr(0, 3);
        if (lower == "dm" || lower == "sdm") {
            std::vector<int32_t> values;
            std::string item;
            while (in >> item) {
                std::string li;
                for (char ch : item) li += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (li.rfind("fast", 0) == 0) {
                    P.FastSwitch = -1;
                    continue;
                }
                char* end = nullptr;
                const long v = std::strtol(item.c_str(), &end, 10);
                if (end == item.c_str() || *end != '\0' || v <= 0 || v > std::numeric_limits<int32_t>::max()) {
                    Error("Wrong value in the directive: " + lines[n], status);
                    return;
                }
                values.push_back(static_cast<int32_t>(v));
            }
            P.UseDirectMethods = 1;
            P.ProcedureGiven = 1;
            P.AutomaticRoute = 0;
            P.PattersonReflections = P.SizeClass > 3 ? 1 : 0;
            // The trials of all blocks are counted in one int32.
            int64_t trials = values.size() == 1 ? values[0] : 0;
            for (std::size_t i = 0; values.size() > 1 && i < values.size(); i += 2) trials += values[i];
            if (trials > std::numeric_limits<int32_t>::max()) {
                Error("Wrong value in the directive: " + lines[n], status);
                return;
            }
            if (values.size() == 1) {
                P.BlockCount = 1;
                P.Trials[0] = values[0];
                P.Explored[0] = std::min(values[0], MaxExploredTrials);
                P.DmSelectionMode = 2;
            } else if (!values.empty() && values.size() % 2 == 0) {
                P.BlockCount = std::min<int32_t>(static_cast<int32_t>(values.size() / 2), MaxDirectiveBlocks);
                for (int32_t b = 0; b < P.BlockCount; ++b) {
                    P.Trials[U(b)] = values[2 * U(b)];
                    P.Explored[U(b)] = std::min(values[2 * U(b) + 1], MaxExploredTrials);
                }
                P.DmSelectionMode = 2;
            } else if (!values.empty()) {
                Error("Odd number of values in the directive: " + lines[n], status);
                return;
            }
        } else if (key3 == "vld") {
            // VLD [cycles [trials [first trial]]]: one block of its trials,
            // 20 by default (5 for electron data).
            const int32_t defaultTrials = ReflectionCounts.RadiationKind == 2 ? 5 : 20;
            P.VldTrials = defaultTrials;
            std::vector<float> v;
            bool counts = ReadValues(in, v) && v.size() <= 3;
            for (float x : v) counts = counts && x >= 1.0f && x < 2.0e9f && x == std::floor(x);
            if (!counts) {
                Error("Error in the directive: " + lines[n], status);
                return;
            }
            if (ReflectionCounts.nrefl < 150) {
                std::string text = "Number of independent reflections (" + FormatI(ReflectionCounts.nrefl, 5) +
                                   ") is too low. VLD cannot be used !";
                CollapseBlanks(text);
                Error(text, status);
                return;
            }
            P.ProcedureGiven = 1;
            P.AutomaticRoute = 3;
            VldSettings.EdmCycles = 0;
            P.UseDirectMethods = 0;
            P.PattersonReflections = 0;
            P.RelaxSwitch = 1;
            if (v.size() >= 1) P.VldCycles = static_cast<int32_t>(v[0]);
            if (v.size() >= 2) P.VldTrials = static_cast<int32_t>(v[1]);
            if (v.size() >= 3) P.VldStartTrial = static_cast<int32_t>(v[2]);
            P.BlockCount = 1;
            P.Trials[0] = P.VldTrials;
            P.Explored[0] = std::min(P.VldTrials, MaxExploredTrials);
        } else if (lower == "mdm") {
            // MDM [trials [first trial]]: one block of its trials (the
            // default plan's when not given); the first trial is read only
            // beside a trial count, and at most three counts are accepted.
            std::vector<float> v;
            bool counts = ReadValues(in, v) && v.size() <= 3;
            for (float x : v) counts = counts && x >= 1.0f && x < 2.0e9f && x == std::floor(x);
            if (!counts) {
                Error("Error in the directive: " + lines[n], status);
                return;
            }
            P.ProcedureGiven = 1;
            P.AutomaticRoute = 1;
            VldSettings.EdmCycles = 0;
            P.UseDirectMethods = 0;
            P.PattersonReflections = 0;
            P.RelaxSwitch = 1;
            P.VldTrials = v.empty() ? 0 : static_cast<int32_t>(v[0]);
            P.VldStartTrial = v.size() == 2 ? static_cast<int32_t>(v[1]) : 0;
            // The block plan follows the MDM trials, whatever came before.
            P.BlockCount = 0;
        } else if (key == "patt" || key == "vpat") {
            // The Patterson route.
            P.ProcedureGiven = 1;
            P.AutomaticRoute = 2;
        } else if (key == "rela") {
            P.RelaxRequest = 1;
        } else if (key == "unre") {
            P.RelaxRequest = -1;
        } else if (key == "iter") {
            std::vector<float> v;
            if (!ReadValues(in, v) || v.size() != 1 || !(std::fabs(v[0]) < 2.0e9f)) {
                Error("Error in the directive: " + lines[n], status);
                return;
            }
            P.DsrIterationsGiven = std::max(static_cast<int32_t>(v[0]), 0);
        } else if (key == "gedm") {
            Error("Wrong directive: " + lines[n], status);
            return;
        } else if (IsVldSettingWord(key)) {
            std::vector<float> v;
            if (!ReadValues(in, v) || !ReadVldSettingWord(key, v)) {
                Error("Error in the directive: " + lines[n], status);
                return;
            }
        } else if (std::find(std::begin(numeric), std::end(numeric), key) != std::end(numeric) || key3 == "cir") {
            // Values of procedures not part of this solve: read and checked
            // ("best" sizes the best-trial store).
            std::vector<float> v;
            if (!ReadValues(in, v)) {
                Error("Error in the directive: " + lines[n], status);
                return;
            }
            if (key == "best" && !v.empty() && v[0] >= 1.0f)
                BestTrials.BestTrialCapacity = std::min(static_cast<int32_t>(v[0]), BestTrialsBlock::KeySlots);
        } else if (key == "prin") {
            std::vector<float> v;
            if (!ReadValues(in, v) || v.size() != 1 || !(std::fabs(v[0]) < 2.0e9f)) {
                Error("Error in the directive: " + lines[n], status);
                return;
            }
            P.PrintLevel = static_cast<int32_t>(v[0]);
        } else if (key == "psi0") {
            P.Psi0Switch = 1;
        } else if (key == "nops") {
            P.Psi0Switch = -1;
            InvariantsControl.MaxPsiZero = 8000;
        } else if (key == "sela") {
            std::vector<float> v;
            if (!ReadValues(in, v) || v.size() > 1) {
                Error("Error in the directive: " + lines[n], status);
                return;
            }
            P.AlphaSelection = 1;
            P.AlphaSelectionLimit = v.empty() ? 10.0f : v[0];
        } else if (key == "legg") {
            P.ReadMode = 1;
        } else if (key == "scri") {
            P.ReadMode = 2;
        } else if (key3 == "low") {
            P.LowResolution = 1;
        } else if (key3 == "hig") {
            P.LowResolution = 0;
        } else if (key == "fast") {
            P.FastSwitch = -1;
        } else if (key == "form") {
            P.MdmFormSwitch = 1;
        } else if (key == "nrst") {
            P.MdmRestart = 0;
        } else if (lower == "pg") {
            P.FinalStagePrint = 1;
        } else if (key == "unkn") {
            ReflectionCounts.PhasesPresent = 0;
            P.ReferenceComparison = 0;
        } else if (key == "noex") {
            P.ReferenceComparison = 0;
        } else if (key3 == "nor") {
            P.Reweighting = 0;
        } else if (key == "verb" || key == "deta") {
            P.Verbose = 1;
        } else if (lower == "nnods") {
            P.NoDsr = 1;
        } else if (key3 == "phd") {
            P.PhantomHandOver = 1;
        } else if (key == "cyct") {
            P.TangentCyclesSwitch = 1;
        } else if (key == "size") {
            std::string w;
            in >> w;
            std::string lw;
            for (char ch : w.substr(0, 3)) lw += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            static const std::pair<const char*, int32_t> sizes[] = {{"xs", 1}, {"s", 2},   {"m", 3},  {"l", 4},
                                                                     {"xl", 5}, {"xxl", 6}, {"hug", 7}};
            int32_t c = 0;
            for (const auto& s : sizes)
                if (lw == s.first) c = s.second;
            if (c == 0) {
                Error("Error in the directive: " + lines[n], status);
                return;
            }
            P.SizeClass = c;
            P.SizeGiven = 1;
        } else if (std::find_if(std::begin(accepted), std::end(accepted), [&](const char* a) {
                       const std::string s(a);
                       return s.size() == 3 ? key3 == s : key == s;
                   }) != std::end(accepted)) {
            continue;
        } else {
            Error("Unknown directive in the phase section: " + lines[n], status);
            return;
        }
    }
    // MDM and VLD need 150 independent reflections, however chosen.
    if ((P.AutomaticRoute == 1 || P.AutomaticRoute == 3) && ReflectionCounts.nrefl < 150) {
        Error("Not enough reflections to use MDM or VLD.", status);
        return;
    }
    // Psi-zero terms by default for ordinary structures up to medium size.
    if (P.Psi0Switch == -99) P.Psi0Switch = ReflectionCounts.DerivativeKind == 0 && P.SizeClass <= 3 ? 1 : 0;
    {
        float atoms = 0;
        for (int32_t t = 1; t <= CrystalData.nSpecies; ++t) atoms += static_cast<float>(CrystalData.speciesInCell(U(t)));
        const int32_t m = std::max(SymmetryData.generalPositionCount, 1);
        P.AtomsPerAsymmetricUnit = atoms / static_cast<float>(m);
    }
    // Without a procedure directive the route follows the data: direct
    // methods for other radiations or at most 150 reflections, else MDM
    // (Patterson for large structures with heavy scatterers).
    if (P.ProcedureGiven == 0 && ReflectionCounts.RadiationKind == 0 && ReflectionCounts.nrefl > 150) {
        int32_t heaviest = 0;
        for (int32_t t = 1; t <= CrystalData.nSpecies; ++t) heaviest = std::max(heaviest, CrystalData.speciesZ(U(t)));
        P.AutomaticRoute = P.SizeClass >= 4 && heaviest >= 15 ? 2 : 1;
        P.UseDirectMethods = 0;
    }
    if (P.BlockCount == 0) DefaultTrialBlocks();
    // No RELAX for substructures, nor in P 1, whatever was asked; else a
    // request decides.
    const bool p1 = SymmetryData.generalPositionCount <= 1 && SymmetryData.centro == 0;
    if (ReflectionCounts.DerivativeKind != 0) {
        P.RelaxSwitch = P.RelaxRequest = -2;
    } else if (p1) {
        if (P.RelaxSwitch >= 0) {
            WriteListing("");
            WriteListing(" *** WARNING ***  Automatic Relax Procedure not applied in P 1");
            WriteListing("");
        }
        P.RelaxSwitch = P.RelaxRequest = -2;
    }
    if (P.RelaxRequest != -99) P.RelaxSwitch = P.RelaxRequest;
    P.TrialTotal = 0;
    for (int32_t b = 0; b < P.BlockCount; ++b) P.TrialTotal += P.Trials[U(b)];
}

// ---- strategy by size ----

int32_t CountHeavyAtoms(HeavyAtomsBlock& h) {
    h = HeavyAtomsBlock{};
    const auto& X = CrystalData;
    const int32_t n = X.nSpecies;
    const float m = static_cast<float>(std::max(SymmetryData.generalPositionCount, 1));
    // The species by atomic number: the heaviest last.
    std::vector<std::pair<int32_t, int32_t>> species;  // (Z, number in the cell)
    for (int32_t t = 1; t <= n; ++t) species.push_back({X.speciesZ(U(t)), X.speciesInCell(U(t))});
    std::stable_sort(species.begin(), species.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int32_t zLast = n > 0 ? species.back().first : 0;
    h.HeavyAtomsPresent = n > 0 && zLast >= 20 ? 1 : 0;
    if (ReflectionCounts.RadiationKind == 1 || SolvePlan.SizeClass <= 3 || n < 3) return 0;
    auto nint = [](float x) { return static_cast<int32_t>(std::lround(x)); };
    int32_t d = 0, c = 0;
    if (zLast >= 20) {
        const int32_t l = nint(static_cast<float>(species.back().second) / m);
        const auto& next = species[species.size() - 2];
        int32_t hh = 0;
        h.HeavySpecies = 1;
        if (next.first >= 16) {
            hh = nint(static_cast<float>(next.second) / m);
            h.HeavySpecies = 2;
        }
        d = l + hh;
        h.PeakFactor = d <= 6 ? 1.5f : 1.3f;
        h.HeavyPeaksFirst = nint(static_cast<float>(l) * h.PeakFactor);
        h.HeavyPeaksSecond = nint(static_cast<float>(hh) * h.PeakFactor);
        c = h.HeavyPeaksFirst + h.HeavyPeaksSecond;
    }
    if (zLast >= 15 && zLast <= 19) {
        h.HeavySpecies = 0;
        h.HeavyAtomCount = nint(static_cast<float>(species.back().second) / m);
        h.HeavyPeaks = 2 * h.HeavyAtomCount;
    } else {
        h.HeavyAtomCount = d;
        h.HeavyPeaks = c;
    }
    return h.HeavyAtomCount;
}

void DsrStrategy(const HeavyAtomsBlock& h, float resolution, float effectiveResolution) {
    auto& P = SolvePlan;
    const int32_t k = P.SizeClass;
    const bool substructure = ReflectionCounts.DerivativeKind != 0;
    const bool p1 = SymmetryData.generalPositionCount <= 1;
    int32_t a = 0, b = 0;
    if (k <= 3 || substructure) {
        b = P.DsrIterationsGiven >= 0 ? P.DsrIterationsGiven : (k == 3 ? 3 : 1);
    } else {
        a = 10;
        if (P.DsrIterationsGiven >= 0) {
            b = P.DsrIterationsGiven == 999 ? (k == 7 ? 16 : 20) : P.DsrIterationsGiven;
        } else if (P.PattersonReflections == 0) {
            if (P.LowResolution == 1)
                b = k == 7 ? 8 : (resolution < 1.35f ? 8 : (resolution < 1.46f ? 12 : 16));
            else
                b = k == 4 ? 2 : 3;
        } else {
            b = h.HeavyAtomsPresent == 1 ? (p1 ? 5 : 4) : (p1 ? 10 : 6);
        }
    }
    int32_t variant = 0;
    if (P.PattersonReflections != 0) {
        variant = P.LowResolution == 1 ? -1 : 0;
    } else if (k <= 3) {
        variant = -1;
    } else {
        int32_t f = 0;
        if (P.LowResolution == 1) f = k == 7 ? -1 : (h.HeavySpecies == 0 ? 2 : 0);
        if (effectiveResolution > 1.59f) f = -1;
        variant = resolution > 0 && (effectiveResolution - resolution) / resolution > 0.1f ? 0 : f;
    }
    if (substructure) {
        b = 0;
        variant = 99;
    }
    P.DsrIterations = b;
    P.DsrIterationBase = a;
    P.MaxDsrIterations = a + b;
    P.DsrVariant = variant;
}

// ---- the trial table ----

void RecordTrialFom(float fom, float aux8, float aux5) {
    auto& B = TrialRecord;
    auto& t = RfacMatrix.TrialChartTable;
    if (fom >= B.BestFom) B.BestFom = fom;
    B.LastFom = fom;
    const int32_t slots = t.allocated() ? static_cast<int32_t>(t.extent(2)) : 0;
    const int32_t capacity = std::min(B.Capacity, slots);
    const int32_t block = PhasingDriver.CurrentBlock;
    if (B.RerunMode == 2) {
        B.CurrentSlot = B.Count;
    } else {
        ++B.Count;
        if (B.Count <= capacity) {
            B.CurrentSlot = B.Count;
            if (fom < B.LowestFom) {
                B.LowestFom = fom;
                B.LowestSlot = B.CurrentSlot;
            }
        } else if (fom > B.LowestFom && B.LowestSlot >= 1) {
            B.CurrentSlot = B.LowestSlot;
            t(2, B.CurrentSlot, block) = fom;
            B.LowestFom = 999999.0f;
            for (int32_t k = 1; k <= capacity; ++k)
                if (t(2, k, block) < B.LowestFom) {
                    B.LowestFom = t(2, k, block);
                    B.LowestSlot = k;
                }
        } else {
            B.CurrentSlot = 0;
            return;
        }
    }
    if (B.CurrentSlot < 1 || B.CurrentSlot > slots || block < 1 || block > static_cast<int32_t>(t.extent(3))) return;
    const float values[8] = {static_cast<float>(B.CurrentTrial), fom, -9999.9f, -99.0f, aux5,
                             B.MeanPhaseError, B.WeightedPhaseError, aux8};
    for (int32_t v = 1; v <= 8; ++v) t(v, B.CurrentSlot, block) = values[v - 1];
    // The progress chart follows the filed trials of the tangent routes.
    const int32_t explored = block <= SolvePlan.BlockCount ? SolvePlan.Explored[U(block - 1)] : 0;
    if ((explored > 1 || SolvePlan.BlockCount > 1) && (SolvePlan.UseDirectMethods > 0 || PhasingReport.DisplayMode > 0) &&
        SolvePlan.AutomaticRoute != 2 && SolvePlan.AutomaticRoute != 1) {
        int32_t mode = 1;
        DrawProgressPlot(1, mode);
    }
}

// ---- relation lists ----

RelationListView PhasingRelationView() {
    RelationListView v;
    v.iph = PhaseStuff.iph.allocated() ? PhaseStuff.iph.data() : nullptr;
    v.QuartetOffset = PhasingRelations.IphQuartetStart;
    v.Start = [](int32_t list, int32_t h) {
        const int32_t r = std::clamp(h - 1, 0, MaxInvariantReflections);
        return PhasingRelations.RelationOffsets(r, list == 2 ? 2 : 1);
    };
    return v;
}

void InstallRelationLists() {
    AlphaServices.BuildRelationLists = [](int32_t mode, int32_t n) { BuildPhasingRelations(mode, n); };
    AlphaServices.Relations = [] { return PhasingRelationView(); };
}

// ---- the solve ----

namespace {

const char* StrategyText(int32_t sizeClass) {
    switch (sizeClass) {
    case 1: return "very small-size structure ( up to 5 atoms in a.u. )";
    case 2: return "small-size structure ( 6-80 atoms in a.u. )";
    case 3: return "medium-size structure ( 80-300 atoms in a.u. )";
    case 4: return "large-size structure ( 300-600 atoms in a.u. )";
    case 5: return "very large-size structure ( 600-1000 atoms in a.u. )";
    default: return "very large-size structure ( >1000 atoms in a.u. )";
    }
}

} // namespace

void ShowSolveStrategy(int unit) {
    const int32_t k = SolvePlan.SizeClass;
    if (k < 1 || k > 7) return;
    WriteRecord(unit, "");
    WriteRecord(unit, " Solve strategy: " + std::string(StrategyText(k)));
}

namespace {

// The strong reflections' data the estimated alphas read.
void FillAlphaInputs(int32_t nPhased) {
    auto& A = AlphaInputs;
    const auto& C = ReflectionCounts;
    A.nstr = nPhased;
    A.nweak = C.NWeak;
    A.nrefl = C.nrefl;
    A.TripletScale = InvariantsControl.TripletScale;
    A.CentricFlag = SymmetryData.centro;
    A.ReferencePhasesFlag = C.PhasesPresent;
    A.Psi0Found = InvariantsControl.PsiZeroFound;
    const auto n = U(C.nrefl);
    A.NormAmplitude.assign(n, 0.0f);
    A.MillerIndices.assign(n, {0, 0, 0});
    A.ReferencePhaseDeg.assign(n, 0);
    for (std::size_t i = 1; i <= n && i <= Riflessi.eObs.size(); ++i) {
        A.NormAmplitude[i - 1] = Riflessi.eObs(i);
        A.MillerIndices[i - 1] = {Riflessi.hkl(1, i), Riflessi.hkl(2, i), Riflessi.hkl(3, i)};
        if (Riflessi.phase2.allocated()) A.ReferencePhaseDeg[i - 1] = Riflessi.phase2(i);
    }
}

// The psi-zero relations of the invariants and the switches of the
// tangent phasing's psi-zero terms and alpha-prime selection.
void FillPsi0Relations() {
    auto& A = AlphaInputs;
    const auto& P = PhasingRelations;
    A.Psi0Relations.clear();
    const int32_t count = P.imat.allocated() ? std::min<int32_t>(RelationSummary.PsiZeroRelations,
                                                                 static_cast<int32_t>(P.imat.cols()))
                                             : 0;
    for (int32_t i = 1; i <= count; ++i) A.Psi0Relations.push_back({P.imat(1, U(i)), P.imat(2, U(i))});
    A.Psi0Found = count;
    // The psi-zero terms of the figures of merit: the head words, the first
    // term of each weak reflection's group marked negative.
    AlphaTables.Psi0TermCodes.assign(P.PsiZeroHeads.begin(), P.PsiZeroHeads.begin() + std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(P.PsiZeroHeads.size())));
    A.Psi0Switch = SolvePlan.Psi0Switch == 1 && count > 0 ? 1 : 0;
    A.AlphaRejectSwitch = SolvePlan.AlphaSelection;
    A.AlphaRejectFraction = SolvePlan.AlphaSelectionLimit;
}

// The figure-of-merit columns of the current trial from the store.
void FillKernelColumns(FomKernelColumns& k, int32_t nPhased) {
    const auto& C = ReflectionCounts;
    const int32_t n = C.nrefl;
    k.nrefl = n;
    k.ResolutionLimit = C.ResolutionLimit;
    k.SizeClass = SolvePlan.SizeClass;
    k.NormAmplitude.assign(U(n), 0.0f);
    k.PhaseWeight.assign(U(n), 0.0f);
    k.SinThetaLambdaSq.assign(U(n), 0.0f);
    k.PhaseDeg.assign(U(n), 0);
    k.PhaseCode.assign(U(n), 1);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = U(i);
        k.NormAmplitude(ii) = Riflessi.eObs(ii);
        k.SinThetaLambdaSq(ii) = Riflessi.sinTheta2(ii);
        k.PhaseCode(ii) = Riflessi.phaseCode(ii);
        if (i <= nPhased) {
            k.PhaseDeg(ii) = Riflessi.phaseCurrent(ii);
            k.PhaseWeight(ii) = Riflessi.phaseWeight(ii);
        }
    }
    k.SizeOutputs();
}

// The reflections that receive random starting phases: a third of those
// to phase in centrosymmetric groups, a quarter otherwise, half for
// electron data or fewer than 10 atoms in the asymmetric unit.
int32_t StartingSetSize(int32_t n) {
    const auto& C = ReflectionCounts;
    if (C.DerivativeKind == 1) return n / 2;
    int32_t s = SymmetryData.centro == 1 ? n / 3 : n / 4;
    if (C.RadiationKind == 2 || (SolvePlan.AtomsPerAsymmetricUnit > 0 && std::lround(SolvePlan.AtomsPerAsymmetricUnit) < 10))
        s = n / 2;
    return s;
}

struct TrialOutcome {
    float mpe = -1, wmpe = -1;
    int32_t compared = 0;
};

// Test mode: the mean phase error of the current phases of 1..last.
TrialOutcome CompareWithReference(int32_t last, int32_t label) {
    TrialOutcome o;
    if (SolvePlan.ReferenceComparison != 1 || ReflectionCounts.PhasesPresent != 1) return o;
    PhaseErrorVsReference(label, Riflessi.phaseCode.data(), Riflessi.hkl.data(), Riflessi.phaseCurrent.data(),
                          Riflessi.phase2.data(), last, 0, Riflessi.phaseWeight.data(), 0);
    o.mpe = PhaseErrorResult.MeanPhaseError;
    o.wmpe = PhaseErrorResult.WeightedPhaseError;
    o.compared = PhaseErrorResult.ComparedReflections;
    return o;
}

SolveTrialRecord CloseTrial(SolveTrialRecord rec, int32_t nPhased, const RelationListView& lists, std::ofstream* err);

// One trial: seed, random starting phases, weighted tangent cycles, the
// figures of merit and the filing. Returns the record of the trial.
SolveTrialRecord RunOneTrial(const TrialStart& start, int32_t nPhased, const RelationListView& lists,
                             std::ofstream* err) {
    SolveTrialRecord rec;
    rec.Trial = start.Trial;
    rec.Seed = start.Seed;
    auto& R = Riflessi;
    const int32_t nrefl = ReflectionCounts.nrefl;
    R.phaseCurrent.fill(0);
    R.phaseWeight.fill(0.0f);
    FomInputs.RandomSeed = start.Seed;
    FomInputs.CurrentTrial = start.Trial;
    for (int32_t i = 1; i <= nPhased; ++i) {
        R.phaseCurrent(U(i)) = start.Phases[U(i) - 1];
        R.phaseWeight(U(i)) = start.Weights[U(i) - 1];
    }
    std::copy(start.AlphaSq.begin(), start.AlphaSq.end(), AlphaTables.AlphaSq.begin());
    for (int32_t i = nPhased + 1; i <= nrefl; ++i) R.phaseWeight(U(i)) = 0.0f;
    return CloseTrial(rec, nPhased, lists, err);
}

} // namespace

float CurrentTrialFigure(int32_t nPhased, const RelationListView& lists) {
    FomKernelColumns k;
    FillKernelColumns(k, nPhased);
    TrialRelationSums(k, lists);
    float cc = 0;
    if (!TrialFiguresOfMerit(k, lists, cc)) return -999.9f;
    return MapFoms.TrialRankValue;
}

namespace {

// The close of a trial on the phases of the store: the comparison with
// the reference phases (test mode), the figures of merit, the filing by
// cFom and the line of the error file.
SolveTrialRecord CloseTrial(SolveTrialRecord rec, int32_t nPhased, const RelationListView& lists, std::ofstream* err) {
    const int32_t trial = rec.Trial;
    const int32_t nrefl = ReflectionCounts.nrefl;
    const TrialOutcome o = CompareWithReference(nrefl, 0);
    rec.Mpe = o.mpe;
    rec.WeightedMpe = o.wmpe;
    rec.Compared = o.compared;
    FomInputs.MeanPhaseError = std::max(o.mpe, 0.0f);
    FomInputs.WeightedMeanPhaseError = std::max(o.wmpe, 0.0f);
    RelationFoms.error = std::max(o.mpe, 0.0f);
    RelationFoms.werr = std::max(o.wmpe, 0.0f);
    if (ReflectionCounts.PhasesPresent == 1 && o.mpe >= 0) {
        WriteListing("");
        WriteListing(" Trial #" + FormatI(trial, 6) + " - Mean Phase Error " + FormatF(o.mpe, 6, 2) + "  (" +
                     FormatF(o.wmpe, 6, 2) + ")  over" + FormatI(o.compared, 8) + " reflections  SEED =" +
                     FormatI(rec.Seed, 12));
    }
    // The figures of merit of the trial and its filing by cFom.
    FomKernelColumns k;
    FillKernelColumns(k, nPhased);
    TrialRelationSums(k, lists);
    float cc = 0;
    if (!TrialFiguresOfMerit(k, lists, cc)) {
        MapFoms.TrialRankValue = 0;
        WriteListing(" Trial" + FormatI(trial, 6) + ": the map figures of merit could not be computed");
    }
    std::string label;
    CombinedTrialFom(trial, label);
    rec.Fom = TrialFoms.cFom;
    TrialRecord.CurrentTrial = trial;
    TrialRecord.MeanPhaseError = std::max(o.mpe, 0.0f);
    TrialRecord.WeightedPhaseError = std::max(o.wmpe, 0.0f);
    RecordTrialFom(MapFoms.TrialRankValue, 0.0f, std::max(o.mpe, 0.0f));
    if (err && ReflectionCounts.PhasesPresent == 1 && o.mpe >= 0 && o.mpe <= 80.0f && 2 * o.compared > nPhased) {
        *err << FormatI(trial, 6) << ")" << FormatF(o.mpe, 8, 2) << FormatF(o.wmpe, 8, 2) << FormatI(o.compared, 8)
             << FormatF(rec.Fom, 8, 3) << FormatF(0.0, 8, 3) << FormatF(0.0, 8, 3) << "\n";
        err->flush();
    }
    return rec;
}

// The end of the blocks: the kept phase sets sorted best first and, when
// there are any, announced and written to MTZ.
void FinishPhasing(int32_t& status) {
    KeepBestPhaseSets(2, 0.0f, 0);
    const int32_t count = KeptSets.KeptSetCount;
    if (count < 1 || ReflectionCounts.DerivativeKind != 0) return;
    int32_t st = 0;
    AnnouncePhaseSets(count, 0, 0, st);
    if (st < 0) {
        status = st;
        return;
    }
    ShowMessage("Final Stage", PhasingReport.MessageText, 1);
}

// The phases of the best kept set replaced by those of its trial's phase
// file ("<stem>_<trial>_PattVLD.txt", as scri writes it); the set keeps its
// figures. status -1 when the file cannot be read.
void ReadKeptSetFromPhaseFile(const std::string& stem, int32_t nPhased, int32_t& status) {
    const auto& rank = TrialFoms.KeptRankSlot;
    const int32_t slot = rank.size() >= 1 ? rank(1) : 0;
    if (slot < 1 || slot > static_cast<int32_t>(InitialPhases.initialPhases.size())) {
        Error("No kept phase set to take the phases of the phase file", status);
        return;
    }
    TrialFigures figures{};
    KeepTrialPhases(2, slot, figures, Riflessi.phaseWeight, Riflessi.phaseCurrent);
    const auto trial = static_cast<int32_t>(std::lround(figures[9].f()));
    ReadPhaseFile(stem, trial, status);
    if (status < 0) return;
    for (int32_t i = nPhased + 1; i <= ReflectionCounts.nrefl; ++i) Riflessi.phaseWeight(U(i)) = 0.0f;
    KeepTrialPhases(1, slot, figures, Riflessi.phaseWeight, Riflessi.phaseCurrent);
    auto& t = RfacMatrix.TrialChartTable;
    if (t.allocated()) t(1, 1, 1) = static_cast<float>(trial);
}

// The head of the HTML report with the counts of this solve.
void StartPhasingReport(int32_t nPhased) {
    auto& R = PhasingReport;
    R.Psi0Relations = AlphaInputs.Psi0Switch == 1 ? AlphaTables.Psi0Count : 0;
    R.RejectedReflections = AlphaInputs.AlphaRejectSwitch == 1 ? AlphaTables.RejectedCount : 0;
    R.ReflectionsToPhase = nPhased;
    R.FirstBlockTrials = SolvePlan.BlockCount > 0 ? SolvePlan.Trials[0] : 0;
    R.FirstBlockExplored = SolvePlan.BlockCount > 0 ? SolvePlan.Explored[0] : 0;
    R.UseVld = SolvePlan.AutomaticRoute == 3 ? 1 : 0;
    R.UsePatterson = SolvePlan.AutomaticRoute == 2 ? 1 : 0;
    WritePhasingReportHtml(0);
}

// The perturbation of the block's kept sets, each closed as a trial into
// its own slot of the trial phase store.
void PerturbKeptSets(int32_t nPhased, int32_t nStart, const RelationListView& lists, std::ofstream* err) {
    // The table of the kept trials goes to the report before they change.
    if (ReflectionCounts.DerivativeKind == 0) WritePhasingReportHtml(1);
    auto& P = PerturbationServices;
    P.TrialFigure = [nPhased, &lists] { return CurrentTrialFigure(nPhased, lists); };
    P.CloseSet = [nPhased, &lists, err](int32_t, int32_t trial, int32_t slot) {
        for (int32_t i = nPhased + 1; i <= ReflectionCounts.nrefl; ++i) Riflessi.phaseWeight(U(i)) = 0.0f;
        SolveTrialRecord rec;
        rec.Trial = trial;
        for (const auto& r : SolveResults.Trials)
            if (r.Trial == trial) rec.Seed = r.Seed;
        TrialFoms.SlotOverrideSwitch = 2;
        TrialFoms.SlotOverride = slot;
        rec = CloseTrial(rec, nPhased, lists, err);
        TrialFoms.SlotOverrideSwitch = 0;
        for (auto& r : SolveResults.Trials)
            if (r.Trial == trial) r = rec;
    };
    P.UserStopCode = AbInitioHooks.UserStopCode;
    PerturbTrialPhases(PhasingDriver.CurrentBlock, nPhased, nStart, lists, TangentSettings.TangentWeightScheme,
                       SolvePlan.Reweighting, SolveResults.Stopped);
    P.Reset();
}

// The figures of merit of a Patterson trial: the phases are those that the
// recycling left; the trial ranks by its pivot height (fom).
SolveTrialRecord ScorePattersonTrial(int32_t trial, int32_t serial, float fom, int32_t nPhased,
                                     const RelationListView& lists) {
    SolveTrialRecord rec;
    rec.Trial = trial;
    rec.Seed = serial;
    FomInputs.CurrentTrial = trial;
    const TrialOutcome o = CompareWithReference(ReflectionCounts.nrefl, 0);
    rec.Mpe = o.mpe;
    rec.WeightedMpe = o.wmpe;
    rec.Compared = o.compared;
    FomInputs.MeanPhaseError = std::max(o.mpe, 0.0f);
    FomInputs.WeightedMeanPhaseError = std::max(o.wmpe, 0.0f);
    if (ReflectionCounts.PhasesPresent == 1 && o.mpe >= 0)
        WriteListing(" Trial #" + FormatI(trial, 6) + " - Mean Phase Error " + FormatF(o.mpe, 6, 2) + "  (" +
                     FormatF(o.wmpe, 6, 2) + ")  over" + FormatI(o.compared, 8) + " reflections  PEAK =" + FormatI(serial, 6));
    FomKernelColumns k;
    FillKernelColumns(k, nPhased);
    TrialRelationSums(k, lists);
    float cc = 0;
    TrialFiguresOfMerit(k, lists, cc);
    std::string label;
    CombinedTrialFom(trial, label);
    rec.Fom = fom;
    TrialRecord.CurrentTrial = trial;
    TrialRecord.MeanPhaseError = std::max(o.mpe, 0.0f);
    TrialRecord.WeightedPhaseError = std::max(o.wmpe, 0.0f);
    RecordTrialFom(fom, 0.0f, std::max(o.mpe, 0.0f));
    return rec;
}

void WriteRunSummary(int32_t nPhased, int32_t nStart) {
    const auto& P = SolvePlan;
    ShowSolveStrategy(UnitNumbers.Output);
    WriteListing("");
    for (const std::string& line : RelationCountLines()) WriteListing(line);
    // The Patterson route starts its trials from the Patterson peaks, not
    // from random phases, and plans no blocks of direct methods.
    const bool patterson = P.AutomaticRoute == 2;
    // MDM starts its trials inside its own procedure: no phasing set or
    // starting set of the tangent trials is announced.
    const bool mdm = P.AutomaticRoute == 1;
    if (!patterson && !mdm) {
        WriteListing("");
        WriteListing(" Number of refl. to phase     =" + FormatI(nPhased, 9));
        WriteListing(" Number of random phases      =" + FormatI(nStart, 9));
        WriteListing("");
    }
    WriteListing(" Total number of trials       =" + FormatI(P.TrialTotal, 9));
    WriteListing("");
    const std::string procedure = patterson ? " Patterson Procedure will be used " : " Direct Methods will be used ";
    if (mdm)
        WriteListing(" MDM algorithm will be used");
    else if (P.DsrIterations == 1)
        WriteListing(procedure + "(only one DSR iteration per trial)");
    else
        WriteListing(procedure + "(up to" + FormatI(P.MaxDsrIterations, 3) + " DSR iterations per trial)");
    WriteListing("");
    if (patterson || mdm) {
        int32_t total = 0;
        for (int32_t b = 1; b <= P.BlockCount; ++b) total += P.Trials[U(b - 1)];
        WriteListing(" Number of Trials to explore:" + FormatI(total, 5) +
                     (mdm ? "  (MDM  Procedure)" : "  (Patterson  Procedure)"));
    } else {
        WriteListing(" Number of blocks to be used:" + FormatI(P.BlockCount, 3));
        WriteListing(std::string(15, ' ') + " Block     Trials    to explore    Procedure");
        for (int32_t b = 1; b <= P.BlockCount; ++b)
            WriteListing(std::string(15, ' ') + FormatI(b, 3) + FormatI(P.Trials[U(b - 1)], 12) +
                         FormatI(P.Explored[U(b - 1)], 12) + std::string(8, ' ') + "Direct Methods");
    }
    WriteListing("");
    WriteListing(" " + std::string(78, '+'));
    // The region of distinct origins, for a known structure or a
    // macromolecule outside P 1.
    const bool p1 = SymmetryData.opCount <= 1 && SymmetryData.centro == 0;
    if ((ReflectionCounts.PhasesPresent == 1 || PhasingReport.MacromolecularMode != 0) && !p1) ShowCheshireSetup();
}

// The run in the window: the Stop button of the run toolbar answers from
// the first trial on.
void EnableStopButtonOfRun() {
    if (RunFlags.GuiUp > 0 && AbInitioHooks.EnableStopButton) AbInitioHooks.EnableStopButton();
}

} // namespace

// The rows of the trial table that files the MDM trials' figures.
constexpr int32_t MdmFiledTrials = 10;

// The MDM route: the final stage with the MDM procedure, whose trials run
// the driver's tangent cycles on the relation lists of this solve.
void RunMdmTrials(const TrialStartInputs& in, int32_t nPhased, const RelationListView& lists, int32_t& status) {
    auto& R = Riflessi;
    // The atom arrays of a candidate's model are sized from the atoms of
    // the asymmetric unit: without a model imported that count comes from
    // the cell content (else every candidate model would be cut at the
    // arrays' minimum of 60 sites).
    if (ImportState.AtomsPerAsu <= 0.0f) ImportState.AtomsPerAsu = SolvePlan.AtomsPerAsymmetricUnit;
    // The Fourier set-up of the cell and group before the trials: the
    // peak search of a candidate's model merges symmetry equivalents with
    // its tables. The grid it chooses is the one already chosen; the maps
    // are made again only should it differ.
    {
        const auto grid = MapGrids.MapGrid;
        int32_t control = 0;
        SetUpFourier(control);
        if (MapGrids.MapGrid != grid) {
            if (Mappa.MapCurrent.allocated()) AllocMappa(2);
            AllocMappa(1);
        }
    }
    Psi0Estimates psi0;
    psi0.Size(in.weakCount);
    std::vector<int32_t> determined(MaxStrongReflections, 0), fixed(MaxStrongReflections, 0);
    auto tangentSet = [&] {
        TrialPhaseArrays set;
        set.nPhased = nPhased;
        set.phases = R.phaseCurrent.data();
        set.weights = R.phaseWeight.data();
        set.codes = in.codes;
        set.order = AlphaTables.PhasingOrder.data();
        set.psi0 = &psi0;
        set.amplitudes = in.amplitudes;
        set.alphaSq = AlphaTables.AlphaSq.data();
        set.phasedFlags = determined.data();
        set.fixedFlags = fixed.data();
        return set;
    };
    // One trial of the loop in MDM mode: every reflection a random phase
    // from the trial's seed over nrefl draws, the MDM tangent cycles, the
    // figures of merit and the filing.
    MdmServices.PhasingTrial = [&](int32_t t) {
        const int32_t nrefl = ReflectionCounts.nrefl;
        PositionTrialSeed_MDM(t);
        SolveTrialRecord rec;
        rec.Trial = t;
        rec.Seed = FomInputs.RandomSeed;
        RandomStartPhases();
        for (int32_t i = nPhased + 1; i <= nrefl; ++i) R.phaseWeight(U(i)) = 0.0f;
        std::fill(fixed.begin(), fixed.end(), 0);
        std::fill(determined.begin(), determined.end(), 0);
        TrialPhaseArrays set = tangentSet();
        TangentRefinementWithRecovery(
            nPhased, [&] { MdmTangentCycles(set, lists, t, nPhased, in.scheme); }, in.reweighting);
        FomInputs.CurrentTrial = t;
        SolveResults.Trials.push_back(CloseTrial(rec, nPhased, lists, nullptr));
    };
    // Tangent refinement v of an MDM trial (the recovery and the weight
    // renormalisation follow in the procedure): v = 1 the random start of
    // the trial with fresh psi-zero estimates, else the weighted cycles.
    MdmServices.TangentRefinement = [&](int32_t t, int32_t v) {
        std::fill(fixed.begin(), fixed.end(), 0);
        TrialPhaseArrays set = tangentSet();
        if (v == 1) {
            Psi0Estimates fresh;
            fresh.Size(in.weakCount);
            set.psi0 = &fresh;
            AnnounceRandomTangentStart();
            RandomStartTangentOn(set, lists, t, nPhased, in.nStart, in.scheme);
            return;
        }
        WeightedTangentCyclesOn(set, lists, nPhased, in.scheme);
    };
    MdmServices.TrialFigure = [&](int32_t) { return CurrentTrialFigure(nPhased, lists); };
    // The trial table of the run files the figures of the MDM trials.
    PhasingDriver.CurrentBlock = 1;
    PhasingDriver.KeptTrialCapacity = MdmFiledTrials;
    VldControl.MdmSbSwitch = SolvePlan.MdmFormSwitch;
    // The RELAX of the candidates' models: the switch of the section.
    VldControl.RelaxMode = SolvePlan.RelaxSwitch;
    VldControl.RestartSwitch = SolvePlan.MdmRestart;
    // The tangent cycles in MDM mode: the reflections without a starting
    // weight anchored, the weak estimates by the size class of the run.
    auto& M = MdmTangentState;
    M.UseMdm = 1;
    M.EffectiveSizeClass = SolvePlan.SizeClass;
    M.FormSwitch = SolvePlan.MdmFormSwitch;
    M.PgSwitch = SolvePlan.FinalStagePrint;
    M.KnownStructure = ReflectionCounts.PhasesPresent;
    TrialTangentState.StartingSetSize = in.nStart;
    RunMdmRoute(status);
    TrialTangentState.StartingSetSize = 0;
    M.UseMdm = 0;
    VldControl.PrintSwitch = SolvePlan.FinalStagePrint;
    MdmServices.Reset();
    if (status < 0 || SolveResults.Stopped != 0) return;
    // The model that solved a trial (the candidate's refined peaks, still in
    // the atom arrays) is offered to the best-trial store as the model
    // cycles of the direct-methods route offer theirs: the end of the run
    // writes it as the trial's coordinate file and takes it as the final
    // model.
    const auto& V = VldControl;
    if (V.SolvedTrial > 0 && V.LsqR > 0.0f && 100.0f * V.LsqR < V.RLimit && AtomCounts.AtomCount > 0) {
        PhasingDriver.AtomicModelSwitch = -1;
        // The refinement left plain species indices; the store keeps them
        // packed (x 10000), as the model cycles leave them.
        for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i) {
            int32_t& c = Atomi.AtCode(U(i));
            if (std::abs(c) < 10000) c = std::abs(c) * 10000;
        }
        AssignAtomLabels(1, AtomCounts.AtomCount);
        MainclOnCurrentModel(5, 2);
        CurrentModelState.ModelRFactor = V.LsqR;
        CurrentModelState.ModelTrialNumber = V.SolvedTrial;
        StoreCurrentTrial();
        BestTrials.LastStoredTrial = V.SolvedTrial;
    }
    if (status >= 0) FinishPhasing(status);
}

int32_t VldRunFirstTrial(int32_t entryMode) {
    auto& O = SolveOptions;
    const auto& D = DialogSolvePlan;
    if (entryMode == SolveFromDialog && D.ResetStartingTrial == 0 && D.Route != 0 && D.Route != 2)
        O.VldTrialsDone = 0;
    if (SolvePlan.VldStartTrial <= 0) SolvePlan.VldStartTrial = std::max(O.VldTrialsDone, 0) + 1;
    return SolvePlan.VldStartTrial;
}

namespace {

// The trials the VLD or MDM procedure ran join the session's count; a stop
// request ends the run as the user's stop, else the run ends normally.
void EndOfVldRun(int32_t firstTrial, bool mdm, int32_t status) {
    auto& O = SolveOptions;
    const auto& V = VldControl;
    O.VldTrialsRun = mdm ? V.MdmTrialsRun : (V.CurrentTrial >= firstTrial ? V.CurrentTrial - firstTrial + 1 : 0);
    O.VldTrialsDone += std::max(O.VldTrialsRun, 0);
    if (SolveResults.Stopped != 0 || PollRunStop() != 0) {
        SolveResults.Stopped = 1;
        EndOfStoppedRun();
        return;
    }
    EndOfSolveRun(status, ReflectionCounts.DerivativeKind, SolvePlan.TrialTotal, 1);
}

} // namespace

void AbInitioDriver(int32_t& status, const std::vector<std::string>& directives, int32_t entryMode) {
    auto& H = AbInitioHooks;
    auto& C = ReflectionCounts;
    SolveResults.Reset();
    TrialFoms.Reset();
    RelationFoms.Reset();
    MapFoms.Reset();
    TrialTangentState.Reset();
    PhaseErrorResult.Reset();
    TrialFilingInputs.Reset();
    status = 0;
    if (H.WriteRoutineBanner) H.WriteRoutineBanner("Phase");
    if (!Riflessi.eObs.allocated() || C.nrefl <= 0) {
        Error("No reflections in memory: the phase section needs the data section first", status);
        return;
    }
    {
        int32_t inCell = 0;
        for (int32_t t = 1; t <= CrystalData.nSpecies; ++t) inCell += CrystalData.speciesInCell(U(t));
        if (inCell == 0) {
            Error("No cell content supplied. Program aborted.", status);
            return;
        }
    }
    // The permitted origins with the centring translations, the share of
    // negative scatterers, then the solvent content by size class.
    ExpandOriginTable();
    // The Cheshire cell and the permitted translations of the RELAX search.
    CheshireSetup(1);
    SetTranslationSearchAxes();
    SolveSetup.MatthewsConstant = 1.23f;
    CountNegativeScatterers();
    CheckPhasingDirectives(directives, status, entryMode);
    if (status < 0) return;
    // The store starts empty for the trials of this run.
    StoreBestTrials(0, 0);
    BestTrials.LastStoredTrial = 0;
    SetSolventContent(status);
    ShowDataSection();
    if (status < 0) return;
    // The report of an earlier run goes before the new one is begun.
    if (!RemoveOldPhasingReport()) {
        status = -1;
        return;
    }
    PhasingReport.OriginKind = 0;
    ReadPattersonDirectives(directives);
    if (SolvePlan.AutomaticRoute == 3) {
        const int32_t first = VldRunFirstTrial(entryMode);
        EnableStopButtonOfRun();
        RunVldRoute(status);
        EndOfVldRun(first, false, status);
        return;
    }
    if (SolvePlan.AutomaticRoute != 0 && SolvePlan.AutomaticRoute != 1 && SolvePlan.AutomaticRoute != 2) {
        const int32_t r = SolvePlan.AutomaticRoute;
        const char* name = r == 1 ? "MDM" : (r == 2 ? "Patterson" : "VLD");
        if (H.NotAvailable) H.NotAvailable(name, status);
        else Error(std::string("The ") + name + " procedure is not available in this build.", status);
        status = -1;
        return;
    }
    PhasingDriver.ProcedureSizeClass = SolvePlan.SizeClass;
    HeavyAtomsBlock heavy;
    CountHeavyAtoms(heavy);
    // The effective resolution of the data summary (the data limit when
    // the summary has not given one).
    const float effective =
        ResolutionStatistics.effectiveResolution > 0.0f ? ResolutionStatistics.effectiveResolution : C.ResolutionLimit;
    DsrStrategy(heavy, C.ResolutionLimit, effective);
    PhaseComparisonSwitches.ReferenceComparison = SolvePlan.ReferenceComparison;
    // With extrapolated reflections of a known structure: the published model's agreement.
    if (C.numbgen > 0 && C.PhasesPresent == 1) ComparePublishedModel();
    // The invariants, filed by reflection for the tangent phasing.
    if (!H.Invariants) {
        Error("Structure invariants: not available in this build", status);
        return;
    }
    // The quiet invariants run clears the print level, the verbose switch
    // and the psi-zero switch of the invariants stage; the values of this
    // section hold again after it, whatever its status.
    {
        auto& X = InvariantsControl;
        X.PrintLevel = SolvePlan.PrintLevel;
        const int32_t print = X.PrintLevel, verbose = X.Verbose, psi0 = X.UsePsiZero, trace = SolveSetup.Trace;
        H.Invariants(status);
        X.PrintLevel = print;
        X.Verbose = verbose;
        X.UsePsiZero = psi0;
        SolveSetup.Trace = trace;
    }
    if (status < 0) return;
    const int32_t nPhased = std::min({C.NPhasing, MaxStrongReflections, C.nrefl});
    if (nPhased < 4) {
        Error("Too few reflections to phase", status);
        return;
    }
    InstallRelationLists();
    FillAlphaInputs(nPhased);
    FillPsi0Relations();
    // With the alpha-prime selection a second pass builds the psi-zero
    // lists without the relations of the reflections left out by the first.
    for (int32_t pass = 1; pass <= (AlphaInputs.AlphaRejectSwitch == 1 ? 2 : 1); ++pass) {
        AlphaInputs.AlphaPass = pass;
        AlphaPrimeTable(status);
        if (status < 0) return;
    }
    if (!PreparePsi0Terms(nPhased)) VEK_PROGRAMMING_ERROR("depac0");
    const RelationListView lists = PhasingRelationView();
    const int32_t nStart = StartingSetSize(nPhased);
    StartPhasingReport(nPhased);
    // The trial filing of the figures of merit.
    auto& F = TrialFilingInputs;
    F.nstr = nPhased;
    F.DirectMethodsSwitch = 1;
    F.PhasingStrategy = 0;
    F.RadiationType = C.RadiationKind;
    FomInputs.WorkingReflectionCount = nPhased;
    FomInputs.ReferencePhasesFlag = C.PhasesPresent;
    FomInputs.SizeClass = SolvePlan.SizeClass;
    TangentSettings.TangentWeightScheme = SymmetryData.centro == 1 ? 6 : 5;
    // The maps of the trial figures of merit, on the grid of this data set.
    ChooseFftGrid();
    {
        const auto& g = MapGrids.MapGrid;
        if (g[0] + g[1] + g[2] != 0) SolvePlan.DsrVariant = DriverDsrVariant(heavy, C.ResolutionLimit, effective);
    }
    // The stored invariants of the first reflections, on the relation lists
    // the alpha table has built.
    if (InvariantsControl.PrintLevel == 2) DumpInvariantCodes();
    if (Mappa.MapCurrent.allocated()) AllocMappa(2);
    AllocMappa(1);
    // The free origins of the comparison with the reference phases.
    SetFreeOriginCount(1);
    // The trial table of the run.
    auto& TT = TrialTableInputs;
    TT.DirectMethodsSwitch = 1;
    TT.TrialEntryCount = SolvePlan.BlockCount;
    TT.LargestTrialsRequested = 0;
    for (int32_t b = 0; b < SolvePlan.BlockCount; ++b)
        TT.LargestTrialsRequested = std::max(TT.LargestTrialsRequested, std::min(SolvePlan.Trials[U(b)], MaxExploredTrials));
    Init_RfacMatrix(status);
    if (status < 0) {
        Error("error in Init_RfacMatrix", status);
        return;
    }
    TrialRecord.Reset();
    TrialRecord.Capacity = TT.LargestTrialsRequested;
    WriteRunSummary(nPhased, nStart);
    TrialStartInputs startInputs;
    startInputs.nPhased = nPhased;
    startInputs.nStart = nStart;
    // The trials of every block start from the codes and |E| of the set-up:
    // copies, since the refinement and extension of a block reallocates the
    // store.
    const std::vector<int32_t> startCodes(Riflessi.phaseCode.data(), Riflessi.phaseCode.data() + Riflessi.phaseCode.size());
    const std::vector<float> startAmplitudes(Riflessi.eObs.data(), Riflessi.eObs.data() + Riflessi.eObs.size());
    startInputs.codes = startCodes.data();
    startInputs.amplitudes = startAmplitudes.data();
    startInputs.scheme = TangentSettings.TangentWeightScheme;
    startInputs.reweighting = SolvePlan.Reweighting;
    startInputs.weakCount = AlphaTables.Psi0WeakCount;
    std::ofstream err;
    if (C.PhasesPresent == 1 && !H.ErrorFileName.empty()) err.open(H.ErrorFileName);
    if (SolvePlan.AutomaticRoute == 1) {
        const int32_t first = VldRunFirstTrial(entryMode);
        EnableStopButtonOfRun();
        RunMdmTrials(startInputs, nPhased, lists, status);
        EndOfVldRun(first, true, status);
        return;
    }
    EnableStopButtonOfRun();
    // The end of the run, by the run display mode.
    auto endOfRun = [&] { EndOfSolveRun(status, C.DerivativeKind, SolvePlan.TrialTotal, 0); };
    // A single trial run again keeps its number (and so its seed).
    int32_t trial = entryMode == SolveFromDialog && DialogSolvePlan.SingleTrial > 0 ? DialogSolvePlan.SingleTrial - 1 : 0;
    int32_t maxTrials = 0;  // the trials kept to explore of the block before
    // A phase file read or written takes one block.
    const int32_t blocks = SolvePlan.ReadMode > 0 ? std::min(SolvePlan.BlockCount, 1) : SolvePlan.BlockCount;
    for (int32_t b = 1; b <= blocks && SolveResults.Stopped == 0 && SolveResults.FinalStageReached == 0; ++b) {
        PhasingDriver.CurrentBlock = b;
        // With the run in the whole window: the block on the trial
        // progress list and, on block 1, the progress chart started.
        if (PhasingReport.DisplayMode == 0) {
            if (RunDisplayHooks.UpdateTrialProgress)
                RunDisplayHooks.UpdateTrialProgress(-2, 0, maxTrials, b, blocks, " ");
            maxTrials = std::min(SolvePlan.Explored[U(b - 1)], MaxExploredTrials);
            if (b == 1 && (maxTrials > 1 || blocks > 1)) {
                int32_t requested = 0;
                for (int32_t k = 1; k <= SolvePlan.BlockCount; ++k) requested += SolvePlan.Trials[U(k - 1)];
                DrawProgressPlot(-1, requested);
            }
        }
        F.CurrentBlock = b;
        F.BlockTrialCount = SolvePlan.Explored[U(b - 1)];
        InitTrialFomRanges();
        // The best trials of the block by cFom keep their phases for the
        // refinement and extension that follows.
        PhasingDriver.KeptTrialCapacity = std::clamp(SolvePlan.Explored[U(b - 1)], 1, MaxExploredTrials);
        TrialFoms.TrialsAccepted = 0;
        TrialRecord.Count = 0;
        AllocInitialPhases(1, nPhased, PhasingDriver.KeptTrialCapacity);
        TrialFilingServices.KeepTrial = [nPhased](int32_t slot, const std::array<float, 11>& record) {
            if (slot < 1 || slot > static_cast<int32_t>(InitialPhases.initialPhases.size())) return;
            TrialFigures figures{};
            for (std::size_t k = 0; k < figures.size(); ++k) figures[k] = Word4::FromReal(record[k]);
            Array1<float> weights(U(nPhased));
            Array1<int32_t> phases(U(nPhased));
            for (int32_t i = 1; i <= nPhased; ++i) {
                weights(U(i)) = Riflessi.phaseWeight(U(i));
                phases(U(i)) = Riflessi.phaseCurrent(U(i));
            }
            KeepTrialPhases(1, slot, figures, weights, phases);
        };
        const int32_t first = trial + 1;
        const int32_t count = SolvePlan.AutomaticRoute == 2 ? 0 : SolvePlan.Trials[U(b - 1)];
        if (SolvePlan.AutomaticRoute == 2) {
            // The Patterson route: one trial per selected Patterson peak.
            PattersonServices.RecordTrial = [&](int32_t, int32_t serial, float fom) {
                ++trial;
                SolveResults.Trials.push_back(ScorePattersonTrial(trial, serial, fom, nPhased, lists));
            };
            // Skip or Stop: the trials filed stand, as on the tangent route.
            PattersonServices.StopAfterTrial = [&] {
                if (PollRunStop() == 0) return false;
                WriteStoppedAtTrial(trial);
                SolveResults.Stopped = 1;
                return true;
            };
            PreparePattersonBlock(b, effective);
            int32_t firstSerial = 0, lastSerial = 0;
            PattersonProcedure(firstSerial, lastSerial, status);
            PattersonServices.RecordTrial = nullptr;
            PattersonServices.StopAfterTrial = nullptr;
            if (status == -3) return;
            if (status == -2) {
                status = 0;
                break;
            }
            if (status == -1) {
                endOfRun();
                return;
            }
        }
        // The trials' starts and cycles run in batches on worker threads;
        // their filing, listing and stop poll follow in trial order, and
        // trials computed past a stop are dropped.
        const int32_t threads = H.TrialThreads > 0 ? H.TrialThreads : 0;
        const int32_t batch = std::max(1, (threads > 0 ? threads : 16) * 4);
        for (int32_t t0 = 1; t0 <= count && SolveResults.Stopped == 0; t0 += batch) {
            const int32_t m = std::min(batch, count - t0 + 1);
            const std::vector<TrialStart> starts = ComputeTrialStarts(trial + 1, m, startInputs, lists, threads);
            for (int32_t k = 0; k < m; ++k) {
                const int32_t t = t0 + k;
                ++trial;
                const std::string text = "SDM - Assign phases to" + FormatI(nPhased, 5) + " reflections for trial " +
                                         FormatI(trial, 5) + "/" + FormatI(SolvePlan.TrialTotal, 5);
                if (H.ShowStatusProgress) H.ShowStatusProgress(text, t, count);
                SolveResults.Trials.push_back(RunOneTrial(starts[U(k)], nPhased, lists, err.is_open() ? &err : nullptr));
                if (PollRunStop() != 0) {
                    WriteStoppedAtTrial(trial);
                    SolveResults.Stopped = 1;
                    break;
                }
            }
        }
        // The block's trials ranked by their trial-stage figure, best first.
        PrintTrialTable(0, 1, 2);
        WriteListing("");
        WriteListing("");
        WriteListing("   Summary for Block # " + FormatI(b, 4) + "/" + FormatI(SolvePlan.BlockCount, 4) +
                     " from trial " + FormatI(first, 5) + " to trial " + FormatI(trial, 5));
        int32_t fst = 0;
        ReportTrialFoms(fst);
        if (SolvePlan.TangentCyclesSwitch == 1 && SolveResults.Stopped == 0) {
            // cyct: the kept sets of the block perturbed and refined again.
            PerturbKeptSets(nPhased, nStart, lists, err.is_open() ? &err : nullptr);
            WriteListing("");
            WriteListing("");
            WriteListing("   Summary for Block # " + FormatI(b, 4) + "/" + FormatI(SolvePlan.BlockCount, 4) +
                         " from trial " + FormatI(first, 5) + " to trial " + FormatI(trial, 5));
            ReportTrialFoms(fst);
        }
        // The block's best trial by the combined figure of merit.
        const SolveTrialRecord* best = nullptr;
        for (const auto& r : SolveResults.Trials)
            if (r.Trial >= first && (!best || r.Fom > best->Fom)) best = &r;
        if (best) {
            SolveResults.BestTrial = best->Trial;
            SolveResults.BestMpe = best->Mpe;
        }
        if (SolvePlan.ReadMode == 2) {
            // scri: the phases of the block's best trial go to its phase
            // file and the phasing ends there.
            if (TrialFoms.KeptRankSlot.size() >= 1 && TrialFoms.KeptRankSlot(1) >= 1 &&
                TrialFoms.KeptRankSlot(1) <= static_cast<int32_t>(InitialPhases.initialPhases.size())) {
                TrialFigures figures{};
                Riflessi.phaseCurrent.fill(0);
                Riflessi.phaseWeight.fill(0.0f);
                KeepTrialPhases(2, TrialFoms.KeptRankSlot(1), figures, Riflessi.phaseWeight, Riflessi.phaseCurrent);
                const auto bestTrial = static_cast<int32_t>(std::lround(figures[9].f()));
                WritePhaseFile(H.ProjectStem, bestTrial, status);
                if (status < 0) return;
            }
            WriteListing(" Stop: scritto il file delle fasi");
            if (SolveResults.Stopped != 0) EndOfStoppedRun();
            return;
        }
        if (SolvePlan.ReadMode == 1) {
            // legg: the best kept set takes the phases of its trial's file.
            ReadKeptSetFromPhaseFile(H.ProjectStem, nPhased, status);
            if (status < 0) return;
        }
        WritePhasingReportHtml(1);
        // A stopped run ends with the trials it has: no refinement stage.
        if (SolveResults.Stopped != 0) break;
        if (H.RefineAndExtend) {
            // The refinement stage writes its own heading.
            H.RefineAndExtend(status);
            if (status < 0) {
                if (SolveResults.Stopped == 0) endOfRun();
                return;
            }
            WriteFinalResultsTable(6, 0);
            WritePhasingReportHtml(2);
            if (PhasingReport.ReportLine.find_first_not_of(' ') != std::string::npos) {
                WritePhasingReportHtml(3);
                PhasingReport.ReportLine.clear();
                WritePhasingReportHtml(3);
            }
        } else {
            WriteListing("");
            WriteListing(" " + std::string(78, '+'));
            WriteListing("");
            WriteListing(" Extending phases for Block #" + FormatI(b, 2));
            WriteListing(" Phase refinement and extension (DSR, RELAX): not available in this build");
        }
    }
    if (SolveResults.Stopped == 0 && status >= 0) FinishPhasing(status);
    // Large structures end with their heavy atoms and the final EDM recycling.
    if (SolveResults.Stopped == 0 && status >= 0 && ReflectionCounts.SizeClass > 3 && ReflectionCounts.DerivativeKind == 0) {
        if (H.PassOverEdmSection) H.PassOverEdmSection();
        FinalHeavyAtomsAndEdm(status);
        if (H.ShowStatusProgress) H.ShowStatusProgress("Ab Initio structure determination is over.", 0, -1);
    }
    if (SolveResults.Stopped == 0) endOfRun();
    else EndOfStoppedRun();
}

} // namespace vek
