// Matching of the current atoms with a reference structure.
#include "core/phasing/ReferenceStructure.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/model/ImportCrystalState.h"
#include "core/model/ModelLoading.h"
#include "core/model/StructureFiles.h"
#include "core/crystal/CellContents.h"
#include "core/reflections/CellContent.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/KnownPhases.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Numbers.h"
#include "core/util/Plotting.h"
#include "core/util/Text.h"

namespace vek {

ReferenceSettingsBlock ReferenceSettings;
ReferenceAtomsBlock ReferenceAtoms;
ReferenceMatchResultBlock ReferenceMatchResult;
ModelMatchBlock ModelMatch;

namespace {

std::string TrimmedText(const std::string& s) { return std::string(Trimmed(s)); }

bool Blank(const std::string& s) { return TrimmedText(s).empty(); }

std::string UpperText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The fragment file's base name: the work file's name from after its last
// separator up to its ".", then "fra".
std::string FragmentBase() {
    std::string bin = TrimmedText(ReferenceSettings.WorkFileName);
    const auto slash = bin.find_last_of("/\\");
    if (slash != std::string::npos) bin = bin.substr(slash + 1);
    const auto dot = bin.rfind(".bin");
    return (dot == std::string::npos ? bin + "." : bin.substr(0, dot + 1)) + "fra";
}

// The species of the cell content with atomic number z (0 none).
int32_t SpeciesOfElement(int z) {
    if (z <= 0) return 0;
    for (int s = 1; s <= std::min<int>(CrystalData.nSpecies, kMaxSpecies); ++s)
        if (CrystalData.speciesZ(static_cast<std::size_t>(s)) == z) return s;
    return 0;
}

// The first species of the cell content whose symbol agrees with the
// label in its first two characters (upper case; a one-letter symbol
// agrees with a label whose second character is not a letter; 0 none).
int32_t SpeciesOfLabel(const std::string& label) {
    std::string own = UpperText(label.substr(0, std::min<std::size_t>(2, label.size())));
    own.resize(2, ' ');
    if (!std::isalpha(static_cast<unsigned char>(own[1]))) own[1] = ' ';
    for (int s = 1; s <= std::min<int>(CrystalData.nSpecies, kMaxSpecies); ++s) {
        std::string symbol = UpperText(TrimmedText(CrystalData.speciesSymbol(static_cast<std::size_t>(s))));
        if (symbol.empty()) continue;
        symbol.resize(2, ' ');
        if (symbol == own) return s;
    }
    return 0;
}

// The atom-kind code of a structure-file atom: the residue class of its
// label ("CA_..." 3); a PDB atom name stands for the part before '_', and
// a PDB "CA" is a C-alpha only when its element is carbon (not calcium).
int32_t ReferenceKindOf(const ModelFileAtom& a, bool pdb) {
    if (!pdb || a.label.find('_') != std::string::npos) return ResidueClassOfLabel(a.label);
    const int32_t kind = ResidueClassOfLabel(TrimmedText(a.label) + "_");
    if (kind == 3 && (a.element == nullptr || a.element->z != 6)) return 1;
    return kind;
}

// A reference in any other structure-file format (CIF, ...): the structure
// import reads it; the run's cell, space group, cell content and bond-search
// options stand as they were.
bool ImportReference(const std::string& file, int kind) {
    const auto crystal = SaveCrystalState();
    const ContentList content = CellContent;
    const FindBondsOptionsBlock bondOptions = FindBondsOptions;
    AtomArray atoms;
    BondArray bonds;
    int status = 0;
    ImportStructureFile(file, kind, atoms, bonds, true, status);
    RestoreCrystalState(*crystal);
    CellContent = content;
    FindBondsOptions = bondOptions;
    if (status != 0 || atoms.empty()) return false;
    auto& R = ReferenceAtoms;
    R.Reset();
    for (const AtomRecord& a : atoms) {
        const std::string label(Trimmed(a.Label));
        R.Labels.push_back(label);
        R.Element.push_back(SpeciesOfElement(static_cast<int>(std::lround(a.ZCode / 10000.0f))));
        const int32_t k = ResidueClassOfLabel(label);
        R.Kind.push_back(k);
        if (k == 3) ++R.CAlphaCount;
        R.Position.emplace_back(a.X, a.Y, a.Z);
    }
    R.Nearest.assign(R.Position.size(), 0.0f);
    R.Loaded = 1;
    return true;
}

// A reference structure file: PDB (.pdb, .ent; orthogonal coordinates in
// the run's cell, or the file's CRYST1 cell when the run has none), a
// SHELX instruction or result file (also any name of no structure-file
// kind) or another structure-file kind. false when it cannot be read.
bool ReadStructureReference(const std::string& file) {
    std::string extension = file.substr(file.find_last_of('.') == std::string::npos ? file.size() : file.find_last_of('.') + 1);
    extension = UpperText(extension);
    const bool pdb = extension == "PDB" || extension == "ENT";
    const int kind = FileKindFromExtension(file);
    if (!pdb && kind != KindUnknown && kind != KindShelx) return ImportReference(file, kind);
    std::vector<ModelFileAtom> atoms;
    ModelFileCrystal crystal;
    if (!(pdb ? ReadPdbModel(file, atoms, crystal) : ReadShelxModel(file, atoms, crystal))) return false;
    Mat3f frac;
    if (pdb) {
        CellParams cell{};
        for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(static_cast<std::size_t>(k));
        if (!(cell[0] > 0 && cell[1] > 0 && cell[2] > 0)) cell = crystal.cell;
        if (!(cell[0] > 0 && cell[1] > 0 && cell[2] > 0 && cell[3] > 0 && cell[4] > 0 && cell[5] > 0)) {
            WriteListing(" ERROR in file: " + file);
            WriteListing(" No cell for the orthogonal coordinates of the reference structure");
            return false;
        }
        frac = FracMatrixOfParams(cell);
    }
    auto& R = ReferenceAtoms;
    R.Reset();
    for (const ModelFileAtom& a : atoms) {
        R.Labels.push_back(a.label);
        R.Element.push_back(SpeciesOfElement(a.element ? a.element->z : 0));
        const int32_t kind = ReferenceKindOf(a, pdb);
        R.Kind.push_back(kind);
        if (kind == 3) ++R.CAlphaCount;
        R.Position.push_back(pdb ? frac * Vec3f(a.x[0], a.x[1], a.x[2]) : Vec3f(a.x[0], a.x[1], a.x[2]));
    }
    R.Nearest.assign(R.Position.size(), 0.0f);
    R.Loaded = 1;
    return true;
}

// Every per-atom column of the reference as long as the positions (a
// reference filled by hand may leave labels, elements or kinds short):
// missing labels are blank, missing elements and kinds 0.
void EvenReferenceColumns() {
    auto& R = ReferenceAtoms;
    const std::size_t n = R.Position.size();
    R.Labels.resize(n);
    R.Element.resize(n, 0);
    R.Kind.resize(n, 0);
    R.Nearest.resize(n, 0.0f);
}

} // namespace

bool ReadReferenceFragment(const std::string& file) {
    std::ifstream in(file);
    if (!in) return false;
    auto& R = ReferenceAtoms;
    R.Reset();
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '\x1a') break;
        if (line.size() > 80) line.resize(80);
        if (line.empty() || line[0] == '!' || line[0] == '>') continue;
        std::string rest = line;
        int n = 0;
        LeftJustify(rest, n);
        if (n <= 0) continue;
        const auto blank = rest.find(' ');
        const std::string label = rest.substr(0, blank);
        rest = blank == std::string::npos ? std::string() : rest.substr(blank);
        std::array<float, 40> reals{};
        std::array<int32_t, 40> ints{};
        int count = 0, status = 0;
        ParseNumbers(rest, reals, ints, count, status);
        if (count < 3 || status == -1) continue;
        R.Labels.push_back(UpperText(label.substr(0, std::min<std::size_t>(4, label.size()))));
        R.Element.push_back(SpeciesOfLabel(R.Labels.back()));
        R.Kind.push_back(0);
        R.Position.emplace_back(reals[0], reals[1], reals[2]);
    }
    R.Nearest.assign(R.Position.size(), 0.0f);
    R.Loaded = 1;
    return true;
}

