#include "core/anneal/AnnealModel.h"

#include "core/anneal/AnnealRestraints.h"
#include "core/anneal/AntiBump.h"
#include "core/anneal/OccupancyCorrection.h"

#include "core/crystal/SymmetryData.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/SymmetryImages.h"
#include "core/reflections/CellContent.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

constexpr double kTwoPi = 6.283185307179586;

Vec3f Centroid(const std::vector<AnnealAtom>& atoms, const std::vector<int32_t>& list) {
    Vec3f c(0, 0, 0);
    int32_t n = 0;
    for (int32_t i : list)
        if (i >= 1 && U(i) <= atoms.size()) c = c + atoms[U(i - 1)].Position, ++n;
    return n > 0 ? c * (1.0f / static_cast<float>(n)) : c;
}

// The scattering factor of an element at s^2 (four Gaussians and c).
float ElementScattering(int32_t z, float s2) {
    static const char* const symbols[] = {"",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne",
                                          "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca"};
    const FormFactorRecord* e = z >= 1 && z <= 20 ? FindElement(symbols[z]) : nullptr;
    if (e == nullptr) return static_cast<float>(z);
    float f = e->c;
    for (int k = 0; k < 4; ++k) f += e->a[k] * std::exp(-e->b[k] * s2);
    return f;
}

std::string Cut20(const std::string& s) { return s.substr(0, std::min<std::size_t>(s.size(), 20)); }

} // namespace

void TurnAboutBond(AnnealProblem& problem, const BondRotation& r, float angle) {
    auto& atoms = problem.Atoms;
    const int32_t b = r.Axis[0], c = r.Axis[1];
    if (b < 1 || c < 1 || U(b) > atoms.size() || U(c) > atoms.size()) return;
    const Vec3f p = problem.Orth * atoms[U(b - 1)].Position;
    Vec3f u = problem.Orth * atoms[U(c - 1)].Position - p;
    const float l = std::sqrt(u(1) * u(1) + u(2) * u(2) + u(3) * u(3));
    if (!(l > 0)) return;
    u = u * (1.0f / l);
    const Mat3f q = AxisAngleRotation(u, angle);
    for (int32_t i : r.Moving)
        if (i >= 1 && U(i) <= atoms.size()) {
            auto& x = atoms[U(i - 1)].Position;
            x = problem.Frac * (q * (problem.Orth * x - p) + p);
        }
}

void AnnealOperatorsFromSymmetry(AnnealProblem& problem) {
    const auto& S = SymmetryData;
    problem.Operators.clear();
    problem.PrimitiveOperators = std::max(S.opCount, 1) * (S.centro == 1 ? 2 : 1);
    const int32_t lattice = std::max(S.latticePointCount, 1);
    for (int32_t c = 1; c <= std::min(lattice, 4); ++c)
        for (int32_t inv = 0; inv <= (S.centro == 1 ? 1 : 0); ++inv)
            for (int32_t j = 1; j <= std::max(S.opCount, 1); ++j) {
                AnnealOperator op;
                if (S.opCount >= 1) {
                    const Mat3i& r = S.rot(j);
                    for (int a = 1; a <= 3; ++a)
                        for (int b = 1; b <= 3; ++b) op.R(a, b) = static_cast<float>(r(a, b));
                    op.T = S.trans(j);
                }
                if (inv == 1) op.R = Mat3f::FromRows(-1, 0, 0, 0, -1, 0, 0, 0, -1) * op.R, op.T = op.T * -1.0f;
                op.T = op.T + S.centringVectors(c);
                problem.Operators.push_back(op);
            }
    problem.Orth = ModelCellMatrices.Orth;
    problem.Frac = ModelCellMatrices.Frac;
}

