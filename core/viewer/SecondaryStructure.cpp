#include "core/viewer/SecondaryStructure.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

constexpr double kDegrees = 57.2958;

SsPoint Sub(const SsPoint& a, const SsPoint& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const SsPoint& a, const SsPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
SsPoint Cross(const SsPoint& a, const SsPoint& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const SsPoint& a) { return std::sqrt(Dot(a, a)); }
double Dist(const SsPoint& a, const SsPoint& b) { return Norm(Sub(a, b)); }
// Angle between two directions from atan2 of the cross-product length
// and the dot product, in degrees.
double AngleBetween(const SsPoint& u, const SsPoint& v) { return std::atan2(Norm(Cross(u, v)), Dot(u, v)) * kDegrees; }
// Angle at b between b->a and b->c.
double AngleAt(const SsPoint& a, const SsPoint& b, const SsPoint& c) { return AngleBetween(Sub(a, b), Sub(c, b)); }

bool AminoAcid(const SsResidue& r) { return r.Type >= 1 && r.Type <= 21; }

// Helix probabilities by [phiBin][psiBin]. Rows 6 and 17 are the published
// values; the other rows of the helix region (phi bins 0-10) are row 6
// scaled by the profile of row 6 itself about its peak (the phi and psi
// spreads of the helical region taken alike), keeping the table zero
// outside phi bins 0-10 and 17 and psi bins 2-13 with its peak 0.634 at
// [6][6].
const std::array<std::array<float, 18>, 18>& HelixTable() {
    static const std::array<std::array<float, 18>, 18> table = [] {
        const std::array<float, 18> row6 = {0.000f, 0.000f, 0.025f, 0.140f, 0.359f, 0.571f, 0.634f, 0.513f, 0.305f,
                                            0.140f, 0.058f, 0.023f, 0.006f, 0.001f, 0.000f, 0.000f, 0.000f, 0.000f};
        const std::array<float, 18> row17 = {0.000f, 0.000f, 0.000f, 0.000f, 0.000f, 0.000f, 0.000f, 0.001f, 0.004f,
                                             0.008f, 0.010f, 0.008f, 0.003f, 0.001f, 0.000f, 0.000f, 0.000f, 0.000f};
        std::array<std::array<float, 18>, 18> t{};
        for (int phi = 0; phi <= 10; ++phi) {
            const float scale = row6[static_cast<std::size_t>(phi)] / row6[6];
            for (int psi = 2; psi <= 13; ++psi)
                t[static_cast<std::size_t>(phi)][static_cast<std::size_t>(psi)] =
                    std::round(1000.0f * scale * row6[static_cast<std::size_t>(psi)]) / 1000.0f;
        }
        t[6] = row6;
        t[17] = row17;
        return t;
    }();
    return table;
}

int BinOf(float angle) {
    if (angle >= 360.0f || angle <= -180.0f || angle > 180.0f) return -1;
    int k = static_cast<int>(std::ceil((angle + 180.0f) / 20.0f)) - 1;
    return std::clamp(k, 0, 17);
}

// The donor's hydrogen: the atom or the placed one.
const SsPoint& DonorH(const SsResidue& r) { return r.H; }

bool CanDonate(const SecondaryStructureWork& w, int first, int k) {
    const SsResidue& r = w.Residues[static_cast<std::size_t>(first + k)];
    if (!AminoAcid(r) || k == 0) return false;
    const SsResidue& prev = w.Residues[static_cast<std::size_t>(first + k - 1)];
    return r.HasN && prev.HasC && r.HasCA && r.HasH;
}

bool CanAccept(const SecondaryStructureWork& w, int first, int count, int k) {
    const SsResidue& r = w.Residues[static_cast<std::size_t>(first + k)];
    return AminoAcid(r) && k < count - 1 && r.HasO && r.HasC && r.HasCA;
}

int HBondBetween(const SecondaryStructureWork& w, int a, int b, bool energy) {
    if (a < 0 || b < 0 || a >= static_cast<int>(w.Index.size()) || b >= static_cast<int>(w.Index.size())) return -1;
    const ResidueHBondIndex& da = w.Index[static_cast<std::size_t>(a)];
    const ResidueHBondIndex& ab = w.Index[static_cast<std::size_t>(b)];
    if (da.DonorCount == 0 || ab.AcceptorCount == 0) return -1;
    for (int i = 0; i < da.DonorCount; ++i) {
        const int bond = da.DonorBonds[static_cast<std::size_t>(i)];
        for (int j = 0; j < ab.AcceptorCount; ++j) {
            if (ab.AcceptorBonds[static_cast<std::size_t>(j)] != bond) continue;
            const BackboneHBond& h = w.Bonds[static_cast<std::size_t>(bond)];
            if (energy ? h.EnergyOk : h.GeometryOk) return bond;
        }
    }
    return -1;
}

} // namespace