void ReferenceFragmentFileName(std::string& name) {
    const auto& S = ReferenceSettings;
    const std::string base = FragmentBase();
    if (!Blank(S.ReferenceStructureFile)) {
        name = TrimmedText(S.ReferenceStructureFile);
    } else {
        std::string directory = TrimmedText(S.ReferenceDirectory);
        if (directory.empty()) directory = ReflectionCounts.SizeClass <= 3 ? S.FragmentDirectorySmall : S.FragmentDirectoryLarge;
        if (ReflectionCounts.DerivativeKind == 0) {
            name = directory + base;
            ReferenceSettings.ReferenceStructureFile = Padded(name, 256);
        } else {
            name = Blank(S.ReferenceDirectory) ? base : TrimmedText(S.ReferenceDirectory) + base;
        }
        if (ReflectionCounts.RadiationKind != 0) name = base;
    }
    if (name.find(".fra") == std::string::npos) name = TrimmedText(name) + base;
}

void CompareWithReferenceStructure(int mode, int last) {
    auto& M = ReferenceMatchResult;
    M.Reset();
    const auto& W = PhaseComparisonSwitches;
    if (ReflectionCounts.PhasesPresent < 1 || ReferenceSettings.ComparisonOff == 1 || W.Timing == 1) return;
    auto& R = ReferenceAtoms;
    if (R.Loaded == 0) {
        const std::string file = TrimmedText(ReferenceSettings.ReferenceStructureFile);
        if (!file.empty() && ReferenceSettings.ReferenceStructureFile[0] != ' ' && file.find(".fra") == std::string::npos) {
            if (!std::filesystem::exists(file) || !ReadStructureReference(file)) return;
        } else {
            std::string name;
            ReferenceFragmentFileName(name);
            if (!std::filesystem::exists(name)) {
                const std::string bin = TrimmedText(ReferenceSettings.WorkFileName);
                const auto dot = bin.rfind(".bin");
                name = (dot == std::string::npos ? bin : bin.substr(0, dot)) + ".fra";
                ReferenceSettings.ReferenceStructureFile = std::string(256, ' ');
            }
            if (!ReadReferenceFragment(name)) {
                WriteListing(" ERROR in file: " + name);
                WriteListing("Match between Vek model and fragment is not possible!");
                return;
            }
        }
    }
    EvenReferenceColumns();
    // The origin and hand of the phase comparison.
    auto& P = PhaseErrorResult;
    P.OriginShift = {0, 0, 0};
    P.OtherHandShift = {0, 0, 0};
    P.HandSign = 1.0f;
    if (mode != 99 && Riflessi.hkl.allocated() && last > 0 &&
        static_cast<std::size_t>(last) <= Riflessi.phaseCode.size())
        PhaseErrorVsReference(4321, &Riflessi.phaseCode(1), &Riflessi.hkl(1, 1), &Riflessi.phaseCurrent(1), &Riflessi.phase2(1),
                              last, 0, &Riflessi.phaseWeight(1), 0);
    // The model moved onto the reference.
    const auto& A = Atomi;
    int nModel = std::min(AtomCounts.AtomCount, AtomCounts.AtomCapacity);
    if (!A.AtPosition.allocated()) nModel = 0;
    nModel = std::min<int>(nModel, static_cast<int>(A.AtPosition.cols()));
    auto& MM = ModelMatch;
    MM.Shifted.assign(static_cast<std::size_t>(nModel), Vec3f());
    MM.Fourth.assign(static_cast<std::size_t>(nModel), 0.0f);
    MM.Matched.assign(static_cast<std::size_t>(nModel), 0);
    MM.Distance.assign(static_cast<std::size_t>(nModel), 0.0f);
    MM.Nearest.assign(static_cast<std::size_t>(nModel), 0.0f);
    const Vec3f t(P.OriginShift[0], P.OriginShift[1], P.OriginShift[2]);
    std::vector<char> excluded(static_cast<std::size_t>(nModel), 0);
    int modelCAlpha = 0;
    const bool calpha = ReferenceSettings.CAlphaMode != 0;
    for (int m = 1; m <= nModel; ++m) {
        const auto mm = static_cast<std::size_t>(m);
        const Vec3f x(A.AtPosition(1, mm), A.AtPosition(2, mm), A.AtPosition(3, mm));
        MM.Shifted[mm - 1] = (P.HandSign > 0 || calpha) ? Vec3f(x(1) - t(1), x(2) - t(2), x(3) - t(3))
                                                        : Vec3f(-(x(1) + t(1)), -(x(2) + t(2)), -(x(3) + t(3)));
        MM.Fourth[mm - 1] = A.AtPosition(5, mm);
        if (calpha && A.AtLabel.allocated()) {
            const std::string label(A.AtLabel.Get(mm));
            const auto us = label.find('_');
            if (us != std::string::npos) {
                std::string head = UpperText(label.substr(0, us));
                head.resize(4, ' ');
                if (head == "CA  ") ++modelCAlpha;
                else excluded[mm - 1] = 1;
            }
        }
    }
    // Match every reference atom with the nearest unmatched model atom.
    const int axis = 0;
    const int nOps = std::max(1, SymmetryData.generalPositionCount);
    const float limit = ReferenceSettings.DistanceLimit;
    const int nRef = static_cast<int>(R.Position.size());
    R.Nearest.assign(static_cast<std::size_t>(nRef), 0.0f);
    double sum = 0.0, sumNearest2 = 0.0;
    int matches = 0, refCAlpha = 0;
    for (int r = 1; r <= nRef; ++r) {
        const auto rr = static_cast<std::size_t>(r - 1);
        if (calpha && R.Kind[rr] != 3) continue;
        if (R.Kind[rr] == 3) ++refCAlpha;
        if (r % 10 == 0) PumpGuiEvents();
        Vec3f p = R.Position[rr];
        if (axis >= 1) p(axis) = 0.0f;
        float nearest = 9999.0f, best = 9999.0f;
        int nearestAtom = 0, bestAtom = 0;
        Vec3f bestImage;
        for (int m = 1; m <= nModel; ++m) {
            const auto mm = static_cast<std::size_t>(m - 1);
            if (excluded[mm] || MM.Matched[mm] != 0) continue;
            Vec3f q = MM.Shifted[mm];
            if (axis >= 1) q(axis) = 0.0f;
            for (int s = 1; s <= nOps; ++s) {
                const Vec3f qs = SymmetryData.generalPositionCount > 0 ? ApplySymmetryOperator(s, q(1), q(2), q(3)) : q;
                Vec3f diff;
                const float d = ShortestDistance(p, qs, diff);
                if (d < nearest) {
                    nearest = d;
                    nearestAtom = m;
                }
                if (d < limit && d < best) {
                    best = d;
                    bestAtom = m;
                    bestImage = Vec3f(p(1) + diff(1), p(2) + diff(2), p(3) + diff(3));
                }
            }
        }
        R.Nearest[rr] = nearest;
        sumNearest2 += static_cast<double>(nearest) * nearest;
        if (bestAtom != 0) {
            const auto bb = static_cast<std::size_t>(bestAtom - 1);
            MM.Matched[bb] = r;
            MM.Distance[bb] = best;
            MM.Shifted[bb] = bestImage;
            ++matches;
            sum += best;
        } else if (nearestAtom != 0) {
            MM.Distance[static_cast<std::size_t>(nearestAtom - 1)] = nearest;
        }
        if (nearestAtom != 0) MM.Nearest[static_cast<std::size_t>(nearestAtom - 1)] = nearest;
    }
    M.ReferenceCount = static_cast<float>(calpha ? refCAlpha : nRef);
    M.ComparedModelAtoms = static_cast<float>(calpha ? modelCAlpha : nModel);
    M.Matches = matches;
    M.MatchCount = static_cast<float>(matches);
    M.MeanMatchDistance = matches > 0 ? static_cast<float>(sum / matches) : 0.0f;
    M.RmsDistance = nRef > 0 ? static_cast<float>(std::sqrt(sumNearest2 / nRef)) : 0.0f;
    M.RmsDistanceReport = M.RmsDistance;
    R.Orthogonal.clear();
    for (const Vec3f& x : R.Position) R.Orthogonal.push_back(CrystalData.orthMatrixAX * x);
    if (mode < 0) return;
    if (M.RmsDistance > 99.0f) M.RmsDistance = M.RmsDistanceReport = 99.999f;
    if (!calpha) {
        WriteListing("Vek coordinates    " + FormatI(nModel, 6));
        WriteListing("Target coordinates " + FormatI(nRef, 6));
        WriteListing("Matches found      " + FormatI(matches, 6));
        WriteListing("Shift applied      " + FormatF(t(1), 6, 3) + FormatF(t(2), 6, 3) + FormatF(t(3), 6, 3) + "  Sign is " +
                     (P.HandSign > 0 ? "+" : "-"));
        WriteListing("Mean Phase Error   " + FormatF(P.MeanPhaseError, 7, 3) + " using " + FormatI(P.ComparedReflections, 8) +
                     " reflections");
    } else {
        WriteListing("C-Alpha in target  " + FormatI(refCAlpha, 6));
        WriteListing("C-Alpha in model   " + FormatI(modelCAlpha, 6));
        WriteListing("Matches found      " + FormatI(matches, 6));
        WriteListing("Mean Phase Error   " + FormatF(P.HandMeanError[0], 7, 3) + " using " + FormatI(P.ComparedReflections, 8) +
                     " reflections");
    }
    WriteListing("Distance limit:    " + FormatF(limit, 6, 3));
    WriteListing("<Dist> among found " + FormatF(M.MeanMatchDistance, 6, 3));
    WriteListing("RMSD               " + FormatF(M.RmsDistance, 6, 3));
    if (mode > 0 && matches > 0) {
        if (mode == 2)
            WriteListing("  -------- Vek peaks  ------------             --------- publ. coord. ---------    distance");
        else
            WriteListing("--------- Vek coordinates  ---------    Distance  ---- Model coordinates ----");
        for (int m = 1; m <= nModel; ++m) {
            const auto mm = static_cast<std::size_t>(m - 1);
            const int r = MM.Matched[mm];
            if (r == 0) continue;
            const auto rr = static_cast<std::size_t>(r - 1);
            const Vec3f& x = MM.Shifted[mm];
            const Vec3f& y = R.Position[rr];
            std::string label = R.Labels[rr];
            label.resize(16, ' ');
            if (mode == 2) {
                WriteListing(FormatI(m, 6) + "  " + FormatF(x(1), 6, 3) + FormatF(x(2), 6, 3) + FormatF(x(3), 6, 3) +
                             FormatF(MM.Fourth[mm], 10, 0) + "   " + label + FormatI(r, 6) + "  " + FormatF(y(1), 6, 3) +
                             FormatF(y(2), 6, 3) + FormatF(y(3), 6, 3) + FormatF(MM.Distance[mm], 10, 5));
            } else {
                std::string own = A.AtLabel.allocated() ? std::string(A.AtLabel.Get(static_cast<std::size_t>(m))) : std::string();
                own.resize(16, ' ');
                LineText = own + FormatF(x(1), 7, 3) + FormatF(x(2), 7, 3) + FormatF(x(3), 7, 3) + FormatF(MM.Distance[mm], 10, 5) +
                           "  " + FormatF(y(1), 7, 3) + FormatF(y(2), 7, 3) + FormatF(y(3), 7, 3) + "   " + label;
                WriteListing(Trimmed(LineText));
                LineText.resize(780, ' ');
            }
        }
    }
    std::fflush(nullptr);
}

} // namespace vek