void PrepareAnnealParameters(AnnealProblem& problem, std::vector<SaParameter>& parameters) {
    parameters.clear();
    auto& atoms = problem.StartingAtoms;
    auto text = [&](std::size_t i) { return std::to_string(i + 1) + " (" + atoms[i].Label + ")"; };
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i].RefineB <= 0) continue;
        SaParameter p;
        p.Label = Cut20("B   " + text(i));
        p.Value = atoms[i].Biso;
        p.Lower = std::max(atoms[i].Biso - 10.0f, 0.0f);
        p.Upper = atoms[i].Biso + 10.0f;
        p.Kind = 1;
        p.Atoms = {static_cast<int32_t>(i + 1)};
        parameters.push_back(p);
        atoms[i].RefineB = static_cast<int32_t>(parameters.size());
    }
    static const char* const axes[3] = {"x", "y", "z"};
    static const char* const turns[3] = {"theta", "phi", "z"};
    for (auto& g : problem.Groups) {
        const Vec3f c = Centroid(atoms, g.atomIndex);
        for (int k = 0; k < 3; ++k) {
            if (g.translationCode[U(k)] <= 0) continue;
            SaParameter p;
            p.Label = axes[k];
            const bool restricted = std::fabs(g.upperLimit(k + 1) - g.lowerLimit(k + 1) - 1.0f) > 0.01f;
            if (restricted) p.Lower = g.lowerLimit(k + 1) - c(k + 1), p.Upper = g.upperLimit(k + 1) - c(k + 1);
            else p.Lower = -c(k + 1), p.Upper = 1.0f - c(k + 1), p.Periodic = true;
            p.Value = std::clamp(0.0f, p.Lower, p.Upper);
            p.Kind = 4;
            p.Atoms = g.atomIndex;
            parameters.push_back(p);
            g.translationCode[U(k)] = static_cast<int32_t>(parameters.size());
        }
        const float w = g.rotationHigh - g.rotationLow;
        const bool restricted = std::fabs(w - 1.0f) > 0.01f;
        static constexpr float start[3] = {0.5f, 0.5f, 0.0f};
        for (int k = 0; k < 3; ++k) {
            if (g.rotationCode[U(k)] <= 0) continue;
            SaParameter p;
            p.Label = turns[k];
            p.Value = start[k];
            if (restricted) p.Lower = std::max(0.0f, start[k] - w / 2), p.Upper = std::min(1.0f, start[k] + w / 2);
            else p.Lower = 0.0f, p.Upper = 1.0f, p.Periodic = true;
            p.Kind = 4;
            p.Atoms = g.atomIndex;
            parameters.push_back(p);
            g.rotationCode[U(k)] = static_cast<int32_t>(parameters.size());
        }
    }
    for (std::size_t k = 0; k < problem.Rotations.size(); ++k) {
        auto& r = problem.Rotations[k];
        if (r.Refined <= 0) continue;
        SaParameter p;
        p.Label = Cut20("DOF(int) n." + std::to_string(k + 1));
        p.Value = 0;
        if (std::fabs(r.HighAngle - r.LowAngle - 360.0f) <= 0.1f) {
            p.Lower = -0.5f, p.Upper = 0.5f, p.Periodic = true;
        } else {
            p.Lower = -(r.Angle - r.LowAngle) / 360.0f, p.Upper = (r.HighAngle - r.Angle) / 360.0f;
        }
        p.Kind = 5;
        p.Atoms = r.Moving;
        parameters.push_back(p);
        r.Refined = static_cast<int32_t>(parameters.size());
    }
    for (std::size_t i = 0; i < atoms.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            if (atoms[i].ShiftFlags[U(k)] <= 0) continue;
            SaParameter p;
            p.Label = Cut20(std::string(axes[k]) + "   " + text(i));
            p.Value = 0;
            p.Lower = 0;
            p.Upper = problem.MaxAtomShift;
            // A shift either way: the range is centred on the atom.
            p.Lower = -problem.MaxAtomShift;
            p.Kind = 5;
            p.Atoms = {static_cast<int32_t>(i + 1)};
            parameters.push_back(p);
            atoms[i].ShiftFlags[U(k)] = static_cast<int32_t>(parameters.size());
        }
    for (auto& p : parameters) p.Step = std::min(1.0f, p.Upper - p.Lower);
    problem.Atoms = atoms;
}