std::vector<std::pair<int32_t, int32_t>> SecondaryStructureWork::Chains() const {
    std::vector<std::pair<int32_t, int32_t>> chains;
    for (std::size_t i = 0; i < Residues.size(); ++i) {
        if (i == 0 || Residues[i].Chain != Residues[i - 1].Chain) chains.emplace_back(static_cast<int32_t>(i), 0);
        ++chains.back().second;
    }
    return chains;
}

double DihedralDegrees(const SsPoint& a, const SsPoint& b, const SsPoint& c, const SsPoint& d) {
    const SsPoint b1 = Sub(b, a), b2 = Sub(c, b), b3 = Sub(d, c);
    const SsPoint n1 = Cross(b1, b2), n2 = Cross(b2, b3);
    return std::atan2(Norm(b2) * Dot(b1, Cross(b2, b3)), Dot(n1, n2)) * kDegrees;
}

int PlaceAmideHydrogens(SecondaryStructureWork& w) {
    int placed = 0;
    bool had = false;
    for (const auto& [first, count] : w.Chains()) {
        for (int k = 1; k < count; ++k) {
            SsResidue& r = w.Residues[static_cast<std::size_t>(first + k)];
            const SsResidue& prev = w.Residues[static_cast<std::size_t>(first + k - 1)];
            if (!AminoAcid(r) || !AminoAcid(prev) || r.Name == "PRO") continue;
            if (r.HasH || !r.HasN || !prev.HasC) {
                if (prev.HasC) had = true;
                continue;
            }
            if (!r.HasCA) continue;
            SsPoint u1 = Sub(r.CA, r.N), u2 = Sub(prev.C, r.N);
            const double l1 = Norm(u1), l2 = Norm(u2);
            if (l1 == 0 || l2 == 0) continue;
            SsPoint s{};
            for (int c = 0; c < 3; ++c) s[static_cast<std::size_t>(c)] = u1[static_cast<std::size_t>(c)] / l1 + u2[static_cast<std::size_t>(c)] / l2;
            const double ls = Norm(s);
            if (ls == 0) continue;
            for (int c = 0; c < 3; ++c) r.H[static_cast<std::size_t>(c)] = r.N[static_cast<std::size_t>(c)] - s[static_cast<std::size_t>(c)] / ls;
            r.HasH = true;
            r.HydrogenPlaced = true;
            ++placed;
        }
    }
    return placed + (had ? 1 : 0);
}

SsPoint ProjectOntoAcceptorPlane(const SsPoint& o, const SsPoint& c, const SsPoint& ca, const SsPoint& h) {
    SsPoint n = Cross(Sub(o, c), Sub(ca, c));
    const double len = Norm(n);
    if (len == 0) return h;
    for (double& v : n) v /= len;
    const double d = Dot(Sub(h, o), n);
    return {h[0] - n[0] * d, h[1] - n[1] * d, h[2] - n[2] * d};
}

