#include "core/reflections/CellContent.h"

#include <cmath>
#include <sstream>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/util/MathHelpers.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

namespace vek {

namespace {
const FormFactorRecord kElements[] = {
#include "core/reflections/ElementFormFactors.inc"
};
} // namespace

const FormFactorRecord* FindElement(std::string_view symbol) {
    const std::string s = LowerCaseCopy(Trimmed(symbol));
    for (const auto& e : kElements)
        if (LowerCaseCopy(e.symbol) == s) return &e;
    return nullptr;
}

void ReadCellContent(std::string_view line, std::vector<std::pair<std::string, int>>& pairs, int& count) {
    pairs.clear();
    std::istringstream in{std::string(line)};
    std::string symbol, number;
    count = 0;
    while (in >> symbol) {
        if (!(in >> number)) {
            count = -1;
            return;
        }
        float v = 0;
        bool ok = false;
        TextIsReal(number, v, ok);
        if (!ok) {
            count = -1;
            return;
        }
        if (!(v >= 0.0f && v <= kMostAtomsOfSpecies)) {
            count = -3;
            return;
        }
        if (count == kMaxSpecies) {
            count = -2;
            return;
        }
        pairs.emplace_back(symbol, static_cast<int>(v));
        ++count;
    }
}

std::string InstallCellContent(const std::vector<std::pair<std::string, int>>& pairs,
                               const std::vector<std::string>& userElements) {
    auto& C = CrystalData;
    auto user = [&](const std::string& sym) {
        for (const auto& u : userElements)
            if (SameTextNoCase(Trimmed(u.substr(0, std::min<std::size_t>(2, u.size()))),
                               Trimmed(sym.substr(0, std::min<std::size_t>(2, sym.size())))))
                return true;
        return false;
    };
    for (const auto& [sym, n] : pairs)
        if (!FindElement(sym) && !user(sym))
            return "Unknown element symbol " + sym + " in the cell content.\n Scattering factors for " + sym +
                   " not available. Use SFAC directive.";
    C.nSpecies = static_cast<int32_t>(pairs.size());
    C.nonHydrogenTotal = 0;
    for (int t = 1; t <= C.nSpecies; ++t) {
        const auto& [sym, n] = pairs[static_cast<std::size_t>(t - 1)];
        const FormFactorRecord* e = FindElement(sym);
        if (!e) {
            // A user element: its constants come from its sfac line.
            std::string s = Padded(sym.substr(0, std::min<std::size_t>(4, sym.size())), 4);
            UpperCase(s);
            C.speciesSymbol(t) = s;
            C.speciesName(t) = Padded(sym, 12);
            C.speciesZ(t) = 0;
            C.speciesInCell(t) = n;
            C.speciesValue(t) = 0;
            C.speciesA(t).fill(0.0f);
            C.speciesB(t).fill(0.0f);
            C.speciesC(t) = 0;
            C.nonHydrogenTotal += n;
            continue;
        }
        std::string s = Padded(e->symbol, 4);
        UpperCase(s);
        C.speciesSymbol(t) = s;
        C.speciesName(t) = Padded(e->symbol, 12);
        C.speciesZ(t) = e->z;
        C.speciesInCell(t) = n;
        C.speciesValue(t) = C.radiationKind == 1 ? e->neutronLength : static_cast<float>(e->z);
        for (int j = 0; j < 4; ++j) {
            C.speciesA(t)[static_cast<std::size_t>(j)] = C.radiationKind == 1 ? 0.0f : e->a[j];
            C.speciesB(t)[static_cast<std::size_t>(j)] = C.radiationKind == 1 ? 0.0f : e->b[j];
        }
        C.speciesC(t) = C.radiationKind == 1 ? e->neutronLength : e->c;
        if (e->z > 1) C.nonHydrogenTotal += n;
    }
    return {};
}

float SpeciesScatteringFactor(int t, float s2) {
    const auto& C = CrystalData;
    if (C.radiationKind == 1) return C.speciesC(t);
    FormFactorCoefficients f;
    for (int j = 0; j < 4; ++j) {
        f.a[j] = C.speciesA(t)[static_cast<std::size_t>(j)];
        f.b[j] = C.speciesB(t)[static_cast<std::size_t>(j)];
    }
    f.c = C.speciesC(t);
    f.z = C.speciesZ(t);
    f.electron = C.radiationKind == 2 ? 1 : 0;
    return ScatteringFactor(f, s2);
}

float AtomsInAsymmetricUnit(bool withHydrogen) {
    const auto& C = CrystalData;
    float n = 0;
    for (int t = 1; t <= C.nSpecies; ++t)
        if (withHydrogen || C.speciesZ(t) > 1) n += static_cast<float>(C.speciesInCell(t));
    const int g = std::max(1, SymmetryData.generalPositionCount);
    return n / static_cast<float>(g);
}

} // namespace vek