void BuildModelFromParameters(AnnealProblem& problem, const std::vector<float>& values) {
    auto& atoms = problem.Atoms;
    atoms = problem.StartingAtoms;
    auto value = [&](int32_t code) { return code >= 1 && U(code) <= values.size() ? values[U(code - 1)] : 0.0f; };
    for (auto& a : atoms)
        if (a.RefineB > 0) a.Biso = value(a.RefineB);
    for (const auto& g : problem.Groups) {
        int32_t nt = 0, nr = 0;
        for (int k = 0; k < 3; ++k) nt += g.translationCode[U(k)] > 0, nr += g.rotationCode[U(k)] > 0;
        if (nt + nr == 0) continue;
        if (nr > 0) {
            const float u3 = std::clamp(value(g.rotationCode[2]), 0.0f, 1.0f);
            const Mat3f q = RotationFromUniform(g.rotationCode[0] > 0 ? value(g.rotationCode[0]) : 0.5f,
                                                g.rotationCode[1] > 0 ? value(g.rotationCode[1]) : 0.5f,
                                                g.rotationCode[2] > 0 ? u3 : 0.0f);
            const Vec3f c = problem.Orth * Centroid(atoms, g.atomIndex);
            for (int32_t i : g.atomIndex) {
                if (i < 1 || U(i) > atoms.size()) continue;
                auto& p = atoms[U(i - 1)].Position;
                p = problem.Frac * (q * (problem.Orth * p - c) + c);
            }
        }
        if (nt > 0) {
            const Vec3f shift(value(g.translationCode[0]), value(g.translationCode[1]), value(g.translationCode[2]));
            for (int32_t i : g.atomIndex)
                if (i >= 1 && U(i) <= atoms.size()) atoms[U(i - 1)].Position = atoms[U(i - 1)].Position + shift;
        }
    }
    for (const auto& r : problem.Rotations)
        if (r.Refined > 0) TurnAboutBond(problem, r, 6.283185307179586f * value(r.Refined));
    for (auto& a : atoms) {
        if (a.ShiftFlags[0] <= 0 && a.ShiftFlags[1] <= 0 && a.ShiftFlags[2] <= 0) continue;
        const Vec3f shift(value(a.ShiftFlags[0]), value(a.ShiftFlags[1]), value(a.ShiftFlags[2]));
        a.Position = problem.Frac * (problem.Orth * a.Position + shift);
    }
}

void RenewAtomTerms(AnnealProblem& problem, const std::vector<int32_t>& list) {
    const std::size_t nr = problem.Reflections.size();
    const std::size_t na = problem.Atoms.size();
    if (problem.TermA.size() != nr * na) problem.TermA.assign(nr * na, 0.0f), problem.TermB.assign(nr * na, 0.0f);
    // The scattering factors of each element over the reflections, once.
    auto& table = problem.ScatteringTable;
    auto key = [](const AnnealAtom& a) { return a.Species > 0 ? 1000 + a.Species : a.AtomicNumber; };
    for (const AnnealAtom& a : problem.Atoms) {
        auto& f = table[key(a)];
        if (f.size() == nr) continue;
        f.resize(nr);
        for (std::size_t r = 0; r < nr; ++r)
            f[r] = a.Species > 0 ? SpeciesScatteringFactor(a.Species, problem.Reflections[r].S2)
                                 : ElementScattering(a.AtomicNumber, problem.Reflections[r].S2);
    }
    auto one = [&](std::size_t j) {
        const AnnealAtom& a = problem.Atoms[j];
        const auto& element = table[key(a)];
        for (std::size_t r = 0; r < nr; ++r) {
            const auto& h = problem.Reflections[r];
            const double f = element[r] * a.Occupancy * a.SiteFactor * std::exp(-a.Biso * h.S2);
            double sa = 0, sb = 0;
            for (const auto& op : problem.Operators) {
                const Vec3f x = op.R * a.Position + op.T;
                const double arg = kTwoPi * (h.Hkl[0] * x(1) + h.Hkl[1] * x(2) + h.Hkl[2] * x(3));
                sa += std::cos(arg), sb += std::sin(arg);
            }
            problem.TermA[j * nr + r] = static_cast<float>(f * sa);
            problem.TermB[j * nr + r] = static_cast<float>(f * sb);
        }
    };
    if (list.empty()) {
        for (std::size_t j = 0; j < na; ++j) one(j);
    } else {
        for (int32_t i : list)
            if (i >= 1 && U(i) <= na) one(U(i - 1));
    }
}

namespace {

// The calculated amplitudes (or intensities) of the current terms.
std::vector<double> Calculated(const AnnealProblem& problem, bool intensity) {
    const std::size_t nr = problem.Reflections.size(), na = problem.Atoms.size();
    std::vector<double> a(nr, 0.0), b(nr, 0.0), out(nr);
    for (std::size_t j = 0; j < na; ++j)
        for (std::size_t r = 0; r < nr; ++r) a[r] += problem.TermA[j * nr + r], b[r] += problem.TermB[j * nr + r];
    for (std::size_t r = 0; r < nr; ++r) {
        const double i = a[r] * a[r] + b[r] * b[r];
        out[r] = intensity ? i : std::sqrt(i);
    }
    return out;
}

} // namespace