void HBondEnergy(BackboneHBond& bond, const SsPoint& acceptorCA, const SsPoint& c, const SsPoint& o, const SsPoint& h,
                 const SsPoint& n) {
    if (bond.DistanceNO < 3.0) bond.DistanceNO = 3.0;
    const double q = 3.0 / bond.DistanceNO;
    const double er = 8.4 * std::pow(q, 8) - 11.2 * std::pow(q, 6);
    const SsPoint p = ProjectOntoAcceptorPlane(o, c, acceptorCA, h);
    const double ti = std::fabs(180.0 - AngleBetween(Sub(c, o), Sub(p, o)));
    const double pAngle = AngleBetween(Sub(p, o), Sub(h, o));
    const double t = AngleAt(n, h, o);
    const double rad = 1.0 / kDegrees;
    double ep = 0;
    if (ti >= 0 && ti < 90) {
        ep = (0.9 + 0.1 * std::sin(2 * ti * rad)) * std::cos(pAngle * rad);
    } else if (ti >= 90 && ti < 110) {
        const double c110 = std::cos(110 * rad);
        ep = (0.9 / std::pow(c110, 6)) * std::pow(c110 * c110 - std::pow(std::cos(ti * rad), 2), 3) * std::cos(pAngle * rad);
    }
    const double et = t > 90 && t < 270 ? std::pow(std::cos(t * rad), 2) : 0.0;
    bond.DistanceTerm = static_cast<float>(er);
    bond.PlaneTerm = static_cast<float>(ep);
    bond.AngleTerm = static_cast<float>(et);
    bond.InPlaneAngle = static_cast<float>(ti);
    bond.OutOfPlaneAngle = static_cast<float>(pAngle);
    bond.NhoAngleE = static_cast<float>(t);
    bond.Energy = static_cast<float>(er * 1000.0 * ep * et);
}

int FindBackboneHBonds(SecondaryStructureWork& w) {
    w.Bonds.clear();
    w.Index.assign(w.Residues.size(), ResidueHBondIndex{});
    std::vector<std::pair<int, int>> donors, acceptors; // (chain first, position)
    for (const auto& [first, count] : w.Chains()) {
        for (int k = 0; k < count; ++k) {
            if (CanDonate(w, first, k)) donors.emplace_back(first, k);
            if (CanAccept(w, first, count, k)) acceptors.emplace_back(first, k);
        }
    }
    for (const auto& [df, dk] : donors) {
        const int d = df + dk;
        const SsResidue& dr = w.Residues[static_cast<std::size_t>(d)];
        const SsResidue& prev = w.Residues[static_cast<std::size_t>(d - 1)];
        for (const auto& [af, ak] : acceptors) {
            const int a = af + ak;
            if (df == af && std::abs(dk - ak) < 2) continue;
            if (static_cast<int>(w.Bonds.size()) >= kMaxBackboneHBonds) {
                w.Message = "Number of hydrogen bonds exceeds current limit of " + std::to_string(kMaxBackboneHBonds) + " \n";
                return 0;
            }
            const SsResidue& ar = w.Residues[static_cast<std::size_t>(a)];
            BackboneHBond b;
            b.Donor = d;
            b.Acceptor = a;
            b.DistanceNO = Dist(ar.O, dr.N);
            if (b.DistanceNO > 6.0) continue;
            const SsPoint& h = DonorH(dr);
            HBondEnergy(b, ar.CA, ar.C, ar.O, h, dr.N);
            b.EnergyOk = b.Energy < -10;
            b.DistanceHO = Dist(ar.O, h);
            b.AngleNHO = AngleAt(dr.N, h, ar.O);
            b.AngleCOH = AngleAt(ar.C, ar.O, h);
            b.DistanceOk = b.DistanceHO <= 2.5 && b.AngleNHO >= 90 && b.AngleNHO <= 180 && b.AngleCOH >= 90 &&
                           b.AngleCOH <= 180;
            if (Dist(ar.O, dr.N) <= 3.5) {
                b.AngleCON = AngleAt(ar.C, ar.O, dr.N);
                if (b.AngleCON >= 90 && b.AngleCON <= 180) {
                    b.AngleCNO = AngleAt(prev.C, dr.N, ar.O);
                    if (b.AngleCNO >= 90 && b.AngleCNO <= 180) {
                        auto fold = [](double t) {
                            t = std::fabs(t);
                            return t > 90 && t < 270 ? std::fabs(180 - t) : t;
                        };
                        b.TorsionDonor = fold(DihedralDegrees(dr.CA, dr.N, prev.C, ar.O));
                        b.TorsionAcceptor = fold(DihedralDegrees(dr.N, ar.O, ar.C, ar.CA));
                        b.GeometryOk = b.TorsionDonor <= 60 && b.TorsionAcceptor <= 90;
                    }
                }
            }
            if (!b.EnergyOk && !b.GeometryOk && !b.DistanceOk) continue;
            const int i = static_cast<int>(w.Bonds.size());
            w.Bonds.push_back(b);
            ResidueHBondIndex& di = w.Index[static_cast<std::size_t>(d)];
            ResidueHBondIndex& ai = w.Index[static_cast<std::size_t>(a)];
            if (di.DonorCount < 6) di.DonorBonds[static_cast<std::size_t>(di.DonorCount++)] = i;
            else w.Message = "Residue involved in more hydrogen bonds than allowed";
            if (ai.AcceptorCount < 6) ai.AcceptorBonds[static_cast<std::size_t>(ai.AcceptorCount++)] = i;
            else w.Message = "Residue involved in more hydrogen bonds than allowed";
            if (df != af) di.InterChain = ai.InterChain = true;
        }
    }
    return static_cast<int>(w.Bonds.size());
}

