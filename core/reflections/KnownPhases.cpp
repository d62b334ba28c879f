#include "core/reflections/KnownPhases.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ColumnCopies.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/ZubiModel.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/RefmacExchange.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

namespace vek {

KnownPhasesBlock KnownPhases;

namespace {

using ModelAtom = ModelFileAtom;

std::string Column(const std::string& line, std::size_t from, std::size_t to) {
    if (line.size() < from) return {};
    std::string s(Trimmed(line.substr(from - 1, to - from + 1)));
    s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    return s;
}

bool Real(const std::string& text, float& v) {
    bool ok = false;
    TextIsReal(text, v, ok);
    return ok && !text.empty();
}

} // namespace

// ATOM and HETATM records of a PDB file, orthogonal coordinates in the
// PDB frame (X along a, Z along c*) as written; CRYST1 gives the cell and
// the space-group symbol.
bool ReadPdbModel(const std::string& file, std::vector<ModelAtom>& atoms, ModelFileCrystal& crystal) {
    std::ifstream in(file);
    std::string line;
    int lineNo = 0;
    crystal = ModelFileCrystal{};
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("CRYST1", 0) == 0) {
            std::array<float, 6> c{};
            bool ok = true;
            for (int j = 0; j < 6 && ok; ++j) {
                const std::size_t from = j < 3 ? 7 + 9 * static_cast<std::size_t>(j) : 34 + 7 * static_cast<std::size_t>(j - 3);
                ok = Real(Column(line, from, from + (j < 3 ? 8 : 6)), c[static_cast<std::size_t>(j)]);
            }
            // An unreadable CRYST1 gives no cell (the caller's cell holds).
            if (ok) {
                crystal.cell = c;
                crystal.spaceGroup = Column(line, 56, 66);
            }
            continue;
        }
        if (line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0) continue;
        float xyz[3], occ = 1.0f, b = 0.0f;
        const std::string name = Column(line, 13, 16), residue = Column(line, 18, 20);
        std::string element = Column(line, 77, 78);
        bool ok = Real(Column(line, 31, 38), xyz[0]) && Real(Column(line, 39, 46), xyz[1]) && Real(Column(line, 47, 54), xyz[2]);
        if (ok && !Column(line, 55, 60).empty()) ok = Real(Column(line, 55, 60), occ);
        if (ok && !Column(line, 61, 66).empty()) ok = Real(Column(line, 61, 66), b);
        if (!ok) {
            ShowMessage("ERROR", "Coordinate file: " + file + ", line " + std::to_string(lineNo) + ": coordinates, occupancy or B unreadable", 5);
            return false;
        }
        if (element.empty()) {
            // The element from the atom name: its letters before any digit.
            for (char ch : name) {
                if (IsLetter(ch)) element += ch;
                else if (!element.empty()) break;
            }
            if (element.size() > 2) element.resize(1);
        }
        const FormFactorRecord* e = FindElement(element);
        if (!e) {
            ShowMessage("ERROR", "Coordinate file: " + file + ", line " + std::to_string(lineNo) + ": unknown element " + element, 5);
            return false;
        }
        ModelAtom a{};
        a.label = name;
        for (int i = 0; i < 3; ++i) a.x[i] = xyz[i];
        a.occupancy = occ;
        a.b = b;
        a.element = e;
        const std::string r = LowerCaseCopy(residue);
        a.waterOrHydrogen = r.find("oh") != std::string::npos || e->z == 1;
        atoms.push_back(a);
    }
    return true;
}

