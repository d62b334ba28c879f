#include "core/model/ModelExport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/ZubiModel.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"

namespace vek {

SymmetryCardsBlock SymmetryCards;
ReadSpeciesListBlock ReadSpeciesList;

void SymmetryCardsBlock::Reset() {
    for (auto& c : Card) c.assign(CardLength, ' ');
    Count = 0;
}

void ReadSpeciesListBlock::Reset() {
    Count = 0;
    for (auto& s : Symbol) s.assign(4, ' ');
    PerCell.fill(0.0f);
}

namespace {

using Z = std::size_t;

std::string Trimmed(std::string s) {
    const auto e = s.find_last_not_of(' ');
    s.erase(e == std::string::npos ? 0 : e + 1);
    return s;
}

std::string Fixed(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// Round half away from zero.
long RoundAway(double v) { return static_cast<long>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

int SpeciesOfCode(int32_t code) { return std::abs(code) / 10000; }

// The first letter in upper case, the others in lower case.
std::string NameCase(std::string s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == 0) s[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        else s[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return s;
}

std::string DateTimeNow() {
    std::string t(64, ' ');
    int n = 0;
    DateTimeText(t, n);
    return t.substr(0, static_cast<Z>(std::max(0, n)));
}

// The anisotropic terms of the model (the beta coefficients 11, 12, 13,
// 22, 23, 33 of the temperature factor, the cross terms carrying the
// factor 2 as the coefficients of hk, hl, kl do) as the symmetric U matrix
// (Å²), through the cell's conversion factors (kept 11, 22, 33, 23, 13, 12).
void AnisoTermsToUMatrix(const float t[6], float u[3][3]) {
    const auto& f = CrystalData.betaToUFactors;
    u[0][0] = t[0] * f(1);
    u[1][1] = t[3] * f(2);
    u[2][2] = t[5] * f(3);
    u[0][1] = u[1][0] = t[1] * f(6);
    u[0][2] = u[2][0] = t[2] * f(5);
    u[1][2] = u[2][1] = t[4] * f(4);
}

std::string StructureNameLine(const ExportIdentity& id) { return StructureNameOfBin(id.BinName); }

// The current model record into the atom list: positions, site factors,
// species codes and labels, and, for at most 500 atoms, the displacement
// kind with the U matrix of an anisotropic atom or the B of another.
void PrepareAtomsForShelx() {
    AtomiSet& a = Atomi;
    const int32_t n = AtomCounts.AtomCount;
    if (!a.Exists()) return;
    const Z cap = static_cast<Z>(a.Columns());
    const bool record = DataStatusFlags(FlagCurrentModel) > 0 && ZubiModel.RecordsAllocated && CurrentModel >= 1 &&
                        static_cast<Z>(CurrentModel) <= ZubiModel.ModelRecords.size() &&
                        ZubiModel.Record(CurrentModel).Allocated();
    if (record) {
        ModelRecord& r = ZubiModel.Record(CurrentModel);
        const Z inRecord = static_cast<Z>(std::max(0, ZubiModel.ModelAtomCount(static_cast<Z>(CurrentModel))));
        const Z m = std::min({static_cast<Z>(std::max(0, n)), cap, inRecord, r.MrAtomLayer5.extent(2)});
        for (Z i = 1; i <= m; ++i) {
            a.AtLabel.Set(i, r.MrAtomLabel.Get(i));
            for (Z k = 1; k <= 3; ++k) a.AtPosition(k, i) = r.MrAtomLayer5(k, i, 1);
            a.AtPosition(5, i) = r.MrAtomLayer5(5, i, 1);
            a.AtCode(i) = r.MrAtomLayerA(i, 1);
            if (n > kShelxAnisotropicAtomLimit) continue;
            float terms[6];
            for (Z k = 1; k <= 6; ++k) terms[k - 1] = r.MrAtomLayer6a(k, i, 1);
            if (terms[0] > 1.0e-6f) {
                float u[3][3];
                AnisoTermsToUMatrix(terms, u);
                for (Z p = 1; p <= 3; ++p)
                    for (Z q = 1; q <= 3; ++q) a.AtUij(p, q, i) = u[p - 1][q - 1];
                a.AtThermalKind(i) = 1;
            } else {
                a.AtBiso(i) = r.MrAtomLayerB(i, 1);
                a.AtThermalKind(i) = 2;
            }
        }
    } else if (n >= 1 && n <= kShelxAnisotropicAtomLimit) {
        for (Z i = 1; i <= std::min(static_cast<Z>(n), cap); ++i) a.AtThermalKind(i) = 2;
    }
}

// One atom of the SHELX file: one line, or two for an anisotropic atom.
void WriteShelxAtom(int unit, Z i, const std::string& label4, int sfac, float overallU) {
    const AtomiSet& a = Atomi;
    const float eightPi2 = 78.956835f;
    std::string line = label4 + FormatI(sfac, 5);
    for (Z k = 1; k <= 3; ++k) line += FormatF(a.AtPosition(k, i), 10, 5);
    line += FormatF(10.0f + a.AtPosition(5, i), 10, 5);
    const bool iso = AtomCounts.AtomCount > kShelxAnisotropicAtomLimit || a.AtThermalKind(i) != 1;
    if (iso) {
        const float u = overallU >= 0 ? overallU : a.AtBiso(i) / eightPi2;
        WriteRecord(unit, line + FormatF(u, 10, 5));
        return;
    }
    WriteRecord(unit, line + FormatF(a.AtUij(1, 1, i), 10, 5) + FormatF(a.AtUij(2, 2, i), 10, 5) + " =");
    WriteRecord(unit, "     " + FormatF(a.AtUij(3, 3, i), 10, 5) + FormatF(a.AtUij(2, 3, i), 10, 5) +
                          FormatF(a.AtUij(1, 3, i), 10, 5) + FormatF(a.AtUij(1, 2, i), 10, 5));
}

std::string UpperFirst4(std::string_view label) {
    std::string s(label.substr(0, std::min<Z>(4, label.size())));
    s.resize(4, ' ');
    UpperCase(s);
    return s;
}

} // namespace

std::string StructureNameOfBin(const std::string& binName) {
    const auto p = binName.find(".bin");
    if (p == std::string::npos || p == 0) return "";
    return binName.substr(0, p);
}

std::vector<int> ShelxSfacOrder() {
    std::vector<int> order;
    const int ns = std::clamp(CrystalData.nSpecies, 0, kMaxSpecies);
    for (int k = 1; k <= ns; ++k)
        if (CrystalData.speciesZ(k) == 6) order.push_back(k);
    for (int k = 1; k <= ns; ++k)
        if (CrystalData.speciesZ(k) == 1) order.push_back(k);
    for (int k = 1; k <= ns; ++k)
        if (CrystalData.speciesZ(k) != 6 && CrystalData.speciesZ(k) != 1) order.push_back(k);
    return order;
}

int ShelxLattNumber(int type, bool centrosymmetric) {
    static constexpr int latt[8] = {1, 1, 5, 6, 7, 2, 4, 3};
    const int n = (type >= 1 && type <= 7) ? latt[type] : 1;
    return centrosymmetric ? n : -n;
}

std::string ShelxOperatorCard(int j) {
    std::string card(SymmetryCardsBlock::CardLength, ' ');
    std::string text;
    const Mat3i& r = SymmetryData.rot(j);
    const Vec3f& t = SymmetryData.trans(j);
    static const char* letters = "XYZ";
    for (int row = 1; row <= 3; ++row) {
        if (row > 1) text += ',';
        bool written = false;
        if (t(row) > 0.001f) {
            switch (RoundAway(100.0 * t(row))) {
            case 17: text += "1/6"; break;
            case 25: text += "1/4"; break;
            case 33: text += "1/3"; break;
            case 50: text += "1/2"; break;
            case 67: text += "2/3"; break;
            case 75: text += "3/4"; break;
            case 83: text += "5/6"; break;
            default: text += "   "; break;
            }
            written = true;
        }
        for (int c = 1; c <= 3; ++c) {
            const int v = r(row, c);
            if (v == 0) continue;
            if (v < 0) text += '-';
            else if (written) text += '+';
            text += letters[c - 1];
            written = true;
        }
    }
    card.replace(5, std::min(text.size(), card.size() - 5), text.substr(0, card.size() - 5));
    return card;
}

void WriteShelxIns(int unit, const ExportIdentity& id) {
    const float eightPi2 = 78.956835f;
    // 1-2: remarks and title.
    WriteRecord(unit, "REM  ");
    WriteRecord(unit, "REM  Shelx file produced by " + ProgramDisplayName() + " on " + DateTimeNow());
    WriteRecord(unit, "REM  Structure name: " + StructureNameLine(id));
    WriteRecord(unit, "REM  ");
    WriteRecord(unit, Trimmed("TITL    " + Fixed(id.JobName, 72)));

    // 3-4: cell, uncertainties, lattice.
    const int ops = std::clamp(SymmetryData.opCount, 0, kMaxGeneralPositions);
    const int cen = std::max(1, SymmetryMatrices.cenCount);
    const bool centro = SymmetryData.centro == 1;
    std::string cell = "CELL  " + FormatF(CrystalData.wavelength, 8, 5) + "  ";
    for (int k = 1; k <= 6; ++k) cell += FormatF(CrystalData.cell(k), 9, 4);
    WriteRecord(unit, cell);
    std::string zerr = "ZERR  " + FormatI((centro ? 2 : 1) * ops * cen, 8) + "  ";
    for (int k = 1; k <= 6; ++k) zerr += FormatF(CrystalData.cellEsd(k), 9, 4);
    WriteRecord(unit, zerr);
    int type = latticeType;
    if (type < 1 || type > 7) {
        const char c = UpperCaseCharOf(SymmetryData.symbol.empty() ? 'P' : SymmetryData.symbol[0]);
        const std::string lattices = "PABCIFR";
        const auto p = lattices.find(c);
        type = p == std::string::npos ? 1 : static_cast<int>(p) + 1;
    }
    WriteRecord(unit, "LATT " + FormatI(ShelxLattNumber(type, centro), 2));

    // 5: symmetry cards and SYMM lines.
    if (ops > 1) {
        for (int j = 1; j <= ops; ++j) SymmetryCards(j) = ShelxOperatorCard(j);
        const char first = UpperCaseCharOf(SymmetryData.symbol.empty() ? ' ' : SymmetryData.symbol[0]);
        std::vector<std::string> centring{"    0,0,0"};
        switch (first) {
        case 'A': centring.push_back("    0,1/2,1/2"); break;
        case 'B': centring.push_back("    1/2,0,1/2"); break;
        case 'C': centring.push_back("    1/2,1/2,0"); break;
        case 'I': centring.push_back("    1/2,1/2,1/2"); break;
        case 'F':
            centring.insert(centring.end(), {"    0,1/2,1/2", "    1/2,0,1/2", "    1/2,1/2,0"});
            break;
        case 'R': centring.insert(centring.end(), {"    2/3,1/3,1/3", "    1/3,2/3,2/3"}); break;
        default: break;
        }
        int card = ops;
        for (const std::string& c : centring)
            if (card < SymmetryCardsBlock::Capacity) SymmetryCards(++card) = Fixed(c, SymmetryCardsBlock::CardLength);
        SymmetryCards.Count = card;
        for (int j = 2; j <= ops; ++j) {
            SymmetryCards(j).replace(0, 4, "SYMM");
            WriteRecord(unit, SymmetryCards(j));
        }
    }

    // 6-7: scattering factors and unit-cell content in SFAC order.
    const std::vector<int> order = ShelxSfacOrder();
    std::vector<int> sfacOfSpecies(kMaxSpecies + 1, 1);
    for (std::size_t n = 0; n < order.size(); ++n) sfacOfSpecies[static_cast<Z>(order[n])] = static_cast<int>(n) + 1;
    const int radiation = ReflectionCounts.RadiationKind;
    if (radiation == 0) {
        std::string sfac = "SFAC  ";
        for (int k : order) sfac += " " + Fixed(CrystalData.speciesSymbol(k), 4);
        sfac = Fixed(sfac, 180);
        CollapseBlanks(sfac);
        UpperCase(sfac);
        WriteRecord(unit, Trimmed(sfac));
    } else {
        WriteRecord(unit, radiation == 1 ? "REM  ------ Neutron scattering factors ------"
                                         : "REM  ------ Electron scattering factors ------");
        WriteRecord(unit, "REM  SFAC Species a(1) b(1) a(2) b(2) a(3) b(3) =");
        WriteRecord(unit, "REM  a(4) b(4) c f' f'' mu cov_radius weight");
        for (int k : order) {
            const auto& A = CrystalData.speciesA(k);
            const auto& B = CrystalData.speciesB(k);
            std::string l1 = "SFAC " + Fixed(CrystalData.speciesSymbol(k), 4);
            for (Z m = 0; m < 3; ++m) l1 += FormatF(A[m], 10, 5) + FormatF(B[m], 10, 5);
            l1 += " =";
            UpperCase(l1);
            WriteRecord(unit, Trimmed(l1));
            // No absorption coefficient is kept with the cell content: mu 0.
            const std::string l2 = std::string(9, ' ') + FormatF(A[3], 10, 5) + FormatF(B[3], 10, 5) +
                                   FormatF(CrystalData.speciesC(k), 10, 5) + FormatF(0.0, 8, 3) + FormatF(0.0, 8, 3) +
                                   FormatF(0.0, 8, 3) + FormatF(CrystalData.speciesCovRadius(k), 8, 3) +
                                   FormatF(CrystalData.speciesMass(k), 8, 3);
            WriteRecord(unit, Trimmed(l2));
        }
    }
    std::string unitLine = "UNIT  ";
    for (int k : order) unitLine += FormatI(RoundAway(CrystalData.speciesInCell(k)), 8);
    unitLine = Fixed(unitLine, 180);
    CollapseBlanks(unitLine);
    WriteRecord(unit, Trimmed(unitLine));
    ReadSpeciesList.Reset();
    for (std::size_t n = 0; n < order.size() && n < ReadSpeciesListBlock::Capacity; ++n) {
        ReadSpeciesList.Symbol[n] = Fixed(CrystalData.speciesSymbol(order[n]), 4);
        ReadSpeciesList.PerCell[n] = static_cast<float>(CrystalData.speciesInCell(order[n]));
        ReadSpeciesList.Count = static_cast<int32_t>(n) + 1;
    }

    // 8: fixed refinement instructions.
    for (const char* l : {"L.S.      5", "WGHT    0.1", "FMAP      2", "PLAN     25", "FVAR    1.0"}) WriteRecord(unit, l);

    // 9-10: atoms.
    PrepareAtomsForShelx();
    const Z n = Atomi.Exists() ? std::min(static_cast<Z>(std::max(0, AtomCounts.AtomCount)), static_cast<Z>(Atomi.Columns())) : 0;
    for (Z i = 1; i <= n; ++i) {
        const int s = SpeciesOfCode(Atomi.AtCode(i));
        if (s == 0) continue;
        WriteShelxAtom(unit, i, UpperFirst4(Atomi.AtLabel.Get(i)), s <= kMaxSpecies ? sfacOfSpecies[static_cast<Z>(s)] : 1, -1.0f);
    }

    // 11: reflection format and end.
    WriteRecord(unit, "           ");
    WriteRecord(unit, "HKLF      " + std::to_string(ReflectionCounts.AmplitudeKind == 1 ? 3 : 4));
    WriteRecord(unit, "END        ");

    // 12: the peaks, after the end.
    const float peakU = ReflectionCounts.WilsonB / eightPi2;
    for (Z i = 1; i <= n; ++i) {
        if (SpeciesOfCode(Atomi.AtCode(i)) != 0) continue;
        // Positions beyond 999 keep all their digits.
        std::string label = "Q" + FormatI(static_cast<long long>(i), 3, 3);
        if (label.find('*') != std::string::npos) label = "Q" + std::to_string(i);
        WriteShelxAtom(unit, i, label.size() < 4 ? Fixed(label, 4) : label, 1, peakU);
    }
}

void WriteCrystalsAtomFile(int unit, const ExportIdentity& id, int32_t& flag) {
    flag = 0;
    WriteRecord(unit, "#   ");
    WriteRecord(unit, "# Crystals file produced by " + ProgramDisplayName() + " on " + DateTimeNow());
    WriteRecord(unit, "# Structure name: " + StructureNameOfBin(id.BinName));
    WriteRecord(unit, "#   ");

    AtomiSet& a = Atomi;
    const Z n = a.Exists() ? std::min(static_cast<Z>(std::max(0, AtomCounts.AtomCount)), static_cast<Z>(a.Columns())) : 0;
    int written = 0;
    long serialSum = 0;
    for (Z i = 1; i <= n; ++i)
        if (SpeciesOfCode(a.AtCode(i)) != 0) {
            ++written;
            serialSum += a.AtLabelNumber(i);
        }
    if (serialSum == 0 && n > 0) {
        // Number the atoms species by species, in list order.
        std::array<int32_t, kMaxSpecies + 2> next{};
        for (Z i = 1; i <= n; ++i) {
            const int s = SpeciesOfCode(a.AtCode(i));
            if (s >= 1 && s <= kMaxSpecies + 1) a.AtLabelNumber(i) = ++next[static_cast<Z>(s)];
        }
        // The model record keeps the same numbers.
        if (ZubiModel.RecordsAllocated && CurrentModel >= 1 && static_cast<Z>(CurrentModel) <= ZubiModel.ModelRecords.size()) {
            ModelRecord& r = ZubiModel.Record(CurrentModel);
            if (r.MrAtomA.allocated())
                for (Z i = 1; i <= std::min(n, r.MrAtomA.size()); ++i) r.MrAtomA(i) = a.AtLabelNumber(i);
        }
    }
    const float k = ReflectionCounts.WilsonK;
    const float root = k > 0 ? std::sqrt(k) : 1.0f;
    WriteRecord(unit, "#list 5 ");
    WriteRecord(unit, "overall scale = " + FormatF(1.0f / root, 10, 5));
    WriteRecord(unit, "read natom = " + FormatI(written, 6));
    const float eightPi2 = 78.956835f;
    for (Z i = 1; i <= n; ++i) {
        const int s = SpeciesOfCode(a.AtCode(i));
        if (s == 0) continue;
        const std::string name = s <= kMaxSpecies ? NameCase(Fixed(CrystalData.speciesSymbol(s), 4)) : std::string(4, ' ');
        std::string line = "atom " + name + "  " + FormatI(a.AtLabelNumber(i), 5) + "     x = ";
        for (Z c = 1; c <= 3; ++c) line += FormatF(a.AtPosition(c, i), 10, 4);
        line += FormatF(a.AtBiso(i) / eightPi2, 10, 6);
        WriteRecord(unit, line);
    }
    WriteRecord(unit, "end ");
}

void WriteReflectionList(int mode, int unit) {
    ReflectionStoreSize.nreflDim = std::max(ReflectionStoreSize.nreflDim, ReflectionCounts.NStored);
    AllocRiflessi(1);
    int status = 0;
    LoadReflectionArrays(status, 13);
    const int n = status == 0 ? LoaderResults.NFiltered : 0;
    const bool cif = mode == -1;
    if (cif) {
        for (const char* l : {" ", "# Intensity data ##################################", "", " ", "loop_", "_refln_index_h",
                              "_refln_index_k", "_refln_index_l", "_refln_F_meas ", "_refln_F_sigma", "_refln_F_calc",
                              "_refln_phase_calc", "_refln_observed_status", ""})
            WriteRecord(unit, l);
    }
    const int w = cif ? 15 : 10;
    auto record = [&](int h, int k, int l, float f, float s, float fc, int phase, bool observed) {
        std::string line = FormatI(h, 4) + FormatI(k, 4) + FormatI(l, 4) + FormatF(f, w, 4) + FormatF(s, w, 4) +
                           FormatF(fc, w, 4) + FormatI(phase, 10);
        if (cif) line += std::string(5, ' ') + (observed ? " o " : " < ");
        WriteRecord(unit, line);
    };
    const RiflessiSet& r = Riflessi;
    for (int i = 1; i <= n; ++i) {
        const Z ii = static_cast<Z>(i);
        const int phase = r.phaseCurrent(ii) == 0 ? 360 : r.phaseCurrent(ii);
        record(r.hkl(1, ii), r.hkl(2, ii), r.hkl(3, ii), r.fObs(ii), r.sigmaF(ii), r.fCalc(ii), phase, r.reflTag(ii) == 0);
    }
    record(512, 512, 512, -1.0f, -1.0f, -1.0f, 1, false);
}

} // namespace vek
