// Distances and angles to the symmetry and lattice images of the atoms,
// and the hydrogen bonds and contacts between donor and acceptor atoms.
#include "core/geometry/GeometryContacts.h"

#include "core/geometry/GeometryCommon.h"
#include "core/geometry/GeometryState.h"
#include "core/geometry/GeometryTables.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/SymmetryServices.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

namespace {

using namespace geometry;
using Z = std::size_t;

constexpr int kContactCapacity = 1000;
constexpr float kDegrees = 57.29578f;

int SpeciesOf(int i) {
    if (!Atomi.AtCode.allocated() || static_cast<Z>(i) > Atomi.AtCode.size())
        return 0;
    const int s = std::abs(Atomi.AtCode(static_cast<Z>(i))) / 10000;
    return s >= 1 && s <= std::min(CrystalData.nSpecies, kMaxSpecies) ? s : 0;
}
int AtomicNumberOf(int i) {
    const int s = SpeciesOf(i);
    return s > 0 ? CrystalData.speciesZ(s) : 0;
}

std::string UpperLabel(int i) {
    std::string s = Label(i);
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// ".N_lmn" of an atom code in listing lines (nothing for 1555); without
// the "." in CIF site-symmetry fields.
std::string SymmetryCodeText(int code, bool listing) {
    if (code == 1555)
        return listing ? std::string() : std::string(".");
    return (listing ? "." : "") + std::to_string(code / 1000) + "_" + std::to_string(code % 1000);
}

int Up(float v) {
    if (v < 0)
        return static_cast<int>(v - 1);
    return v < 1 ? static_cast<int>(v) : static_cast<int>(v + 1);
}
int Down(float v) {
    if (v < 0)
        return static_cast<int>(v - 1);
    return v <= 1 ? static_cast<int>(v) : static_cast<int>(v + 1);
}

float Round6(float v) { return static_cast<float>(std::round(static_cast<double>(v) * 1e6) / 1e6); }

struct Contact {
    int atom = 0;
    float distance = 0;
    Vec3f image, su;
    int code = 1555;
};

// Text put at a 1-based column of a line, the line grown with blanks.
void PutAt(std::string& line, int column, const std::string& text) {
    const Z start = static_cast<Z>(std::max(1, column) - 1);
    if (line.size() < start + text.size())
        line.resize(start + text.size(), ' ');
    line.replace(start, text.size(), text);
}

} // namespace

void DistanceAngleReport(int32_t mode, int32_t pairsOnce, int32_t angles, int32_t printOperators) {
    auto& S = GeometryState;
    S.Verbosity = 0;
    const bool cif = S.CifSwitch != 0 && S.CifFile != nullptr;
    auto cifLine = [&](const std::string& text) {
        std::fputs(text.c_str(), S.CifFile);
        std::fputc('\n', S.CifFile);
    };
    if (!cif)
        ShowStatus(angles < 0 ? "Bond angles calculation"
                              : angles == 0 ? "Bond distances calculation" : "Bond distances & angles calculation");
    if (mode == -1) {
        WriteListing("");
        WriteListing(" Bond distances and angles within the sum of covalent radii (see Table Bond Distances)");
    } else if (mode == 0) {
        WriteListing("");
        WriteListing(" Bond distances and angles within the user range");
    }
    const bool anglesWanted = mode == 0 || angles != 0;
    const int n = AtomCount();
    const int p = LongestLabel();
    auto& lim = S.ContactLimits; // bond min, bond max, angle min, angle max
    const int nSpecies = std::min(CrystalData.nSpecies, kMaxSpecies);
    std::vector<float> pairLimit(static_cast<Z>(kMaxSpecies * kMaxSpecies), 0.0f);
    auto limitOf = [&](int a, int b) -> float& { return pairLimit[static_cast<Z>((a - 1) * kMaxSpecies + (b - 1))]; };
    float searchLimit = 0;
    if (mode == 0) {
        if (lim[1] + lim[3] <= 0)
            lim = {0.1f, 1.7f, 0.1f, 1.7f};
        WriteListing("");
        WriteListing(" Limits for interatomic bonds & angles:");
        WriteListing(FormatF(lim[0], 8, 3) + FormatF(lim[1], 8, 3) + FormatF(lim[2], 8, 3) + FormatF(lim[3], 8, 3));
        searchLimit = std::max(lim[1], lim[3]);
    } else {
        if (lim[0] == 0)
            lim[0] = 0.1f;
        if (lim[1] == 0)
            lim[1] = 0.3f;
        if (lim[3] != 0)
            lim[2] = lim[0];
        std::vector<float> radius(static_cast<Z>(kMaxSpecies) + 1, 2.0f);
        for (int s = 1; s <= nSpecies; ++s)
            if (CrystalData.speciesContactRadius(s) != 0)
                radius[static_cast<Z>(s)] = CrystalData.speciesContactRadius(s);
        for (int a = 1; a <= nSpecies; ++a)
            for (int b = 1; b <= nSpecies; ++b)
                limitOf(a, b) = mode == -1 ? CrystalData.BondMax(a, b)
                                           : radius[static_cast<Z>(a)] + radius[static_cast<Z>(b)] + lim[1];
        if (mode == 1) {
            if (!cif) {
                WriteListing("");
                WriteListing(" Hydrogen Bonds and Contacts (*) within the sum of van der Waals radii plus" +
                             FormatF(lim[1], 6, 2));
                WriteListing(" Intramolecular contacts between atoms closer than four bonds are omitted");
                WriteListing("");
                WriteListing(" Species to species     limit");
                for (int a = 1; a <= nSpecies; ++a)
                    for (int b = a; b <= nSpecies; ++b)
                        WriteListing("   " + Padded(CrystalData.speciesSymbol(a).substr(0, 4), 4) + std::string(8, ' ') +
                                     Padded(CrystalData.speciesSymbol(b).substr(0, 4), 4) + FormatF(limitOf(a, b), 10, 3));
            } else {
                for (const char* l : {"  ", "  ", "loop_", "_geom_contact_atom_site_label_1", "_geom_contact_atom_site_label_2",
                                      "_geom_contact_distance", "_geom_contact_site_symmetry_1",
                                      "_geom_contact_site_symmetry_2", "_geom_contact_publ_flag", ""})
                    cifLine(l);
            }
        }
        searchLimit = -1.0f;
        for (int a = 1; a <= nSpecies; ++a)
            for (int b = 1; b <= nSpecies; ++b)
                searchLimit = std::max(searchLimit, limitOf(a, b));
        lim[1] = searchLimit;
        if (lim[3] != 0)
            lim[3] = searchLimit;
    }
    // Roles of the hydrogen-bond search: donor and acceptor elements 1,
    // hydrogens -1; every such atom is central and partner.
    std::vector<int> role(static_cast<Z>(n) + 1, 0);
    S.CentralFlag.resize(static_cast<Z>(n), 0);
    if (mode == 1) {
        static const int kDonors[] = {6, 7, 8, 9, 16, 17, 34, 35, 53};
        for (int i = 1; i <= n; ++i) {
            S.CentralFlag[static_cast<Z>(i - 1)] = 0;
            if (SpeciesOf(i) == 0)
                continue;
            const int z = AtomicNumberOf(i);
            if (std::find(std::begin(kDonors), std::end(kDonors), z) != std::end(kDonors))
                role[static_cast<Z>(i)] = 1;
            else if (z == 1)
                role[static_cast<Z>(i)] = -1;
            if (role[static_cast<Z>(i)] != 0)
                S.CentralFlag[static_cast<Z>(i - 1)] = 1;
        }
    }
    const std::vector<int32_t> partner = S.CentralFlag;
    const bool smallH = n <= 200 && nSpecies >= 1 && CrystalData.speciesZ(1) == 1;
    // Bonded neighbours (at most ten an atom) for the four-bond rule and
    // the donor of a hydrogen.
    std::vector<std::vector<int>> neighbours(static_cast<Z>(n) + 1);
    if (mode == 1 && Atomi.AtBondList.allocated() && Atomi.AtBondList.size() >= 1) {
        const auto& b = Atomi.AtBondList;
        const int64_t nb = std::clamp<int64_t>(b(1), 0, (static_cast<int64_t>(b.size()) - 1) / 3);
        for (int64_t k = 0; k < nb; ++k) {
            const int i = b(static_cast<Z>(2 + 3 * k)), j = b(static_cast<Z>(3 + 3 * k));
            const int flag = b(static_cast<Z>(4 + 3 * k));
            if (flag < 0 || i < 1 || j < 1 || i > n || j > n)
                continue;
            auto& ni = neighbours[static_cast<Z>(i)];
            auto& nj = neighbours[static_cast<Z>(j)];
            if (ni.size() >= 10 || nj.size() >= 10)
                continue;
            ni.insert(std::upper_bound(ni.begin(), ni.end(), j), j);
            nj.insert(std::upper_bound(nj.begin(), nj.end(), i), i);
        }
    }
    auto isNeighbour = [&](int a, int b) {
        const auto& l = neighbours[static_cast<Z>(b)];
        return std::find(l.begin(), l.end(), a) != l.end();
    };
    // j reaches i in at most four bonds.
    auto withinFourBonds = [&](int i, int j) {
        for (int a : neighbours[static_cast<Z>(j)]) {
            if (isNeighbour(a, i))
                return true;
            for (int b : neighbours[static_cast<Z>(a)]) {
                if (isNeighbour(b, i))
                    return true;
                for (int c : neighbours[static_cast<Z>(b)])
                    if (isNeighbour(c, i))
                        return true;
            }
        }
        return false;
    };
    const Mat3f& g = CrystalData.metricG;
    const Mat3f& gs = CrystalData.metricGstar;
    const Vec3f delta{searchLimit * std::sqrt(std::max(0.0f, gs(1, 1))), searchLimit * std::sqrt(std::max(0.0f, gs(2, 2))),
                      searchLimit * std::sqrt(std::max(0.0f, gs(3, 3)))};
    if (mode != 1) {
        WriteListing("");
        WriteListing(" Atom code : label.N_lmn     ");
        WriteListing(" label     : atom label       ");
        WriteListing(" N         : No.of symmetry operator in the Table,");
        WriteListing(" l,m,n     : lattice translation (l-5) for x, (m-5) for y, (n-5) for z");
        WriteListing("");
        if (angles != -1) {
            WriteListing("atom(i)--atom(j)" + std::string(20, ' ') + "x" + std::string(7, ' ') + "y" + std::string(7, ' ') +
                         "z" + std::string(4, ' ') + "dist.(s.u.)");
            if (angles != 0) {
                WriteListing("  atom(k)--atom(i)--atom(j)" + std::string(13, ' ') + "angle(s.u.)");
                WriteListing("");
            } else {
                WriteListing(" ");
            }
        }
    }
    const float lowLimit = lim[2] > 0 ? std::min(lim[0], lim[2]) : lim[0];
    const int ops = std::max(1, std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions));
    std::vector<std::string> hydrogenBonds;
    auto hydrogen = [&](int i) { return AtomicNumberOf(i) == 1; };
    auto distanceSu = [&](int i, int j, const Vec3f& image) {
        if ((SuSum(i) <= 0 && hydrogen(i)) || (SuSum(j) <= 0 && hydrogen(j)))
            return 0.0f;
        return DistanceSuGeom(g, Position(i), image, Su(i), Su(j));
    };
    for (int i = 1; i <= n; ++i) {
        if (S.CentralFlag[static_cast<Z>(i - 1)] == 0 || SpeciesOf(i) == 0)
            continue;
        const Vec3f xi = Position(i);
        int lo[3], hi[3];
        bool tooFar = false;
        for (int k = 0; k < 3; ++k) {
            const float x = xi(k + 1);
            hi[k] = std::max(0, Up(x + delta(k + 1)) + 1);
            lo[k] = std::min(0, Down(x - delta(k + 1)) - 1);
            tooFar = tooFar || lo[k] < -50 || hi[k] > 49 || !std::isfinite(x);
        }
        if (tooFar) {
            WriteListing("");
            WriteListing("     *****Warning***** too large limits for dist.");
            WriteListing(std::string(24, ' ') + "or");
            WriteListing(std::string(24, ' ') + "atom " + Padded(Label(i).substr(0, 8), 8) + " too far from the origin");
            WriteListing("");
            return;
        }
        std::vector<Contact> contacts;
        bool contactsFull = false;
        const std::string central = UpperLabel(i);
        const bool hCentral = mode == 1 && hydrogen(i);
        const int jStart = (pairsOnce == 1 && !anglesWanted && !hCentral) ? i + 1 : 1;
        for (int j = jStart; j <= n; ++j) {
            if (partner[static_cast<Z>(j - 1)] == 0 || SpeciesOf(j) == 0 || (mode == 1 && hydrogen(j)))
                continue;
            std::vector<Vec3f> earlier;
            for (int k = 1; k <= ops; ++k) {
                Vec3f base = Position(j);
                int32_t match = 0;
                // Without a space group the atoms stand alone.
                if (SymmetryData.generalPositionCount >= 1)
                    ApplyOperator(k, Position(j), base, match);
                if (match == 1)
                    continue;
                const Vec3f untranslated{Round6(base(1)), Round6(base(2)), Round6(base(3))};
                for (int l = lo[0]; l <= hi[0]; ++l)
                    for (int m = lo[1]; m <= hi[1]; ++m)
                        for (int nn = lo[2]; nn <= hi[2]; ++nn) {
                            const Vec3f image{Round6(base(1) + static_cast<float>(l)), Round6(base(2) + static_cast<float>(m)),
                                              Round6(base(3) + static_cast<float>(nn))};
                            if (k > 1 && std::find(earlier.begin(), earlier.end(), image) != earlier.end())
                                continue;
                            const int code = 1000 * k + 100 * (l + 5) + 10 * (m + 5) + (nn + 5);
                            if (mode == 1 && code == 1555 && !neighbours[static_cast<Z>(j)].empty() && withinFourBonds(i, j))
                                continue;
                            const float d = MetricDistance(xi, image, g);
                            const int si = SpeciesOf(i), sj = SpeciesOf(j);
                            if (mode == 1) {
                                if (!(CrystalData.BondMax(si, sj) < d && d <= limitOf(si, sj)))
                                    continue;
                            } else if (d > searchLimit || (mode == -1 && d > limitOf(si, sj)) || d < lowLimit || d < 1e-5f) {
                                continue;
                            }
                            const float su = distanceSu(i, j, image);
                            bool keep = true;
                            if (mode == 1) {
                                if (hydrogen(i) && role[static_cast<Z>(j)] == 1) {
                                    if (neighbours[static_cast<Z>(i)].empty())
                                        continue;
                                    const int donor = neighbours[static_cast<Z>(i)].front();
                                    const Vec3f xd = Position(donor);
                                    const float dh = MetricDistance(xd, xi, g);
                                    const float dhSu = SuSum(i) <= 0 ? 0.0f : DistanceSuGeom(g, xd, xi, Su(donor), Su(i));
                                    const float da = MetricDistance(xd, image, g);
                                    const float daSu = SuSum(donor) > 0 && SuSum(j) > 0
                                                           ? DistanceSuGeom(g, xd, image, Su(donor), Su(j))
                                                           : 0.0f;
                                    const float theta = MetricAngle(xd, xi, image, g) * kDegrees;
                                    if (theta < 80.0f) {
                                        keep = false;
                                    } else {
                                        const bool all = SuSum(i) > 0 && SuSum(donor) > 0 && SuSum(j) > 0;
                                        const float thetaSu =
                                            all ? AngleSuGeom(g, xi, xd, image, Su(i), Su(donor), Su(j), theta / kDegrees) * kDegrees
                                                : 0.0f;
                                        std::string h;
                                        const std::string dl = UpperLabel(donor), al = UpperLabel(j);
                                        auto after = [&](const std::string& text, int extra = 0) {
                                            PutAt(h, static_cast<int>(RightTrimmed(h).size()) + 3 + extra, text);
                                        };
                                        const int angleShift = (theta < 100 ? 1 : 0) + (theta < 10 ? 1 : 0);
                                        if (!cif) {
                                            PutAt(h, 1, dl);
                                            PutAt(h, p + 1, " -- ");
                                            PutAt(h, p + 5, central);
                                            PutAt(h, 2 * p + 5, " .. ");
                                            PutAt(h, 2 * p + 9, al + SymmetryCodeText(code, true));
                                            h.resize(std::min<Z>(h.size(), 34));
                                            PutAt(h, 35, ValueSuTrimmed(dh, dhSu, 3));
                                            after(ValueSuTrimmed(d, su, 3));
                                            after(ValueSuTrimmed(da, daSu, 3));
                                            const int end = static_cast<int>(RightTrimmed(h).size());
                                            PutAt(h, std::max(60, end + 3) + angleShift, ValueSuTrimmed(theta, thetaSu, 1));
                                        } else {
                                            PutAt(h, 1, dl);
                                            PutAt(h, p + 3, central);
                                            PutAt(h, 2 * p + 5, al);
                                            PutAt(h, 3 * p + 7, ValueSuTrimmed(dh, dhSu, 3));
                                            after(ValueSuTrimmed(d, su, 3));
                                            after(ValueSuTrimmed(da, daSu, 3));
                                            after(ValueSuTrimmed(theta, thetaSu, 1), angleShift);
                                            after(".");
                                            after(".");
                                            after(SymmetryCodeText(code, false));
                                            after("yes");
                                        }
                                        hydrogenBonds.push_back(RightTrimmed(h));
                                    }
                                } else if (smallH && AtomicNumberOf(i) > 1 && AtomicNumberOf(j) > 1) {
                                    std::string c;
                                    const std::string jl = UpperLabel(j);
                                    if (!cif) {
                                        PutAt(c, 1, central);
                                        PutAt(c, p + 1, "- ");
                                        const std::string code_ = jl + SymmetryCodeText(code, true);
                                        PutAt(c, p + 3, code_);
                                        const int end = p + 2 + static_cast<int>(code_.size());
                                        PutAt(c, std::max(25, std::max(2 * p + 3, end) + 2), ValueSuTrimmed(d, su, 3));
                                        WriteListing(RightTrimmed(c));
                                    } else {
                                        PutAt(c, 1, central);
                                        PutAt(c, p + 3, jl);
                                        PutAt(c, std::max(17, 2 * p + 5), ValueSuTrimmed(d, su, 3));
                                        PutAt(c, static_cast<int>(RightTrimmed(c).size()) + 3, ".");
                                        PutAt(c, static_cast<int>(RightTrimmed(c).size()) + 3, SymmetryCodeText(code, false));
                                        PutAt(c, static_cast<int>(RightTrimmed(c).size()) + 3, "yes");
                                        cifLine(RightTrimmed(c));
                                    }
                                }
                            }
                            if (keep && angles != 0) {
                                if (static_cast<int>(contacts.size()) < kContactCapacity)
                                    contacts.push_back({j, d, image, Su(j), code});
                                else
                                    contactsFull = true;
                            }
                            if (mode != 1 && angles >= 0) {
                                std::string line = Padded(central, p);
                                PutAt(line, p + 1, " -");
                                PutAt(line, p + 4, UpperLabel(j) + SymmetryCodeText(code, true));
                                line = Padded(line, 31).substr(0, 31);
                                WriteListing(" " + line + FormatF(image(1), 8, 4) + FormatF(image(2), 8, 4) +
                                             FormatF(image(3), 8, 4) + "   " + ValueSuTrimmed(d, su, 3));
                            }
                        }
                earlier.push_back(untranslated);
            }
        }
        if (contactsFull)
            WriteListing(" More than " + std::to_string(kContactCapacity) + " contacts around " + central +
                         ": the angles take the first " + std::to_string(kContactCapacity) + ".");
        if (angles == 0 || contacts.size() < 2)
            continue;
        for (Z a = 0; a < contacts.size(); ++a)
            for (Z b = a + 1; b < contacts.size(); ++b) {
                const Contact& m = contacts[a];
                const Contact& c = contacts[b];
                const Vec3f diff = m.image - c.image;
                if (std::fabs(diff(1)) < 1e-5f && std::fabs(diff(2)) < 1e-5f && std::fabs(diff(3)) < 1e-5f)
                    continue;
                float theta = 0;
                if (m.distance > 1e-5f && c.distance > 1e-5f)
                    theta = MetricAngle(m.image, xi, c.image, g) * kDegrees;
                float su = 0;
                const bool bare = (SuSum(i) <= 0 && hydrogen(i)) || (SuSum(m.atom) <= 0 && hydrogen(m.atom)) ||
                                  (SuSum(c.atom) <= 0 && hydrogen(c.atom));
                if (!bare)
                    su = AngleSuGeom(g, xi, m.image, c.image, Su(i), m.su, c.su, theta / kDegrees) * kDegrees;
                const std::string line = UpperLabel(m.atom) + SymmetryCodeText(m.code, true) + "  - " + central + "  - " +
                                         UpperLabel(c.atom) + SymmetryCodeText(c.code, true);
                WriteListing("    " + Padded(line, 34).substr(0, 34) + "   " + ValueSuTrimmed(theta, su, 1));
            }
    }
    if (mode == 1 && !hydrogenBonds.empty()) {
        if (!cif) {
            WriteListing("  ");
            WriteListing(" H-Bond(s) Geometry ");
            WriteListing("  ");
            for (const std::string& h : hydrogenBonds)
                WriteListing(h);
        } else {
            for (const char* l :
                 {"  ", "  ", "loop_", "_geom_hbond_atom_site_label_D", "_geom_hbond_atom_site_label_H",
                  "_geom_hbond_atom_site_label_A", "_geom_hbond_distance_DH", "_geom_hbond_distance_HA",
                  "_geom_hbond_distance_DA", "_geom_hbond_angle_DHA", "_geom_hbond_site_symmetry_D",
                  "_geom_hbond_site_symmetry_H", "_geom_hbond_site_symmetry_A", "_geom_hbond_publ_flag", ""})
                cifLine(l);
            for (const std::string& h : hydrogenBonds)
                cifLine(h);
        }
    }
    if (printOperators == 1) {
        WriteListing("");
        WriteListing(" Symmetry Operations ");
        for (int k = 1; k <= std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions); ++k)
            WriteListing(" " + FormatI(k, 5) + ")   " + RightTrimmed(SymmetryData.opText(k)));
    }
    WriteListing(" ");
}

} // namespace vek