// Atoms of a SHELX instruction or result file: SFAC names the elements,
// an atom line is "name sfac x y z [sof [U or U11 U22 U33 U23 U13 U12]]"
// (a trailing "=" continues it); site factors 10m + p take free variable
// m of FVAR; a negative U is that multiple of the previous atom's U.
// Anisotropic atoms enter with their equivalent isotropic U (the mean of
// the diagonal). A line beginning with a blank that no "=" continues is a
// comment. Reading ends at HKLF or END.
bool ReadShelxModel(const std::string& file, std::vector<ModelAtom>& atoms, ModelFileCrystal& crystal) {
    std::ifstream in(file);
    crystal = ModelFileCrystal{};
    std::vector<const FormFactorRecord*> sfac;
    std::vector<float> fvar;
    std::string raw;
    int lineNo = 0;
    float lastU = 0.05f;
    constexpr float kEightPi2 = 78.956835f;
    static const char* kKeywords[] = {
        "TITL", "CELL", "ZERR", "LATT", "SYMM", "UNIT", "L.S.", "CGLS", "BOND", "FMAP", "PLAN", "WGHT", "ACTA", "LIST", "TEMP",
        "SIZE", "MERG", "OMIT", "EQIV", "DFIX", "DANG", "SAME", "SIMU", "DELU", "ISOR", "RIGU", "SADI", "FLAT", "CHIV", "EXTI",
        "SWAT", "MOVE", "ANIS", "BLOC", "DAMP", "CONF", "HTAB", "MPLA", "RTAB", "SP" "EC" /* special-position limit */, "STIR", "TWIN", "BASF", "SUMP", "FRAG",
        "FEND", "EADP", "EXYZ", "LAUE", "DISP", "NEUT", "WPDB", "SHEL", "REM",  "AFIX", "PART", "RESI", "HFIX", "CONN", "BUMP",
        "NCSY", "FREE", "DEFS", "CSYM", "XNPD", "BIND", "ABIN", "ANSC", "ANSR", "GRID", "MORE", "LONE", "PRIG", "HOPE"};
    auto fail = [&](const std::string& why) {
        ShowMessage("ERROR", "Coordinate file: " + file + ", line " + std::to_string(lineNo) + ": " + why, 5);
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // A line that begins with a blank and follows no "=" is a comment.
        if (!raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) continue;
        std::vector<std::string> w = BlankSeparatedWords(raw);
        // Continuation lines.
        while (!w.empty() && w.back() == "=") {
            w.pop_back();
            std::string more;
            if (!std::getline(in, more)) break;
            ++lineNo;
            for (std::string& x : BlankSeparatedWords(more)) w.push_back(std::move(x));
        }
        if (w.empty()) continue;
        const std::string key = UpperCaseCopy(w[0].substr(0, std::min<std::size_t>(4, w[0].size())));
        if (key == "HKLF" || key == "END") break;
        std::vector<float> v;
        if (key == "CELL") {
            // Wavelength, then a, b, c, alpha, beta, gamma.
            if (!RealsOfWords(w, 1, v) || v.size() < 7) return fail("CELL unreadable");
            for (std::size_t j = 0; j < 6; ++j) crystal.cell[j] = v[j + 1];
            // A cell of six positive numbers is the one the atoms are put in:
            // it must be one a map can hold (an edge of 871 km made the
            // bond search of an import sweep thousands of lattice
            // translations for every pair of atoms).
            if (std::all_of(crystal.cell.begin(), crystal.cell.end(), [](float x) { return x > 0; }))
                if (const std::string fault = CellFault(crystal.cell.data()); !fault.empty()) return fail("CELL: " + fault);
            continue;
        }
        if (key == "SFAC") {
            // Short form: element symbols; long form: one symbol and its constants.
            const bool longForm = w.size() > 2 && RealsOfWords(w, 2, v) && !v.empty();
            for (std::size_t j = 1; j < (longForm ? 2 : w.size()); ++j) {
                const FormFactorRecord* e = FindElement(w[j]);
                if (!e) return fail("unknown element " + w[j] + " in SFAC");
                sfac.push_back(e);
            }
            continue;
        }
        if (key == "FVAR") {
            if (!RealsOfWords(w, 1, v)) return fail("FVAR values unreadable");
            fvar.insert(fvar.end(), v.begin(), v.end());
            continue;
        }
        bool keyword = false;
        for (const char* k : kKeywords) keyword = keyword || key == k;
        if (keyword || w.size() < 5) continue;
        if (!RealsOfWords(w, 1, v) || v.size() < 4) return fail("atom line unreadable");
        for (float x : v)
            if (!std::isfinite(x)) return fail("atom line holds a number out of range");
        if (v[0] < 1.0f || v[0] >= static_cast<float>(sfac.size()) + 1.0f) return fail("scattering type " + w[1] + " not in SFAC");
        const int kind = static_cast<int>(v[0]);
        ModelAtom a{};
        a.label = w[0];
        for (int j = 0; j < 3; ++j) {
            float x = v[static_cast<std::size_t>(1 + j)];
            if (std::fabs(x) >= 5.0f) x -= std::copysign(10.0f, x); // fixed coordinate
            a.x[j] = x;
        }
        float sof = v.size() > 4 ? v[4] : 11.0f;
        {
            const float m = std::floor(std::fabs(sof) / 10.0f), p = std::fabs(sof) - 10.0f * m;
            // Free variable m of FVAR (the first FVAR value is the scale).
            if (m >= 2 && m > static_cast<float>(fvar.size()))
                return fail("site factor " + w[5] + " names a free variable beyond the " +
                            std::to_string(fvar.size() > 0 ? fvar.size() - 1 : 0) + " that FVAR gives");
            if (m >= 2) {
                const float fv = fvar[static_cast<std::size_t>(m) - 1];
                sof = sof > 0 ? p * fv : p * (1.0f - fv);
            } else if (m >= 1) {
                sof = p;
            }
        }
        float u = lastU;
        if (v.size() >= 11) {
            u = (v[5] + v[6] + v[7]) / 3.0f;
        } else if (v.size() >= 6) {
            u = v[5] < 0 ? -v[5] * lastU : v[5];
        }
        if (v.size() >= 11 || (v.size() >= 6 && v[5] >= 0)) lastU = u;
        if (v.size() >= 11) {
            a.anisotropic = true;
            for (std::size_t j = 0; j < 6; ++j) a.u[j] = v[5 + j];
        }
        a.occupancy = sof;
        a.b = kEightPi2 * u;
        a.element = sfac[static_cast<std::size_t>(kind - 1)];
        a.waterOrHydrogen = a.element->z == 1;
        atoms.push_back(a);
    }
    return true;
}