float AgreementTerm(const AnnealProblem& problem) {
    const auto& refl = problem.Reflections;
    if (refl.empty()) return 0.0f;
    const bool intensity = problem.CostFunction == 2 || problem.CostFunction == 4;
    if (problem.CostFunction != 1 && !intensity) return 0.0f;
    const std::vector<double> calc = Calculated(problem, intensity);
    double so = 0, sc = 0;
    for (std::size_t r = 0; r < refl.size(); ++r) {
        const double o = intensity ? static_cast<double>(refl[r].Fobs) * refl[r].Fobs : refl[r].Fobs;
        so += o, sc += calc[r];
    }
    const double k = sc > 0 ? so / sc : 0.0;
    double sum = 0;
    for (std::size_t r = 0; r < refl.size(); ++r) {
        const double o = intensity ? static_cast<double>(refl[r].Fobs) * refl[r].Fobs : refl[r].Fobs;
        const double d = o - k * calc[r];
        sum += intensity ? std::fabs(d) : d * d;
    }
    return static_cast<float>(std::sqrt(sum) / std::max(problem.CostNormaliser, 1e-20f));
}

float AmplitudeR(const AnnealProblem& problem) {
    const auto& refl = problem.Reflections;
    if (refl.empty()) return 0.0f;
    const std::vector<double> calc = Calculated(problem, false);
    double so = 0, sc = 0;
    for (std::size_t r = 0; r < refl.size(); ++r) so += refl[r].Fobs, sc += calc[r];
    const double k = sc > 0 ? so / sc : 0.0;
    double d = 0;
    for (std::size_t r = 0; r < refl.size(); ++r) d += std::fabs(refl[r].Fobs - k * calc[r]);
    return so > 0 ? static_cast<float>(d / so) : 0.0f;
}

void SetCostNormaliser(AnnealProblem& problem) {
    double s = 0;
    for (const auto& r : problem.Reflections) s += static_cast<double>(r.Fobs) * r.Fobs;
    if (problem.CostFunction == 1) problem.CostNormaliser = static_cast<float>(std::sqrt(s) / 100.0);
    else if (problem.CostFunction == 2 || problem.CostFunction == 4) problem.CostNormaliser = static_cast<float>(s / 100.0);
    if (!(problem.CostNormaliser > 0)) problem.CostNormaliser = 1.0f;
}

SaCallbacks AnnealCallbacks(AnnealProblem& problem, const std::vector<SaParameter>& parameters) {
    SaCallbacks calls;
    AnnealProblem* pr = &problem;
    const std::vector<SaParameter>* ps = &parameters;
    calls.Cost = [pr, ps](const std::vector<float>& values, int32_t changed) {
        BuildModelFromParameters(*pr, values);
        const std::size_t nr = pr->Reflections.size();
        if (changed >= 1 && U(changed) <= ps->size()) {
            // With the occupancy correction the factors of its atoms may
            // change with any move: their terms are renewed (and kept for a
            // rejection) with the moved atoms'.
            std::vector<int32_t> atoms = (*ps)[U(changed - 1)].Atoms;
            if (pr->DocMode > 0) {
                OccupancyCorrection(*pr, 1.0f, pr->DocAtoms);
                for (int32_t i : pr->DocAtoms)
                    if (std::find(atoms.begin(), atoms.end(), i) == atoms.end()) atoms.push_back(i);
            }
            pr->SavedAtoms = atoms;
            pr->SavedA.resize(atoms.size() * nr), pr->SavedB.resize(atoms.size() * nr);
            for (std::size_t m = 0; m < atoms.size(); ++m) {
                const int32_t i = atoms[m];
                if (i < 1 || U(i) > pr->Atoms.size()) continue;
                std::copy_n(pr->TermA.begin() + static_cast<std::ptrdiff_t>(U(i - 1) * nr), nr,
                            pr->SavedA.begin() + static_cast<std::ptrdiff_t>(m * nr));
                std::copy_n(pr->TermB.begin() + static_cast<std::ptrdiff_t>(U(i - 1) * nr), nr,
                            pr->SavedB.begin() + static_cast<std::ptrdiff_t>(m * nr));
            }
            RenewAtomTerms(*pr, atoms);
        } else {
            pr->SavedAtoms.clear();
            if (pr->DocMode > 0) OccupancyCorrection(*pr, 1.0f, pr->DocAtoms);
            RenewAtomTerms(*pr, {});
        }
        float cost = AgreementTerm(*pr);
        if (!pr->Restraints.empty()) cost += RestraintChiSquare(*pr);
        if (!pr->Bumps.empty()) cost += pr->BumpWeight * AntiBumpCost(*pr);
        return cost;
    };
    calls.Accept = [pr](int32_t) { pr->SavedAtoms.clear(); };
    calls.Reject = [pr](int32_t) {
        const std::size_t nr = pr->Reflections.size();
        for (std::size_t m = 0; m < pr->SavedAtoms.size(); ++m) {
            const int32_t i = pr->SavedAtoms[m];
            if (i < 1 || U(i) > pr->Atoms.size()) continue;
            std::copy_n(pr->SavedA.begin() + static_cast<std::ptrdiff_t>(m * nr), nr,
                        pr->TermA.begin() + static_cast<std::ptrdiff_t>(U(i - 1) * nr));
            std::copy_n(pr->SavedB.begin() + static_cast<std::ptrdiff_t>(m * nr), nr,
                        pr->TermB.begin() + static_cast<std::ptrdiff_t>(U(i - 1) * nr));
        }
        pr->SavedAtoms.clear();
    };
    return calls;
}

