#include "core/reflections/PhaseSetMtz.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

#include "core/data/LsqCycleState.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/MtzWriting.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/CoreBlocks.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

PhaseSetSwitchesBlock PhaseSetSwitches;

namespace {

// The crystal name of the data-set record: the stem's file part, 20
// characters, upper case.
std::string CrystalName(const std::string& stem) {
    std::string crystal(Trimmed(stem));
    const auto slash = crystal.find_last_of('/');
    if (slash != std::string::npos) crystal = crystal.substr(slash + 1);
    crystal = crystal.substr(0, 20);
    UpperCase(crystal);
    return crystal;
}

enum class Layout { Standard, Extrapolated, ExtrapolatedMr, Edm };

struct Column {
    const char* label;
    const char* type;
};

std::vector<Column> LayoutColumns(Layout l) {
    switch (l) {
    case Layout::Standard: return {{"FC", "F"}, {"PHIC", "P"}, {"FOM", "W"}};
    case Layout::Extrapolated: return {{"F_FL", "F"}, {"SIGF_FL", "Q"}, {"FWT", "F"}, {"PHI_FL", "P"}, {"WT_FL", "W"}};
    case Layout::ExtrapolatedMr: return {{"F_FL", "F"}, {"SIGF_FL", "Q"}, {"FWT", "F"}, {"PHIC", "P"}, {"FOM", "W"}};
    case Layout::Edm: return {{"PHI_EDM", "P"}, {"WT_EDM", "W"}};
    }
    return {};
}

// Amplitude, phase and weight of row i of the current set by the layout;
// the phase and weight positions within the group are returned too.
void LayoutValues(Layout l, std::size_t i, std::vector<float>& v, std::size_t& phase, std::size_t& weight) {
    const auto& R = Riflessi;
    const float ph = static_cast<float>(R.phaseCurrent(i)), w = R.phaseWeight(i);
    switch (l) {
    case Layout::Standard:
        v = {R.fCalc(i), ph, w};
        phase = 1;
        weight = 2;
        return;
    case Layout::Extrapolated:
    case Layout::ExtrapolatedMr: {
        const float f = R.fObs(i);
        v = {f, std::sqrt(std::max(0.0f, f)), f * w, ph, w};
        phase = 3;
        weight = 4;
        return;
    }
    case Layout::Edm:
        v = {ph, w};
        phase = 0;
        weight = 1;
        return;
    }
}

} // namespace

std::string PhaseSetLabel(const std::string& base, int j, int t, int setCount, bool zubi, bool hlExtrapolated) {
    const bool hl = base.size() == 3 && base.rfind("HL", 0) == 0;
    std::string b = base + (hl && hlExtrapolated ? "_FL" : "");
    if (setCount < 2) return b;
    if (zubi) return RemoveBlanksAndTabs(base + "_" + std::to_string(j)).substr(0, 30);
    const std::string jj = j <= 9 ? std::to_string(j) : "*";
    return RemoveBlanksAndTabs(b + jj + "_" + std::to_string(t)).substr(0, 30);
}