namespace {

// Scattering factor of an element at s^2 for the radiation of the data.
float ElementFactor(const FormFactorRecord* e, float s2) {
    if (CrystalData.radiationKind == 1) return e->neutronLength;
    FormFactorCoefficients c;
    for (int j = 0; j < 4; ++j) {
        c.a[j] = e->a[j];
        c.b[j] = e->b[j];
    }
    c.c = e->c;
    c.z = e->z;
    c.electron = CrystalData.radiationKind == 2 ? 1 : 0;
    return ScatteringFactor(c, s2);
}

// Structure factors of the model at the working entries 1..n.
void ModelStructureFactors(const std::vector<ModelAtom>& atoms, int n, Array1<float>& fc, Array1<int32_t>& phase) {
    auto& W = Riflessi;
    const auto& G = SymmetryData;
    const int ops = std::max(1, G.generalPositionCount);
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<const FormFactorRecord*> kinds;
    std::vector<int> kindOf;
    for (const auto& a : atoms) {
        int k = -1;
        for (std::size_t j = 0; j < kinds.size(); ++j)
            if (kinds[j] == a.element) k = static_cast<int>(j);
        if (k < 0) {
            kinds.push_back(a.element);
            k = static_cast<int>(kinds.size()) - 1;
        }
        kindOf.push_back(k);
    }
    fc.assign(static_cast<std::size_t>(n), 0.0f);
    phase.assign(static_cast<std::size_t>(n), 0);
    std::vector<double> f(kinds.size());
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const int h[3] = {W.hkl(1, ii), W.hkl(2, ii), W.hkl(3, ii)};
        const float s2 = W.sinTheta2(ii);
        for (std::size_t j = 0; j < kinds.size(); ++j) f[j] = ElementFactor(kinds[j], s2);
        // h R and h t of every general position (x' = R x + t).
        std::vector<std::array<double, 4>> hr(static_cast<std::size_t>(ops));
        for (int p = 1; p <= ops; ++p) {
            auto& q = hr[static_cast<std::size_t>(p - 1)];
            for (int c = 1; c <= 3; ++c) q[static_cast<std::size_t>(c - 1)] = h[0] * G.rot(p)(1, c) + h[1] * G.rot(p)(2, c) + h[2] * G.rot(p)(3, c);
            q[3] = h[0] * G.trans(p)(1) + h[1] * G.trans(p)(2) + h[2] * G.trans(p)(3);
        }
        std::complex<double> sum = 0;
        for (std::size_t a = 0; a < atoms.size(); ++a) {
            const ModelAtom& at = atoms[a];
            const double w = at.occupancy * f[static_cast<std::size_t>(kindOf[a])] * std::exp(-static_cast<double>(at.b) * s2);
            double re = 0, im = 0;
            for (const auto& q : hr) {
                const double t = kTwoPi * (q[0] * at.x[0] + q[1] * at.x[1] + q[2] * at.x[2] + q[3]);
                re += std::cos(t);
                im += std::sin(t);
            }
            sum += w * std::complex<double>(re, im);
        }
        fc(ii) = static_cast<float>(std::abs(sum));
        int deg = static_cast<int>(std::lround(std::arg(sum) * 180.0 / 3.141592653589793));
        deg = ((deg % 360) + 360) % 360;
        phase(ii) = deg == 0 ? 360 : deg;
    }
}

} // namespace