void ExcludeWeakerDuplicateHBonds(SecondaryStructureWork& w) {
    auto& b = w.Bonds;
    for (std::size_t i = 0; i < b.size(); ++i)
        for (std::size_t j = i + 1; j < b.size(); ++j) {
            if (b[i].Donor != b[j].Donor || !b[i].EnergyOk || !b[j].EnergyOk) continue;
            const float ei = b[i].Energy, ej = b[j].Energy;
            if (5 * ej > ei) b[j].EnergyOk = false;
            else if (ej < 5 * ei) b[i].EnergyOk = false;
        }
}

int EnergyHBondBetween(const SecondaryStructureWork& w, int a, int b) { return HBondBetween(w, a, b, true); }
int GeometricHBondBetween(const SecondaryStructureWork& w, int a, int b) { return HBondBetween(w, a, b, false); }

void ComputeTorsions(SecondaryStructureWork& w) {
    w.Conformation.assign(w.Residues.size(), ResidueConformation{});
    for (const auto& [first, count] : w.Chains()) {
        for (int l = 0; l < count; ++l) {
            const SsResidue& r = w.Residues[static_cast<std::size_t>(first + l)];
            ResidueConformation& c = w.Conformation[static_cast<std::size_t>(first + l)];
            if (l > 0) {
                const SsResidue& p = w.Residues[static_cast<std::size_t>(first + l - 1)];
                if (p.HasC && r.HasN && r.HasCA && r.HasC && Dist(r.N, p.C) < 2.5)
                    c.Phi = static_cast<float>(DihedralDegrees(p.C, r.N, r.CA, r.C));
            }
            if (l < count - 1) {
                const SsResidue& nx = w.Residues[static_cast<std::size_t>(first + l + 1)];
                if (r.HasN && r.HasCA && r.HasC && nx.HasN && Dist(nx.N, r.C) < 2.5)
                    c.Psi = static_cast<float>(DihedralDegrees(r.N, r.CA, r.C, nx.N));
            }
        }
    }
}