void StoreKeptPhaseSetsMtz(const std::string& stem, const std::string& jobName, int mode, int setCount, int printTable,
                           int& status, std::string* writtenName) {
    status = 0;
    auto& C = ReflectionCounts;
    const auto& P = PhaseSetSwitches;
    const int32_t savedNumbgen = C.numbgen, phasesAtEntry = C.PhasesPresent;
    if (mode != 0) C.PhasesPresent = 0;
    const std::string s(Trimmed(stem));
    const bool zubi = P.ZubiRun != 0;

    AssignFreeRFlags(C.NStored);
    // The file of the sets.
    std::string name;
    if (mode < 0) name = std::string(Trimmed(LineBuffers.line(2)));
    else if (C.numbgen > 0) name = s + (zubi ? "_zubi.mtz" : "_abi_FL.mtz");
    else if (P.PhantomRun == 1) name = s + "_phantom.mtz";
    else if (zubi) name = s + "_zubi.mtz";
    else name = s + "_vek.mtz";
    if (writtenName) *writtenName = name;
    const std::string dataset = (std::string(Trimmed(jobName)) + (zubi ? ": Zubi" : ": Ab Initio")).substr(0, 20);

    Layout layout = Layout::Standard;
    if (P.AmbProgram > 0) layout = Layout::Standard;
    else if (zubi) layout = C.numbgen > 0 ? Layout::ExtrapolatedMr : Layout::Standard;
    else if (mode == -99) layout = Layout::Edm;
    else if (C.numbgen > 0) layout = Layout::Extrapolated;
    const bool extrapolated = layout == Layout::Extrapolated || layout == Layout::ExtrapolatedMr;
    const std::vector<Column> group = LayoutColumns(layout);

    std::vector<std::string> labels = {"H", "K", "L", "F", "SIGF", "FreeR_flag"}, types = {"H", "H", "H", "F", "Q", "I"};
    const std::size_t fixed = labels.size();

    // The kept list and the trial number and figure of merit of each set.
    Array1<float> fomList(static_cast<std::size_t>(setCount));
    Array1<int32_t> slotList(static_cast<std::size_t>(setCount));
    int32_t kept = 0;
    FetchKeptList(fomList, slotList, kept);
    setCount = std::min(setCount, kept);
    std::vector<int> trials;
    std::vector<float> foms;
    // Phase errors of each set against the known phases (test mode), when
    // the comparison is at hand.
    const bool compared = phasesAtEntry == 1 && LsqCoreHooks.PhaseErrorVsReference != nullptr;
    std::vector<std::array<float, 2>> errors;
    const bool listFile = !zubi && C.DerivativeKind == 0;
    std::ofstream pha;
    if (listFile) {
        pha.open(s + "_Vek200x.pha");
        pha << name << "\n" << FormatI(setCount, 2) << "\n";
    }
    for (int j = 1; j <= setCount; ++j) {
        TrialFigures fig{};
        KeepFinalPhases(2, slotList(static_cast<std::size_t>(j)), fig);
        const int t = static_cast<int>(std::lround(fig[0].f()));
        trials.push_back(t);
        foms.push_back(fig[2].f());
        if (compared) {
            const int32_t present = C.PhasesPresent;
            C.PhasesPresent = 1;
            float mpe = 0, wmpe = 0;
            LsqCoreHooks.PhaseErrorVsReference(t, C.nrefl, 0, mpe, wmpe);
            C.PhasesPresent = present;
            errors.push_back({mpe, wmpe});
        }
        const std::size_t first = labels.size();
        for (const Column& c : group) {
            labels.push_back(PhaseSetLabel(c.label, j, t, setCount, zubi, extrapolated));
            types.push_back(c.type);
        }
        for (const char* hl : {"HLA", "HLB", "HLC", "HLD"}) {
            labels.push_back(PhaseSetLabel(hl, j, t, setCount, zubi, extrapolated));
            types.push_back("A");
        }
        if (listFile) {
            pha << FormatI(t, 8) << " ; " << FormatF(fig[2].f(), 8, 3) << " ; ";
            for (std::size_t c = 0; c < fixed; ++c) pha << labels[c] << " ";
            pha << labels[first + 1] << " " << labels[first + 2] << " " << labels[first] << " " << "\n";
        }
    }
    if (listFile) pha.close();

    if (printTable == 1 && setCount > 0) {
        WriteListing("");
        WriteListing(std::string(78, '+'));
        WriteListing(FormatI(setCount, 2) + " set(s) of phases and weights stored (MTZ format) in file:");
        WriteListing("   " + name);
        WriteListing("");
        const bool known = phasesAtEntry == 1;
        WriteListing("   " + std::string(known ? "   Trial      FOM       MPE     wMPE" : "   Trial      FOM  "));
        for (std::size_t j = 0; j < trials.size(); ++j) {
            std::string row = "   " + FormatI(trials[j], 8) + "  " + FormatF(foms[j], 8, 3);
            if (known && compared)
                row += "  " + FormatF(errors[j][0], 7, 2) + "  " + FormatF(errors[j][1], 7, 2);
            else if (known)
                row += "     n.a.     n.a.";
            WriteListing(row);
        }
        WriteListing(std::string(78, '+'));
        WriteListing("");
    }
    if (printTable == 1 && !zubi && setCount != 0) {
        WriteListing("");
        if (mode >= 0) WriteListing(P.PhantomRun != 0 ? " End of Phantom Derivative procedure." : " End of Ab Initio Structure Solution.");
        else if (mode != -88) WriteListing(" End of EDM recycling.");
    }

    // Rows: the data, then each kept set by its layout.
    const int rows = C.numbgen > 0 ? C.NStored : C.nrefl;
    const std::size_t nc = labels.size(), per = group.size() + 4;
    std::vector<float> table(static_cast<std::size_t>(std::max(0, rows)) * nc, 0.0f);
    const auto& R = Riflessi;
    for (int i = 1; i <= rows; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        float* row = &table[(ii - 1) * nc];
        const bool generated = i > C.nrefl && P.PhasedInput == 0;
        row[0] = static_cast<float>(R.hkl(1, ii));
        row[1] = static_cast<float>(R.hkl(2, ii));
        row[2] = static_cast<float>(R.hkl(3, ii));
        row[3] = generated ? -999.0f : R.fObs(ii);
        row[4] = generated ? -999.0f : R.sigmaF(ii);
        row[5] = R.freeFlag(ii);
    }
    std::vector<float> v;
    std::vector<PhaseSetColumns> sets;
    std::vector<std::size_t> phases;
    for (int j = 1; j <= setCount; ++j) {
        TrialFigures fig{};
        KeepFinalPhases(2, slotList(static_cast<std::size_t>(j)), fig);
        const std::size_t start = fixed + static_cast<std::size_t>(j - 1) * per;
        std::size_t pc = 0, wc = 0;
        for (int i = 1; i <= rows; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            float* row = &table[(ii - 1) * nc + start];
            LayoutValues(layout, ii, v, pc, wc);
            for (std::size_t k = 0; k < v.size(); ++k) row[k] = v[k];
        }
        sets.push_back({start + pc, start + wc, start + group.size()});
        phases.push_back(start + pc);
    }
    if (mode != 0) MapRowsToAsymmetricUnit(table, nc, phases);
    FillHLCoefficients(table, nc, sets);
    int st = 0;
    if (name.empty()) ShowMessage("ERROR", "No MTZ file produced: the caller gave no file name.", 5);
    else WriteMtzTable(name, jobName, CrystalName(stem), dataset, labels, types, table, 3, st);
    if (st == 0 && P.AmbProgram > 0) PhaseSetSwitches.AmbDataFile = name;
    C.numbgen = savedNumbgen;
    C.PhasesPresent = phasesAtEntry;
    status = 0;
}