void PrintSfStatistics() {
    const auto& W = Riflessi;
    const auto& C = ReflectionCounts;
    const int nWork = ReflectionStoreSize.nreflDim, n = C.nrefl;
    auto line = [](const std::string& s) { WriteListing("    " + s); };
    line(" ---------------------------------------");
    line(" Structure Factor Calculation Statistics");
    line("                     R%   reflections   ");
    if (C.numbgen > 0) {
        double so = 0, sc = 0, d = 0;
        for (int i = 1; i <= nWork; ++i) {
            so += W.fObs(static_cast<std::size_t>(i));
            sc += W.fCalc(static_cast<std::size_t>(i));
        }
        const double k = sc > 0 ? so / sc : 1.0;
        for (int i = 1; i <= nWork; ++i) d += std::fabs(W.fObs(static_cast<std::size_t>(i)) - k * W.fCalc(static_cast<std::size_t>(i)));
        line(" All  (obs+extr) : " + FormatF(so > 0 ? 100.0 * d / so : 0.0, 6, 2) + "  " + FormatI(nWork, 7));
    }
    double so = 0, sc = 0;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (W.phaseWeight(ii) <= 0) continue;
        so += W.fObs(ii);
        sc += W.fCalc(ii);
    }
    const double k = sc > 0 ? so / sc : 1.0;
    const char* labels[3] = {" Observed        : ", " Fo/sigma(Fo) > 3: ", " Fo/sigma(Fo) > 4: "};
    const double limits[3] = {-1.0, 3.0, 4.0};
    for (int c = 0; c < 3; ++c) {
        double o = 0, d = 0;
        int count = 0;
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            if (W.phaseWeight(ii) <= 0) continue;
            const float sig = W.sigmaF(ii);
            if (c > 0 && !(sig > 0 && W.fObs(ii) / sig > limits[c])) continue;
            o += W.fObs(ii);
            d += std::fabs(W.fObs(ii) - k * W.fCalc(ii));
            ++count;
        }
        const double r = o > 0 ? 100.0 * d / o : 0.0;
        if (c == 0) KnownPhases.RFactor = static_cast<float>(r);
        line(labels[c] + FormatF(r, 6, 2) + "  " + FormatI(count, 7));
    }
    line(" ---------------------------------------");
}