#include "core/crystal/CrystalPhases.h"
#include "core/crystal/ElementTable.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataSettings.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

CellAnalysisBlock CellAnalysis;

int SizeClassOf(double n, bool electron) {
    int c = n <= 5 ? 1 : n <= 80 ? 2 : n <= 300 ? 3 : n <= 600 ? 4 : n <= 1000 ? 5 : n <= 1750 ? 6 : 7;
    if (electron && c == 1) c = 2;
    return c;
}

void SetSizeDependentDefaults() {
    auto& S = DataSettings;
    auto& C = ReflectionCounts;
    auto& A = CellAnalysis;
    if (S.FirstUseDone) return;
    S.FirstUseDone = 1;
    auto setRenorm = [&](int v) {
        if (S.Renormalisation == 0) S.Renormalisation = v;
    };
    auto setCorr = [&](int v) {
        if (S.LowAngleCorrection == 0) S.LowAngleCorrection = v;
    };
    if (S.RadiationKind == 2 || S.DataState != 0) {
        setRenorm(-1);
        setCorr(-1);
        return;
    }
    const double n = A.AtomsPerAsu;
    if (n < 200) { setRenorm(-1); setCorr(-1); }
    else if (n < 300) { setRenorm(1); setCorr(-1); }
    else { setRenorm(1); setCorr(1); }
    double s = 0;
    if (C.SizeClass < 3) {
        EdmControl.SolventContent = 0;
        EdmControl.ProteinFraction = 1;
    } else {
        double atoms = 0;
        for (int t = 1; t <= CrystalData.nSpecies; ++t)
            if (CrystalData.speciesZ(t) >= 2 && CrystalData.speciesZ(t) <= 16) atoms += CrystalData.speciesInCell(t);
        const double a = 14.0 * atoms;
        const double vm = a > 0 ? CrystalData.volume / a : 1e30;
        const double p = a > 0 ? 1.23 / vm : 0.0;
        s = 1 - p;
        A.Vm = static_cast<float>(vm);
        EdmControl.ProteinFraction = static_cast<float>(p);
        EdmControl.SolventContent = static_cast<float>(s);
        if (s > 0.2 && n > 200 && C.SizeClass == 3 && !S.SizeClassGiven) {
            C.SizeClass = 4;
            setRenorm(1);
            setCorr(1);
        } else if (s <= 0.2 && C.SizeClass > 3 && !S.SizeClassGiven) {
            C.SizeClass = 3;
            setRenorm(1);
            setCorr(-1);
        }
    }
    if (S.ProteinMode == -1 && n > 300) {
        C.SizeClass = 3;
        setRenorm(-1);
        setCorr(-1);
    } else if (S.ProteinMode == 1 && n < 600) {
        C.SizeClass = 4;
        setRenorm(1);
        if (s > 0.1) setCorr(1);
    }
    S.SolventFraction = EdmControl.SolventContent;
}

void ElementAbsorptionAndRadius(std::string_view symbol, float& muRho, float& radius) {
    muRho = 0;
    radius = 0;
    if (ElementTable.count <= 0) return;
    const int p = FindElementBySymbol(Trimmed(symbol));
    if (p <= 0) return;
    const ElementRecord& e = ElementTable.entries[static_cast<std::size_t>(p)];
    radius = e.contactRadius;
    const auto& S = DataSettings;
    if (S.RadiationKind != 0) return;
    if (S.RadiationSource == 1) muRho = e.dispersion1[2];
    else if (S.RadiationSource == 2) muRho = e.dispersion2[2];
    else if (S.Wavelength > 0) {
        float v = 0;
        if (AbsorptionFromMac(std::string(Trimmed(symbol)), 12.398443f / S.Wavelength / 1000.0f, v)) muRho = v;
    }
}