void BinTorsionAngles(SecondaryStructureWork& w) {
    for (const auto& chain : w.Chains()) {
        const int first = chain.first, count = chain.second;
        auto conf = [&](int l) -> ResidueConformation& { return w.Conformation[static_cast<std::size_t>(first + l)]; };
        for (int l = 0; l < count; ++l) {
            conf(l).PhiBin = conf(l).PsiBin = -1;
            if (l > 0) conf(l).PhiBin = BinOf(conf(l).Phi);
            if (l < count - 1) conf(l).PsiBin = BinOf(conf(l).Psi);
        }
        for (int l = 0; l < count; ++l) {
            if (l > 0 && conf(l).PsiBin == -1) conf(l).PsiBin = conf(l - 1).PsiBin;
            if (l < count - 1 && conf(l).PhiBin == -1) conf(l).PhiBin = conf(l + 1).PhiBin;
        }
    }
}

float HelixProbability(const ResidueConformation& c) {
    if (c.PhiBin < 0 || c.PsiBin < 0) return -1;
    return HelixTable()[static_cast<std::size_t>(c.PhiBin)][static_cast<std::size_t>(c.PsiBin)];
}

void AssignHelices(SecondaryStructureWork& w, int first, int n) {
    if (n <= 5) return;
    auto conf = [&](int i) -> ResidueConformation& { return w.Conformation[static_cast<std::size_t>(first + i)]; };
    auto bins = [&](int i) { return conf(i).PhiBin >= 0 && conf(i).PsiBin >= 0; };
    std::vector<double> score(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i <= n - 6; ++i) {
        bool all = true;
        for (int k = i; k <= i + 4; ++k) all = all && bins(k);
        if (!all) continue;
        const int b = EnergyHBondBetween(w, first + i + 4, first + i);
        if (b < 0) continue;
        score[static_cast<std::size_t>(i)] =
            (HelixProbability(conf(i + 4)) + HelixProbability(conf(i))) * 0.5 * w.Bonds[static_cast<std::size_t>(b)].Energy;
    }
    for (int i = 0; i <= n - 6; ++i) {
        if (!(score[static_cast<std::size_t>(i)] < -230 && score[static_cast<std::size_t>(i + 1)] < -230)) continue;
        for (int k = i + 1; k <= i + 3; ++k) conf(k).Code = 'H';
        if (HelixProbability(conf(i)) > 0.12f) conf(i).Code = 'H';
        if (HelixProbability(conf(i + 4)) > 0.06f) conf(i + 4).Code = 'H';
    }
    for (int i = 0; i <= n - 5; ++i) {
        if (GeometricHBondBetween(w, first + i + 3, first + i) < 0 || GeometricHBondBetween(w, first + i + 4, first + i + 1) < 0)
            continue;
        const bool h1 = conf(i + 1).Code == 'H', h2 = conf(i + 2).Code == 'H', h3 = conf(i + 3).Code == 'H';
        if ((!h1 && !h2) || (!h2 && !h3))
            for (int k = i + 1; k <= i + 3; ++k) conf(k).Code = 'G';
    }
    for (int i = 0; i <= n - 7; ++i) {
        if (GeometricHBondBetween(w, first + i + 5, first + i) < 0 || GeometricHBondBetween(w, first + i + 6, first + i + 1) < 0)
            continue;
        bool coil = true;
        for (int k = i + 1; k <= i + 5; ++k) coil = coil && conf(k).Code == 'C';
        if (coil)
            for (int k = i + 1; k <= i + 5; ++k) conf(k).Code = 'I';
    }
}

void AssignTurns(SecondaryStructureWork& w, int first, int n) {
    if (n <= 5) return;
    auto conf = [&](int i) -> ResidueConformation& { return w.Conformation[static_cast<std::size_t>(first + i)]; };
    auto helical = [](char c) { return c == 'H' || c == 'G' || c == 'I'; };
    for (int k = 0; k <= n - 5; ++k) {
        const SsResidue& a = w.Residues[static_cast<std::size_t>(first + k)];
        const SsResidue& d = w.Residues[static_cast<std::size_t>(first + k + 3)];
        const bool both = a.HasCA && d.HasCA;
        const double dist = both ? Dist(a.CA, d.CA) : 10.0;
        if (helical(conf(k + 1).Code) || helical(conf(k + 2).Code) || !both || dist > 7.0) continue;
        for (int l = k; l <= k + 3; ++l)
            if (conf(l).Code == 'C') conf(l).Code = 'T';
    }
}