namespace {

std::function<bool(const std::string&)> PdbModelFileWriter;

// The SHELX model as model slot 1 (HETATM records, species of the cell
// content, an atom named "OT ..." left out). false, with nothing changed,
// when the slots are in use or an element is not a species of the content.
bool ShelxModelToSlot(const std::vector<ModelAtom>& atoms, std::string& why) {
    if (ZubiModel.RecordsAllocated || ZubiModel.ModelAtomCount.allocated()) {
        why = "the model slots are in use";
        return false;
    }
    std::vector<int32_t> species;
    for (const auto& a : atoms) {
        int32_t found = 0;
        for (int s = 1; s <= CrystalData.nSpecies && s <= kMaxSpecies && found == 0; ++s)
            if (a.element && LowerCaseCopy(Trimmed(CrystalData.speciesSymbol(s))) == LowerCaseCopy(a.element->symbol)) found = s;
        if (found == 0) {
            why = "the element of " + a.label + " is not in the cell content";
            return false;
        }
        species.push_back(found);
    }
    const auto n = static_cast<int32_t>(atoms.size());
    ImportState.ModelSlotCount = 1;
    AllocZubiModel(0);
    ZubiModel.ModelAtomCount(1) = n;
    ModelCopyCount.Set(1, 1);
    CurrentModel = 1;
    AllocZubiModel(1);
    ModelRecord& r = ZubiModel.Record(1);
    const auto& f = CrystalData.uToBetaFactors; // 11 22 33 23 13 12
    for (std::size_t k = 1; k <= atoms.size(); ++k) {
        const ModelAtom& a = atoms[k - 1];
        for (std::size_t q = 1; q <= 3; ++q) r.MrAtomLayer5(q, k, 1) = a.x[q - 1];
        r.MrAtomLayer5(5, k, 1) = a.occupancy;
        r.MrAtomLayerB(k, 1) = a.b;
        r.MrAtomLayerA(k, 1) = species[k - 1] * 10000;
        std::string name = a.label.substr(0, std::min<std::size_t>(4, a.label.size()));
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        r.MrAtomText4a.Set(k, 1, name);
        r.MrAtomLayerF(k, 1) = Padded(name, 4).rfind("OT ", 0) == 0 ? -1 : 1;
        if (a.anisotropic) {
            // U11 U22 U33 U23 U13 U12 to the stored terms 11 12 13 22 23 33.
            const float beta[6] = {a.u[0] * f(1), a.u[5] * f(6), a.u[4] * f(5), a.u[1] * f(2), a.u[3] * f(4), a.u[2] * f(3)};
            for (std::size_t q = 1; q <= 6; ++q) r.MrAtomLayer6a(q, k, 1) = beta[q - 1];
        }
    }
    return true;
}

// What the slot of the SHELX copy changes beside the slot itself.
struct SlotState {
    int32_t slotCount = ImportState.ModelSlotCount;
    int32_t current = CurrentModel;
    ModelCopyCountBlock copies = ModelCopyCount;
};

// Releases the slot the SHELX copy used and puts the state back.
void ReleaseModelSlot(const SlotState& kept) {
    AllocZubiModel(2);
    ModelCopyCount = kept.copies;
    ImportState.ModelSlotCount = kept.slotCount;
    CurrentModel = kept.current;
}

} // namespace

void SetPdbModelFileWriter(std::function<bool(const std::string& file)> writer) { PdbModelFileWriter = std::move(writer); }