void AnalyseCellContent(int& status) {
    auto& X = CrystalData;
    auto& C = ReflectionCounts;
    auto& A = CellAnalysis;
    const auto& S = DataSettings;
    if (X.nSpecies == 0) {
        WriteListing("");
        WriteListing(" Warning : unit cell content not supplied.");
        C.SizeClass = 4;
        return;
    }
    const bool neutron = S.RadiationKind == 1;
    WriteListing("");
    if (neutron) {
        WriteListing(std::string(37, ' ') + "Neutron data");
        WriteListing(std::string(18, ' ') + " Unit cell contents and scattering factor constants");
    } else {
        WriteListing(std::string(26, ' ') + "Unit cell contents");
    }
    WriteListing("");
    WriteListing(neutron ? "    Atom      Symbol   Number in cell   Atomic Number   Weight   Radius    f"
                         : "    Atom      Symbol   Number in cell   Atomic Number   Weight      Mu/rho   Radius");
    double w = 0, ncell = 0, f000 = 0, s2 = 0, s3 = 0, wmu = 0;
    for (int t = 1; t <= X.nSpecies; ++t) {
        const FormFactorRecord* e = FindElement(Trimmed(X.speciesSymbol(t)));
        const double weight = e ? e->weight : 0.0;
        const double n = X.speciesInCell(t), z = X.speciesZ(t);
        float mu = 0, radius = 0;
        ElementAbsorptionAndRadius(X.speciesSymbol(t), mu, radius);
        X.speciesContactRadius(t) = radius;
        wmu += n * weight * mu;
        w += n * weight;
        ncell += n;
        f000 += n * z;
        s2 += n * z * z;
        s3 += n * z * z * z;
        const std::string head = "  " + Padded(X.speciesName(t), 12) + "  " + Padded(X.speciesSymbol(t), 4) +
                                 FormatI(X.speciesInCell(t), 11) + FormatI(X.speciesZ(t), 16) + "     " + FormatF(weight, 9, 3);
        WriteListing(neutron ? head + FormatF(radius, 9, 3) + FormatF(X.speciesC(t), 9, 3)
                             : head + FormatF(mu, 12, 3) + FormatF(radius, 9, 3));
    }
    if (!neutron) {
        WriteListing("");
        WriteListing(std::string(24, ' ') + (S.RadiationKind == 2 ? "Electron" : "X-ray") + " Scattering factor constants");
        WriteListing("");
        WriteListing("         a(1)    b(1)    a(2)    b(2)    a(3)    b(3)    a(4)    b(4)     c");
        for (int t = 1; t <= X.nSpecies; ++t) {
            std::string line = " " + Padded(X.speciesSymbol(t), 4);
            for (std::size_t j = 0; j < 4; ++j) line += FormatF(X.speciesA(t)[j], 8, 3) + FormatF(X.speciesB(t)[j], 8, 3);
            line += FormatF(X.speciesC(t), 8, 3);
            WriteListing(line);
        }
        WriteListing("");
        WriteListing(std::string(20, ' ') + "f = sum (  a(i) * exp(-b(i)*s2)  )  i=1,4 + c");
        if (S.RadiationKind == 2) {
            WriteListing("");
            WriteListing(std::string(20, ' ') + "Mott-Bethe formula has been used:");
            WriteListing(std::string(20, ' ') + "        f(e) = 0.023934 * (Z-f) / s2");
        }
    }
    WriteListing(" ");
    A.Density = X.volume > 0 ? static_cast<float>(w / (0.602 * X.volume)) : 0.0f;
    A.F000 = static_cast<int32_t>(f000);
    WriteListing(std::string(20, ' ') + "Density(calc) (Mg/m^3) (g/cm^3) =" + FormatF(A.Density, 12, 3));
    WriteListing(std::string(20, ' ') + "F(000)                          =" + FormatI(A.F000, 12));
    A.Absorption = (ncell > 0 && X.nSpecies > 0 && w > 0) ? static_cast<float>(A.Density * 0.1 * wmu / w) : 0.0f;
    WriteListing(std::string(20, ' ') + "Absorpt coefficient mu(mm^-1)   =" + FormatF(A.Absorption, 12, 3));
    const double x = s2 > 0 ? s3 / std::sqrt(s2 * s2 * s2) : 0.0;
    const double L = std::max(0, SymmetryData.latticePointCount);
    if (L > 0.5) {
        const double m = std::max(1, SymmetryData.generalPositionCount);
        const double n = ncell / m;
        A.AtomsPerAsu = static_cast<float>(n);
        if (C.SizeClass == 0) {
            if (!S.SizeClassGiven) C.SizeClass = SizeClassOf(n, S.RadiationKind == 2);
            SetSizeDependentDefaults();
        }
        const double xp = x * std::sqrt(L);
        A.Sigma3Sigma2 = static_cast<float>(xp);
        A.EqualAtoms = xp > 0 ? static_cast<int32_t>(1.0 / (xp * xp) + 0.5) : 0;
    } else {
        A.Sigma3Sigma2 = static_cast<float>(x);
    }
    if (ncell <= 0) {
        WriteListing("");
        WriteListing(" ERROR : not enough atoms supplied !!!");
        status = -1;
        return;
    }
    A.VolumePerAtom = static_cast<float>(X.volume / ncell);
    if (L > 0.5) {
        WriteListing("");
        WriteListing(std::string(20, ' ') + "Number of atoms in asymmetric unit = " + FormatF(A.AtomsPerAsu, 8, 2));
        WriteListing(std::string(13, ' ') + "Equivalent number of equal atoms in primitive cell =" + FormatI(A.EqualAtoms, 6));
        WriteListing(std::string(30, ' ') + "Volume per atom =" + FormatF(A.VolumePerAtom, 12, 2));
        WriteListing("");
    }
}

} // namespace vek