bool AssignSecondaryStructure(SecondaryStructureWork& w) {
    w.Message.clear();
    w.Bonds.clear();
    w.Index.assign(w.Residues.size(), ResidueHBondIndex{});
    ComputeTorsions(w);
    if (PlaceAmideHydrogens(w) == 0) {
        w.Message = "No hydrogen placed \n";
        return false;
    }
    if (FindBackboneHBonds(w) == 0) {
        w.Message = "No hydrogen bonds found \n";
        return false;
    }
    ExcludeWeakerDuplicateHBonds(w);
    BinTorsionAngles(w);
    const auto chains = w.Chains();
    for (const auto& [first, count] : chains) {
        if (count <= 5) continue;
        AssignHelices(w, first, count);
        for (const auto& [first2, count2] : chains)
            if (count2 > 5) AssignSheets(w, first, count, first2, count2);
        AssignTurns(w, first, count);
    }
    for (std::size_t i = 0; i < w.Residues.size(); ++i)
        if (AminoAcid(w.Residues[i])) w.Residues[i].Code = w.Conformation[i].Code;
    return true;
}

const char* StructureCodeName(char code) {
    switch (code) {
    case 'C':
    case ' ': return "Coil";
    case 'H': return "AlphaHelix";
    case 'G': return "310Helix";
    case 'I': return "PiHelix";
    case 'E':
    case 'S': return "Strand";
    case 'B':
    case 'b': return "Bridge";
    case 'T': return "Turn";
    case '1': return "TurnI";
    case '2': return "TurnI'";
    case '3': return "TurnII";
    case '4': return "TurnII'";
    case '5': return "TurnVIa";
    case '6': return "TurnVIb";
    case '7': return "TurnVIII";
    case '8': return "TurnIV";
    case '@': return "GammaClassic";
    case '&': return "GammaInv";
    case 'D': return "Nucleic Acid";
    case 'L': return " ";
    default: return "Unknown";
    }
}

int StructureCodeCategory(char code) {
    switch (code) {
    case 'H':
    case 'G':
    case 'I': return 1;
    case 'E':
    case 'S': return 2;
    case 'T':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '@':
    case '&': return 3;
    case 'D': return 4;
    default: return 0;
    }
}

std::array<int32_t, 4> CountStructureSegments(const std::vector<char>& codes) {
    std::array<int32_t, 4> counts{};
    int previous = -1;
    for (char c : codes) {
        const int k = StructureCodeCategory(c);
        if (k != previous && k < 4) ++counts[static_cast<std::size_t>(k)];
        previous = k;
    }
    return counts;
}

void WriteSecondaryStructureSummary(const std::vector<SsResidue>& residues, std::ostream& out) {
    std::vector<std::pair<std::size_t, std::size_t>> chains;
    for (std::size_t i = 0; i < residues.size(); ++i) {
        if (i == 0 || residues[i].Chain != residues[i - 1].Chain) chains.emplace_back(i, i);
        chains.back().second = i + 1;
    }
    out << "---------------- Secondary structure summary ---------------\n";
    for (const auto& [a, b] : chains) {
        for (std::size_t i = a; i < b; ++i) out << (residues[i].Code == 'C' ? ' ' : residues[i].Code);
        out << "\n";
    }
    out << "\n";
    out << "----------- Detailed Secondary structure summary -----------\n";
    out << "\n|--- Residue ---| |---- Structure ----|\n";
    for (const auto& [a, b] : chains) {
        for (std::size_t i = a; i < b; ++i) {
            const SsResidue& r = residues[i];
            out << "     " << r.ChainName << " " << r.Name << " " << r.NumberText << "\t      " << r.Code << " "
                << StructureCodeName(r.Code) << "\n";
        }
        out << "\n";
    }
}

} // namespace vek
