#include "core/refine/LigandMerge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/peaks/PeakInterpretation.h"
#include "core/refine/LigandTemplates.h"
#include "core/util/Text.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

using Z = std::size_t;

std::string Symbol(int32_t s) {
    s = std::abs(s);
    return s >= 1 && s <= CrystalData.nSpecies ? CrystalData.speciesSymbol(s) : std::string("    ");
}

float Between(const Vec3f& a, const Vec3f& b) {
    const Vec3f d = a - b;
    return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
}

std::string Label8(const LigandHostAtom& a) {
    std::string t = a.Name.substr(0, 4);
    t.resize(4, ' ');
    std::string r = a.Residue.substr(0, 4);
    r.resize(4, ' ');
    return t + r;
}

// Bonds of the list by the peak interpretation with every atom fixed; only
// the bonds are taken back.
void FindBonds(const std::vector<LigandHostAtom>& list, const Mat3f& f, std::vector<int32_t>& bonds) {
    PeakList peaks;
    peaks.Resize(static_cast<int>(list.size()));
    for (std::size_t k = 0; k < list.size(); ++k) {
        peaks.Position[k] = f * list[k].X;
        peaks.Height[k] = std::fabs(list[k].Height);
        peaks.Weight[k] = std::fabs(list[k].Occupancy);
        peaks.SpeciesCode[k] = std::abs(list[k].Species) * 10000;
        peaks.Fixed[k] = 1;
    }
    peaks.BondList.assign(1, 0);
    Maincl(peaks, 5, 2);
    bonds = peaks.BondList;
}

} // namespace

std::vector<LigandCopyAtom> LigandGroupAtoms(bool heme, int32_t copies, float overallB) {
    std::vector<LigandCopyAtom> out;
    for (const LigandTemplateAtom& t : heme ? HemeTemplateAtoms() : Fs4TemplateAtoms()) {
        LigandCopyAtom a;
        a.X = t.X;
        a.B = overallB;
        for (int s = 1; s <= CrystalData.nSpecies && a.Species == 0; ++s)
            if (LowerCaseCopy(CrystalData.speciesSymbol(s).substr(0, 2)) == (t.Element + " ").substr(0, 2))
                a.Species = s;
        a.Name = t.Name;
        BlanksToChar(a.Name, 1, '_');
        a.Residue = heme ? "HEM " : "FS4 ";
        if (heme && copies > 1)
            a.Residue[3] = '1';
        out.push_back(a);
    }
    return out;
}