void PhasesFromModel(std::string& file, int calcReport, int refineReport, int& status) {
    (void)refineReport;
    status = 0;
    auto& C = ReflectionCounts;
    const std::string name(Trimmed(file));
    const std::string kind = LowerCaseCopy(name.size() >= 3 ? name.substr(name.size() - 3) : name);
    auto fail = [&](const std::string& text) {
        if (!text.empty()) ShowMessage("ERROR", text, 5);
        status = -1;
        C.PhasesPresent = 0;
    };
    if (!std::ifstream(name)) return fail("Coordinate file: " + name + " not found");
    const bool shelx = kind == "ins" || kind == "res";
    if (kind != "pdb" && kind != "ent" && !shelx)
        return fail("Coordinate file: " + name +
                    ": only PDB (.pdb, .ent) and SHELX (.ins, .res) models give known phases in this build; CIF and fragment files are not available");
    std::vector<ModelAtom> atoms;
    ModelFileCrystal crystal;
    const bool read = shelx ? ReadShelxModel(name, atoms, crystal) : ReadPdbModel(name, atoms, crystal);
    // PDB coordinates to fractions of the data's cell; a user B for every atom.
    const Mat3f& fm = CrystalData.fracMatrixAX;
    for (auto& a : atoms) {
        if (!shelx) {
            const float o[3] = {a.x[0], a.x[1], a.x[2]};
            for (int i = 1; i <= 3; ++i) a.x[i - 1] = fm(i, 1) * o[0] + fm(i, 2) * o[1] + fm(i, 3) * o[2];
        }
        if (KnownPhases.PdbB > 0) a.b = KnownPhases.PdbB;
    }
    if (!read || atoms.empty()) {
        if (read) ShowMessage("ERROR", "Coordinate file: " + name + (shelx ? ": no atoms" : ": no ATOM or HETATM records"), 5);
        WriteListing("Error Reading Coordinates");
        return fail("");
    }
    KnownPhases.AtomsRead = static_cast<int32_t>(atoms.size());
    int kept = 0;
    for (const auto& a : atoms) kept += a.waterOrHydrogen ? 0 : 1;
    KnownPhases.AtomsKept = kept;

    const int nWork = ReflectionStoreSize.nreflDim;
    Array1<float> fc, weight;
    Array1<int32_t> phase;
    auto& W = Riflessi;
    bool refined = false;
    const std::string& projectStem = DataSectionContext.ProjectStem;
    if (refineReport == 1 && !projectStem.empty()) {
        std::string why = "no PDB writer is installed";
        bool copyWritten = false;
        const SlotState slotState;
        if (shelx && PdbModelFileWriter && ShelxModelToSlot(atoms, why)) {
            const std::string copy = projectStem + "_copy_refmac.pdb";
            copyWritten = PdbModelFileWriter(copy);
            ReleaseModelSlot(slotState);
            if (!copyWritten) {
                std::error_code ec;
                std::filesystem::remove(copy, ec);
                why = "its PDB copy " + copy + " cannot be written";
            }
        }
        if (shelx && !copyWritten) {
            WriteListing("     The SHELX model cannot go to the refinement program (" + why + "): the phases are computed here.");
        } else {
            // The refinement program's phases without refinement cycles,
            // from a copy of the model; the copy and the output MTZ file go
            // whatever the run gives.
            namespace fs = std::filesystem;
            const fs::path stemPath(projectStem);
            const std::string dir = stemPath.has_parent_path() ? stemPath.parent_path().string() : std::string();
            const std::string base = stemPath.filename().string();
            const std::string copy = projectStem + "_copy_refmac.pdb";
            const std::string refmac0 = projectStem + "_refmac0.mtz";
            std::error_code ec;
            if (!shelx) fs::copy_file(name, copy, fs::copy_options::overwrite_existing, ec);
            file = copy;
            fs::remove(refmac0, ec);
            int r = ec ? -1 : 0;
            if (r == 0) ReadRefmacResults(base, dir, copy, 0, 0, 1, r);
            fs::remove(copy, ec);
            if (r == 0) SaveReflectionCounts();
            fs::remove(refmac0, ec);
            if (r == 0) {
                refined = true;
                fc.assign(static_cast<std::size_t>(nWork), 0.0f);
                weight.assign(static_cast<std::size_t>(nWork), 0.0f);
                phase.assign(static_cast<std::size_t>(nWork), 0);
                for (int i = 1; i <= nWork; ++i) {
                    const auto ii = static_cast<std::size_t>(i);
                    fc(ii) = W.fCalc(ii);
                    weight(ii) = W.phaseWeight(ii);
                    phase(ii) = W.phaseCurrent(ii);
                }
            }
        }
    }
    if (!refined) {
        ModelStructureFactors(atoms, nWork, fc, phase);
        weight.assign(static_cast<std::size_t>(nWork), 1.0f);
        for (int i = 1; i <= nWork; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            W.fCalc(ii) = fc(ii);
            W.phaseWeight(ii) = weight(ii);
        }
    }
    C.nrefl = nWork - C.numbgen;
    SaveReflectionCounts();
    if (!refined) {
        // The model copy of a failed refinement run is named by its original.
        std::string shown(Trimmed(file));
        if (const auto p = shown.find("_copy_refmac.pdb"); p != std::string::npos) shown = shown.substr(0, p) + ".pdb";
        WriteListing("     Computing phases from " + shown);
        if (KnownPhases.PdbB > 0) WriteListing("     User supplied themal factor:" + FormatF(KnownPhases.PdbB, 8, 3));
    }
    PrintSfStatistics();
    if (!refined) WriteListing("     R Factor = " + FormatF(KnownPhases.RFactor, 6, 2) + "%");

    // Phases, calculated amplitudes and weights into the stored list.
    StoreSnappedPhases(calcReport == 1 ? 1 : 0, phase, fc);
    CopyReflectionColumn(fc, weight);
    int st = 0;
    LoadReflectionArrays(st, 1);
    if (st < 0) return fail("");
    // The counts every later load restores carry the phases.
    C.PhasesPresent = 1;
    SaveReflectionCounts();
}

} // namespace vek
