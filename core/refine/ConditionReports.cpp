#include "core/refine/ConditionReports.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/refine/ModelAtoms.h"
#include "core/refine/LsqDialog.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"
#include "core/refine/RefinementInfo.h"
#include "core/refine/Restraints.h"
#include "core/refine/SiteSharing.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>

namespace vek {

namespace {

using Z = std::size_t;

void Out(const std::string& text) { WriteRecord(ConditionsReportUnit, text); }

// Runs a listing routine with the report unit as the listing.
template <class F> void OnReportUnit(F&& f) {
    const int kept = UnitNumbers.Output;
    UnitNumbers.Output = ConditionsReportUnit;
    f();
    UnitNumbers.Output = kept;
}

std::string Left(const std::string& s) {
    std::string t = s;
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    const Z first = t.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : std::string(Trimmed(t.substr(first)));
}

// Numbered lines, each stored line left-justified in place first.
void NumberedLines(Array1<std::string>& lines, Z count) {
    for (Z i = 1; i <= count && i <= lines.size(); ++i) {
        const std::string text = Left(lines(i));
        lines(i) = Padded(text, std::max(lines(i).size(), text.size()));
        Out(FormatI(static_cast<long long>(i), 4) + ") " + text);
    }
}

std::string Label(int i) { return std::string(Trimmed(Atomi.AtLabel.Get(static_cast<Z>(i)))); }

// A label longer than eight characters: its first three, "..", its last
// three.
std::string Abbreviated(const std::string& label) {
    return label.size() > 8 ? label.substr(0, 3) + ".." + label.substr(label.size() - 3) : label;
}

std::string Symbol(int species) {
    return species >= 1 && species <= CrystalData.nSpecies ? Padded(CrystalData.speciesSymbol(static_cast<Z>(species)), 4).substr(0, 4)
                                                           : std::string(4, ' ');
}

std::string Squeezed(const std::string& s) {
    std::string t;
    for (char c : s)
        if (c != ' ' || t.empty() || t.back() != ' ') t += c;
    return t;
}

} // namespace

void RefinementConditionsReport() {
    const auto& L = LsqRun;
    const auto& R = ReflectionCounts;
    Out("Refinement conditions");
    Out(" ");
    if (R.NStored <= 0) {
        Out("No reflections stored");
    } else {
        Out("Total number of observations = " + FormatI(R.NStored, 6));
        Out("Number of observations       = " + FormatI(LsqDialog.NRefLsq, 6) + " greater than Cutoff");
        Out("Reflections Cutoff           = " + FormatF(R.ObservationThreshold, 6, 1));
        Out("Number of unobserved         = " + FormatI(R.nUnobserved, 6));
        Out("Number of omitted            = " + FormatI(R.nRejected, 6));
        if (L.RefinedParamCount > 0) {
            Out("Number of parameters         = " + FormatI(L.RefinedParamCount, 6));
            Out("Observ. per parameters       = " +
                FormatF(static_cast<double>(LsqDialog.NRefLsq) / static_cast<double>(L.RefinedParamCount), 6, 1));
        }
    }
    if (L.RFactor > 0) {
        Out("Last R% value (wR%)          = " + FormatF(L.RFactor, 6, 2) + " (" + FormatF(L.WRFactor, 6, 2) + ")");
        Out("Goodness of Fit (S)          = " + FormatF(L.GoodnessOfFit, 6, 2));
        Out("Shift/su max and min         = " + FormatF(L.MaxShiftEsd, 6, 2) + FormatF(L.MeanShiftEsd, 6, 2));
    }
    if (Weighting.WeightsInitialised > 0) {
        OnReportUnit([] { PrintWeightingScheme(); });
    } else {
        Out("");
        Out("No weighting scheme stored");
        Out("");
    }
    auto& RL = RefinementLists;
    if (RL.ConditionsStored <= 0) {
        Out("");
        Out("No refinement conditions stored");
        Out("");
        return;
    }
    OnReportUnit([] { ListRefinementDirectives(); });
    const Z users = RL.UserFixLines.size();
    if (users > 0) {
        Out(" Conditions for the refinement by User" + FormatI(static_cast<long long>(users), 5));
        NumberedLines(RL.UserFixLines, users);
        Out(" ");
    }
    const Z restraints = RL.RestraintLines.size();
    if (restraints > 0) {
        Out(" No. of directives for restraint(s)" + FormatI(static_cast<long long>(restraints), 5));
        NumberedLines(RL.RestraintLines, restraints);
        Out(" ");
    }
}

void AtomConditionsReport() {
    RestraintList.ParamCount = SiteColumnsInUse();
    const bool shared = RestraintList.ParamCount == 15;
    Out(" Atoms conditions");
    if (LsqRun.LsqInfoPresent <= 0) {
        Out("No coordinates stored");
        return;
    }
    const auto& L = LsqRun;
    const int n = ModelAtomCount();
    Out("     No. atoms stored        =" + FormatI(n, 5));
    Out("     Overall Fc Scale Factor =" + FormatF(L.ScaleFactor, 10, 4));
    Out("     Overall Thermal Factor  =" + FormatF(L.OverallB, 10, 4));
    Out("     Extinction Factor       =" + FormatF(L.Extinction, 10, 4));
    Out("     Polarity (Flack) Factor =" + FormatF(L.Polarity, 10, 4));
    Out("     Twinning Fract Component=" + FormatF(L.TwinFraction, 10, 4));
    Out(" ");
    Out("Atom        X           Y           Z          Occ        B[Iso]");
    Out("            11          12          13          22          23          33");
    if (shared) Out("Specie1    Occ1    Specie2    Occ2    Specie3    Occ3    Specie4    Occ4");
    Out(" ");
    // The refined columns of the current set-up (none when the directives
    // cannot be applied).
    SfParamMap map;
    LsqMapInput in;
    std::string error;
    const bool mapped = CurrentRefinementMap(map, in, error);
    static const char* const kNames[SfColumns] = {"X", "Y", "Z", "B[iso]", "11", "12", "13", "22", "23", "33", "Oc",
                                                   "th", "ph", "ps", "al"};
    std::vector<int> slotSpecies, slotCount;
    for (int i = 1; i <= n; ++i) {
        const Z ii = static_cast<Z>(i);
        const int species = std::abs(Atomi.AtCode(ii)) / 10000;
        const auto slot = std::find(slotSpecies.begin(), slotSpecies.end(), species);
        if (slot != slotSpecies.end()) ++slotCount[static_cast<Z>(slot - slotSpecies.begin())];
        else if (species >= 1 && static_cast<int>(slotSpecies.size()) < std::max(CrystalData.nSpecies, 0)) {
            slotSpecies.push_back(species);
            slotCount.push_back(1);
        }
        const bool inMap = mapped && ii <= map.index.size();
        auto mark = [&](int c) { return inMap && map.index[ii - 1][static_cast<Z>(c)] >= 0 ? std::string("   ") : std::string("(F)"); };
        const SfAtom at = ModelAtom(ii);
        auto f = [](double v) { return FormatF(v, 9, 5); };
        Out(Padded(Label(i), 8).substr(0, 8) + f(at.x[0]) + mark(SfX) + f(at.x[1]) + mark(SfY) + f(at.x[2]) + mark(SfZ) +
            f(at.occupancy) + mark(SfOcc) + f(Atomi.AtBiso(ii)) + mark(SfB));
        if (at.thermal == 1) {
            std::string line(8, ' ');
            for (Z j = 0; j < 6; ++j) line += f(at.beta[j]) + mark(static_cast<int>(SfB11 + j));
            Out(line);
        }
        // The species sharing the site, four to a line.
        std::string parts;
        for (int m = 1; m <= SitePartCount(ii); ++m) {
            std::string sym = Symbol(SitePartSpecies(ii, m));
            sym[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sym[0])));
            parts += sym + std::string(5, ' ') + FormatF(SitePartAmount(ii, m), 8, 5) + "  ";
            if (m % 4 == 0 || m == SitePartCount(ii)) {
                Out(parts);
                parts.clear();
            }
        }
        // The columns that follow another's.
        if (!inMap) continue;
        for (int c = 0; c < SfColumns; ++c) {
            const int p = map.index[ii - 1][static_cast<Z>(c)];
            if (p < 0) continue;
            int ma = -1, mc = -1;
            for (Z a = 0; a < map.index.size() && ma < 0; ++a)
                for (int k = 0; k < SfColumns; ++k)
                    if (map.index[a][static_cast<Z>(k)] == p) {
                        ma = static_cast<int>(a);
                        mc = k;
                        break;
                    }
            if (ma == static_cast<int>(ii - 1) && mc == c) continue;
            const double factor = map.factor[ii - 1][static_cast<Z>(c)];
            const bool unit = std::lround(1000.0 * factor) == 1000;
            std::string master = Label(ma + 1), self = Label(i);
            if (!unit) {
                master = Abbreviated(master);
                self = Abbreviated(self);
            }
            std::string text = "Equivalence: " + Padded(master, 8).substr(0, 8) + " " + Padded(kNames[mc], 6) + " = " +
                               Padded(self, 8).substr(0, 8) + " " + Padded(kNames[c], 6);
            if (!unit) text += " * " + FormatF(factor, 8, 3);
            Out(std::string(10, ' ') + std::string(Trimmed(Squeezed(text))));
        }
    }
    Out("");
    Out(" Statistics:");
    for (Z s = 0; s < slotSpecies.size() && s < 20; ++s)
        Out(" " + FormatI(static_cast<long long>(s + 1), 3) + ") species " + Symbol(slotSpecies[s]) + " - no. of atom(s) " + FormatI(slotCount[s], 5));
    // The bond list, three bonds to a line.
    const std::vector<std::string> cells = BondListCells(std::string(" ") + "  !      -   !      ");
    if (!cells.empty()) {
        Out("");
        Out(" Connectivity table - bond list ");
        Out(" Number of bonds:" + FormatI(static_cast<long long>(cells.size()), 4));
        Out("");
        for (Z b = 0; b < cells.size(); b += 3) {
            std::string line;
            for (Z k = b; k < b + 3 && k < cells.size(); ++k) line += cells[k];
            Out(Padded(line, 75));
        }
    }
    Out(" ");
}

} // namespace vek