LigandMergeCounts MergeLigandIntoModel(LigandSearchModel& host, std::vector<LigandCopyAtom>& copy,
                                       const Vec3f& P, int& pivot, int ligandPositions,
                                       std::vector<int32_t>& bonds) {
    LigandMergeCounts counts;
    const int unit = UnitNumbers.Output;
    const Mat3f f = FractionalFromOrth();
    std::vector<LigandHostAtom>& h = host.Host;
    const int nh = static_cast<int>(h.size());
    const int nl = static_cast<int>(copy.size());
    const float lastB = nh > 0 ? h.back().B : 0.0f;
    for (LigandCopyAtom& a : copy) {
        a.X = a.X + P;
        a.B = lastB;
        const Vec3f x = f * a.X;
        WriteFormatted(unit, "(I5,2X,A,3F10.3)", {std::abs(a.Species), Symbol(a.Species), x(1), x(2), x(3)});
    }

    // Substitution: the first host atom from the pivot on within 0.9 A.
    for (LigandCopyAtom& a : copy) {
        for (int o = std::max(1, pivot); o <= nh; ++o) {
            LigandHostAtom& t = h[static_cast<Z>(o - 1)];
            if (t.Species < 0)
                continue;
            const float d = Between(t.X, a.X);
            if (d >= 0.9f)
                continue;
            const Vec3f x = f * a.X;
            WriteFormatted(unit, "('XX',I5,2X,A,3F10.3)", {std::abs(a.Species), Symbol(a.Species), x(1), x(2), x(3)});
            WriteFormatted(unit, "(' Sostituito #',I5,' d=',F8.3,4X,2(2A4,I3,4X),6F9.3)",
                           {o, d, t.Name, t.Residue, t.Species, a.Name, a.Residue, std::abs(a.Species), t.X(1),
                            t.X(2), t.X(3), a.X(1), a.X(2), a.X(3)});
            t.Occupancy = -t.Occupancy;
            a.B = t.B;
            ++counts.Substituted;
            break;
        }
    }
    WriteList(unit, {counts.Substituted, " atomi sostituiti"});

    // The rebuilt list: atoms before the pivot, the copy, then the host
    // atoms from the pivot on that were not substituted, at most nh.
    std::vector<LigandHostAtom> list;
    for (int k = 1; k < pivot && k <= nh; ++k) {
        LigandHostAtom a = h[static_cast<Z>(k - 1)];
        a.Species = std::abs(a.Species);
        a.Height = 100.0f * static_cast<float>(a.Species);
        a.Occupancy = 1.0f;
        list.push_back(a);
    }
    for (int o = 1; o <= nl; ++o) {
        const LigandCopyAtom& c = copy[static_cast<Z>(o - 1)];
        LigandHostAtom a{c.X, std::abs(c.Species), 100.0f * static_cast<float>(std::abs(c.Species)), 1.0f, c.B,
                         c.Name, c.Residue};
        list.push_back(a);
        ++counts.Added;
        WriteFormatted(unit, "(' Aggiunto   #',I5,4X,2A4,I3,F8.3)", {o, c.Name, c.Residue, c.Species, c.B});
    }
    for (int k = std::max(1, pivot); k <= nh && static_cast<int>(list.size()) < nh; ++k) {
        const LigandHostAtom& t = h[static_cast<Z>(k - 1)];
        if (t.Occupancy < 0.0f)
            continue;
        LigandHostAtom a = t;
        a.Species = std::abs(a.Species);
        a.Height = std::fabs(a.Height);
        a.Occupancy = std::fabs(a.Occupancy);
        list.push_back(a);
    }
    if (static_cast<int>(list.size()) > nh)
        list.resize(static_cast<Z>(nh));
    WriteList(unit, {counts.Added, " atomi aggiunti"});

    FindBonds(list, f, bonds);
    const int n = static_cast<int>(list.size());
    const int lp = std::min(ligandPositions, n);
    const auto light = [&](int p) {
        const int32_t s = list[static_cast<Z>(p - 1)].Species;
        return s >= 1 && s <= CrystalData.nSpecies && CrystalData.speciesZ(s) <= 8;
    };
    bool anyLight = false;
    for (int p = 1; p <= lp; ++p)
        anyLight = anyLight || light(p);
    if (anyLight) {
        std::vector<int32_t> bondCount(static_cast<Z>(n + 1), 0);
        const int nb = bonds.empty() ? 0 : std::max(0, bonds[0]);
        for (int k = 1; k <= nb; ++k)
            for (int w = 0; w < 2; ++w) {
                const int32_t a = bonds[static_cast<Z>(3 * k - 2 + w)];
                if (a >= 1 && a <= n)
                    ++bondCount[static_cast<Z>(a)];
            }
        for (int l = 1; l <= lp; ++l) {
            if (!light(l) || bondCount[static_cast<Z>(l)] <= 3)
                continue;
            for (int k = 1; k <= nb; ++k) {
                const int32_t a = bonds[static_cast<Z>(3 * k - 2)], b = bonds[static_cast<Z>(3 * k - 1)];
                if (a != l && b != l)
                    continue;
                const int32_t q = a == l ? b : a;
                if (q <= lp || q > n || list[static_cast<Z>(q - 1)].Species == 0)
                    continue;
                list[static_cast<Z>(q - 1)].Species = 0;
                ++counts.OverBonded;
                WriteList(unit, {l, a, b, q});
                WriteFormatted(unit, "(' Atom ',I4,2X,A,' legame (',2(I4,2X,A),' ) : eliminato ',I4,2X,A)",
                               {l, Label8(list[static_cast<Z>(l - 1)]), a, Label8(list[static_cast<Z>(a - 1)]), b,
                                Label8(list[static_cast<Z>(b - 1)]), q, Label8(list[static_cast<Z>(q - 1)])});
            }
        }
        WriteList(unit, {"cancellati", counts.OverBonded});
        for (int p = 1; p <= lp; ++p) {
            if (!light(p))
                continue;
            const int32_t sp = list[static_cast<Z>(p - 1)].Species;
            for (int q = lp + 1; q <= n; ++q) {
                const int32_t sq = list[static_cast<Z>(q - 1)].Species;
                if (sq == 0)
                    continue;
                const float limit = CrystalData.speciesCovRadius(sp) + CrystalData.speciesCovRadius(sq) - 0.41f;
                const float d = Between(list[static_cast<Z>(p - 1)].X, list[static_cast<Z>(q - 1)].X);
                if (d < limit) {
                    list[static_cast<Z>(q - 1)].Species = 0;
                    ++counts.TooClose;
                    WriteFormatted(unit, "(' Atom ',I4,2X,A,' vicino a ',I4,2X,A,' distanze ',2F8.3)",
                                   {p, Label8(list[static_cast<Z>(p - 1)]), q, Label8(list[static_cast<Z>(q - 1)]),
                                    limit, d});
                }
            }
        }
        WriteList(unit, {"troppo vicini", counts.TooClose});
        const int before = n;
        list.erase(std::remove_if(list.begin(), list.end(), [](const LigandHostAtom& a) { return a.Species == 0; }),
                   list.end());
        WriteList(unit, {"nats prima e dopo", before, static_cast<int>(list.size())});
        FindBonds(list, f, bonds);
    }
    h = list;
    pivot += nl;
    return counts;
}

} // namespace vek