float RmsDeviation(const AnnealProblem& problem, const std::vector<Vec3f>& reference) {
    const std::size_t n = std::min(reference.size(), problem.Atoms.size());
    if (n == 0) return 0.0f;
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3f d = problem.Orth * (problem.Atoms[i].Position - reference[i]);
        s += d(1) * d(1) + d(2) * d(2) + d(3) * d(3);
    }
    return static_cast<float>(std::sqrt(s / static_cast<double>(n)));
}

} // namespace vek

namespace vek {

void PlaceFragmentsRandomly(AnnealProblem& problem, SaRandom& random) {
    auto& atoms = problem.StartingAtoms;
    for (const auto& g : problem.Groups) {
        const int32_t t = g.translationCode[0] + g.translationCode[1] + g.translationCode[2];
        const int32_t o = g.rotationCode[0] + g.rotationCode[1] + g.rotationCode[2];
        Vec3f target(0, 0, 0);
        if (t > 0)
            for (int k = 0; k < 3; ++k)
                target(k + 1) = g.lowerLimit(k + 1) + random.Uniform() * (g.upperLimit(k + 1) - g.lowerLimit(k + 1));
        float u[3] = {0.5f, 0.5f, 0.0f};
        if (o > 0)
            for (float& v : u) v = random.Uniform();
        const Vec3f centre = Centroid(atoms, g.atomIndex);
        if (o > 0) {
            const Mat3f q = RotationFromUniform(u[0], u[1], std::clamp(u[2], 0.0f, 1.0f));
            const Vec3f c = problem.Orth * centre;
            for (int32_t i : g.atomIndex)
                if (i >= 1 && U(i) <= atoms.size()) {
                    auto& p = atoms[U(i - 1)].Position;
                    p = problem.Frac * (q * (problem.Orth * p - c) + c);
                }
        }
        if (t > 0) {
            const Vec3f shift = target - centre;
            for (int32_t i : g.atomIndex)
                if (i >= 1 && U(i) <= atoms.size()) atoms[U(i - 1)].Position = atoms[U(i - 1)].Position + shift;
        }
    }
    problem.Atoms = atoms;
    for (const auto& r : problem.Rotations)
        if (r.Refined > 0) TurnAboutBond(problem, r, (random.Uniform() - 0.5f) * 6.283185307179586f);
    atoms = problem.Atoms;
}

} // namespace vek

namespace vek {

DofGroup FreeGroup(const std::vector<int32_t>& atoms) {
    DofGroup g;
    g.atomIndex = atoms;
    g.atomCount = static_cast<int32_t>(atoms.size());
    g.translationCode = {1, 1, 1};
    const int32_t r = atoms.size() > 1 ? 1 : 0;
    g.rotationCode = {r, r, r};
    g.lowerLimit = Vec3f(0, 0, 0);
    g.upperLimit = Vec3f(1, 1, 1);
    g.rotationLow = 0.0f;
    g.rotationHigh = 1.0f;
    return g;
}

void ListGroupDofs(const DofGroupList& groups, const std::vector<std::string>& labels) {
    if (groups.empty()) return;
    WriteListing("");
    WriteListing("  " + std::string(80, '-'));
    WriteListing(std::string(15, ' ') + "List of fragments");
    WriteListing("");
    WriteListing("     n.  Refined DOFs              atoms");
    WriteListing("  " + std::string(80, '-'));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& group = groups[g];
        const std::string text = AtomLabelListText(labels, group.atomIndex);
        int32_t dofs = 0;
        for (std::size_t k = 0; k < 3; ++k) dofs += group.translationCode[k] + group.rotationCode[k];
        std::string line = " " + FormatI(static_cast<int32_t>(g + 1), 5) + std::string(5, ' ') + FormatI(dofs, 3);
        line.resize(29, ' ');
        WriteListing(line + text);
    }
}

} // namespace vek