void StorePhaseSetsMtz(const std::string& stem, const std::string& jobName, int mode, int trial, int setCount,
                       int printTable, int& status, std::string* writtenName) {
    status = 0;
    if (setCount > 0) {
        StoreKeptPhaseSetsMtz(stem, jobName, mode, setCount, printTable, status, writtenName);
        return;
    }
    auto& C = ReflectionCounts;
    const auto& P = PhaseSetSwitches;
    const bool zubi = P.ZubiRun != 0;
    const int32_t savedNumbgen = C.numbgen, phasesAtEntry = C.PhasesPresent;
    if (mode != 0) C.PhasesPresent = 0;
    AssignFreeRFlags(C.NStored);
    const bool pub = mode == 0 && C.PhasesPresent == 1;
    const bool set = mode == -99 || (mode > 0 && trial >= 1);
    std::string name;
    if (mode < 0) name = std::string(Trimmed(LineBuffers.line(2)));
    else name = std::string(Trimmed(stem)) + (mode == 0 ? "_0" : "_" + std::to_string(mode) + "_" + std::to_string(trial)) + "_vek.mtz";
    if (writtenName) *writtenName = name;

    // Closing lines of the calling procedure, before the file is written.
    if (printTable == 1 && !zubi && trial != 0) {
        if (mode >= 0) {
            WriteListing("");
            WriteListing(P.PhantomRun != 0 ? " End of Phantom Derivative procedure." : " End of Ab Initio Structure Solution.");
        } else if (mode != -88) {
            WriteListing("");
            WriteListing(" End of EDM recycling.");
        }
    }
    if (printTable == 1 && trial == 0) {
        WriteListing("");
        WriteListing(" Known phases stored (MTZ format) in file:");
        WriteListing("     " + name);
    }
    auto restore = [&]() {
        C.numbgen = savedNumbgen;
        C.PhasesPresent = phasesAtEntry;
        status = 0;
    };
    if (name.empty()) {
        ShowMessage("ERROR", "No MTZ file produced: the caller gave no file name.", 5);
        return restore();
    }

    std::vector<std::string> labels = {"H", "K", "L"}, types = {"H", "H", "H"};
    if (pub) {
        labels.push_back("PUB");
        types.push_back("P");
    }
    const std::size_t amplitude = labels.size();
    for (const char* l : {"F", "SIGF", "FreeR_flag"}) labels.push_back(l);
    for (const char* t : {"F", "Q", "I"}) types.push_back(t);
    // The current set: model building always reads the standard labels;
    // molecular replacement the standard or its extrapolated layout; the
    // EDM set its own; otherwise the generated reflections decide.
    Layout layout = Layout::Standard;
    if (P.AmbProgram > 0) layout = Layout::Standard;
    else if (zubi) layout = C.numbgen > 0 ? Layout::ExtrapolatedMr : Layout::Standard;
    else if (mode == -99) layout = Layout::Edm;
    else if (C.numbgen > 0) layout = Layout::Extrapolated;
    const std::vector<Column> group = set ? LayoutColumns(layout) : std::vector<Column>{};
    const std::size_t start = labels.size();
    for (const Column& c : group) {
        labels.push_back(c.label);
        types.push_back(c.type);
    }
    if (set)
        for (const char* l : {"HLA", "HLB", "HLC", "HLD"}) {
            labels.push_back(l);
            types.push_back("A");
        }

    const int rows = C.numbgen > 0 ? C.NStored : C.nrefl;
    const std::size_t nc = labels.size();
    std::vector<float> table(static_cast<std::size_t>(std::max(0, rows)) * nc, 0.0f);
    const auto& R = Riflessi;
    std::vector<float> v;
    std::size_t pc = 0, wc = 0;
    for (int i = 1; i <= rows; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        float* row = &table[(ii - 1) * nc];
        row[0] = static_cast<float>(R.hkl(1, ii));
        row[1] = static_cast<float>(R.hkl(2, ii));
        row[2] = static_cast<float>(R.hkl(3, ii));
        if (pub) row[3] = static_cast<float>(R.phase2(ii));
        // Generated reflections of phased input keep their amplitudes.
        const bool generated = i > C.nrefl && P.PhasedInput == 0;
        row[amplitude] = generated ? -999.0f : R.fObs(ii);
        row[amplitude + 1] = generated ? -999.0f : R.sigmaF(ii);
        row[amplitude + 2] = R.freeFlag(ii);
        if (!set) continue;
        LayoutValues(layout, ii, v, pc, wc);
        for (std::size_t k = 0; k < v.size(); ++k) row[start + k] = v[k];
    }
    std::vector<PhaseSetColumns> sets;
    std::vector<std::size_t> phases;
    if (pub) phases.push_back(3);
    if (set) {
        sets.push_back({start + pc, start + wc, start + group.size()});
        phases.push_back(start + pc);
    }
    if (mode != 0) MapRowsToAsymmetricUnit(table, nc, phases);
    FillHLCoefficients(table, nc, sets);

    const char* kind = trial == 0 ? ": known phases to test the program" : zubi ? ": Zubi" : ": Ab Initio";
    const std::string dataset = (std::string(Trimmed(jobName)) + kind).substr(0, 20);
    int st = 0;
    WriteMtzTable(name, jobName, CrystalName(stem), dataset, labels, types, table, static_cast<int>(amplitude), st);
    // Model building reads this file with these columns.
    if (st == 0 && P.AmbProgram > 0) {
        PhaseSetSwitches.AmbDataFile = name;
        DataSettings.MtzLabels.clear();
        for (std::size_t k = 0; k < labels.size() && k < static_cast<std::size_t>(kMaxMtzLabels); ++k)
            DataSettings.MtzLabels.push_back(Padded(labels[k], 30));
    }
    restore();
}

} // namespace vek
