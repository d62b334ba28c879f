// Diagonal least-squares cycles on structure factors (isotropic atoms).
#include "core/refine/DiagonalLsq.h"

#include "core/refine/AtomKinds.h"

#include "core/refine/CloseAtoms.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/AtomContribution.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Plotting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace vek {

namespace {

int gThreads = 0;
constexpr double kTwoPi = 6.283185307179586;

using Z = std::size_t;

// Sums of one chunk of the reflection pass, in double precision.
struct PassSums {
    double sumFo = 0, sumKFo = 0, sumFc = 0, sumAbsD = 0;
    double suu = 0, svv = 0, suv = 0, suD = 0, svD = 0;
    std::array<double, 5> subFo{}, subFc{}, subAbsD{}, subKFo{};
    std::vector<double> diag, rhs; // 4 per atom: x, y, z, B
};

struct PassInput {
    int n = 0;              // atoms
    int mode = 0;           // current mode (0 in the last cycle)
    bool equalAtom = false; // mode was 0 or below on entry
    bool lastCycle = false;
    float c = 1;                            // overall scale: Fo is put on the Fc scale as Fo / c
    float m = 1;                            // centring multiplicity
    int species = 0;                        // S
    const std::vector<int>* code = nullptr; // 4 per atom
    std::vector<int> list; // reflection numbers of the listed positions (zeros dropped)
    const std::array<int, 5>* subsetLimit = nullptr;
    bool subsets = false;
};

void ReflectionPass(const PassInput& in, std::size_t first, std::size_t last, PassSums& s) {
    auto& R = Riflessi;
    auto& A = Atomi;
    const int n = in.n;
    const bool params = in.mode > 0;
    s.diag.assign(static_cast<std::size_t>(4 * n), 0.0);
    s.rhs.assign(static_cast<std::size_t>(4 * n), 0.0);
    std::vector<float> dA(static_cast<std::size_t>(4 * n)), dB(static_cast<std::size_t>(4 * n));
    std::vector<float> f(static_cast<std::size_t>(std::max(in.species, 1)) + 1);
    ReflectionSymmetryTable table;
    const float twoPiCentro = static_cast<float>(kTwoPi) * (SymmetryData.centro != 0 ? 2.0f : 1.0f);
    const std::vector<int>& code = *in.code;
    for (std::size_t j = first; j < last; ++j) {
        const int r = in.list[j];
        const Z rz = static_cast<Z>(r);
        FillReflectionSymmetryTable(R.hkl(1, rz), R.hkl(2, rz), R.hkl(3, rz), table);
        const float s2 = R.sinTheta2(rz);
        if (params) {
            std::fill(dA.begin(), dA.end(), 0.0f);
            std::fill(dB.begin(), dB.end(), 0.0f);
        }
        double sumA = 0, sumB = 0;
        if (in.equalAtom) {
            const float fs =
                in.species >= 1 ? ScatteringTable.Table(static_cast<Z>(in.species), rz) : 0.0f;
            const float t = std::exp(-A.AtBiso(1) * s2);
            for (int i = 1; i <= n; ++i) {
                const Z iz = static_cast<Z>(i);
                if (A.AtCode(iz) == 0)
                    continue;
                const float x[3] = {A.AtPosition(1, iz), A.AtPosition(2, iz), A.AtPosition(3, iz)};
                float a = 0, b = 0;
                AtomContributionAB(table, x, a, b, 0.0f, 0, nullptr, nullptr);
                const float w = in.m * fs * t * A.AtPosition(5, iz);
                sumA += w * a;
                sumB += w * b;
            }
        } else {
            for (int sp = 1; sp <= in.species; ++sp)
                f[static_cast<Z>(sp)] = ScatteringTable.Table(static_cast<Z>(sp), rz);
            for (int i = 1; i <= n; ++i) {
                const Z iz = static_cast<Z>(i);
                const int sp = A.AtCode(iz);
                if (sp == 0)
                    continue;
                const int sa = std::abs(sp);
                const float fs = sa <= in.species ? f[static_cast<Z>(sa)] : 0.0f;
                const float w = in.m * fs * std::exp(-A.AtBiso(iz) * s2) * A.AtPosition(5, iz);
                const float x[3] = {A.AtPosition(1, iz), A.AtPosition(2, iz), A.AtPosition(3, iz)};
                float a = 0, b = 0;
                const auto o = static_cast<std::size_t>(4 * (i - 1));
                AtomContributionAB(table, x, a, b, twoPiCentro * w, in.mode, &dA[o], &dB[o]);
                a *= w;
                b *= w;
                sumA += a;
                sumB += b;
                if (params && code[o + 3] == 1) {
                    dA[o + 3] = -a * s2;
                    dB[o + 3] = -b * s2;
                }
            }
        }
        const double f2 = sumA * sumA + sumB * sumB;
        double fc = 0, cp = 0, sp = 0;
        if (f2 > 1e-6) {
            fc = std::sqrt(f2);
            cp = sumA / fc;
            sp = sumB / fc;
        }
        R.fCalc(rz) = static_cast<float>(fc);
        R.fCalcWork(rz) = static_cast<float>(fc);
        const double fo = R.fObs(rz);
        const double kfo = fo / in.c;
        const double d = kfo - fc;
        s.sumFo += fo;
        s.sumKFo += kfo;
        s.sumFc += fc;
        s.sumAbsD += std::abs(d);
        if (in.subsets) {
            for (int k = 0; k < 5; ++k) {
                if (r > (*in.subsetLimit)[static_cast<std::size_t>(k)])
                    continue;
                s.subFo[static_cast<std::size_t>(k)] += fo;
                s.subFc[static_cast<std::size_t>(k)] += fc;
                s.subAbsD[static_cast<std::size_t>(k)] += std::abs(d);
                s.subKFo[static_cast<std::size_t>(k)] += kfo;
            }
        }
        if (in.mode < 1) {
            // The phase is computed in the last cycle only.
            R.phaseCurrent(rz) = in.lastCycle ? StoredPhase(sumA, sumB) : 360;
            continue;
        }
        const double u = fc / in.c, v = -fc * s2;
        s.suu += u * u;
        s.svv += v * v;
        s.suv += u * v;
        s.suD += u * d;
        s.svD += v * d;
        for (int i = 1; i <= n; ++i) {
            if (A.AtCode(static_cast<Z>(i)) == 0)
                continue;
            const auto o = static_cast<std::size_t>(4 * (i - 1));
            for (std::size_t p = 0; p < 4; ++p) {
                if (code[o + p] == 0)
                    continue;
                const double g = cp * dA[o + p] + sp * dB[o + p];
                s.diag[o + p] += g * g;
                s.rhs[o + p] += g * d;
            }
        }
    }
}

// Runs the pass over fixed chunks of the list and joins them in order.
PassSums RunPass(const PassInput& in) {
    std::vector<PassSums> part(ReflectionChunkCount(in.list.size()));
    ForReflectionChunks(in.list.size(), gThreads,
                        [&](std::size_t c, std::size_t first, std::size_t last) {
                            ReflectionPass(in, first, last, part[c]);
                        });
    const std::size_t chunks = part.size();
    PassSums s = std::move(part[0]);
    for (std::size_t c = 1; c < chunks; ++c) {
        const PassSums& p = part[c];
        s.sumFo += p.sumFo, s.sumKFo += p.sumKFo, s.sumFc += p.sumFc, s.sumAbsD += p.sumAbsD;
        s.suu += p.suu, s.svv += p.svv, s.suv += p.suv, s.suD += p.suD, s.svD += p.svD;
        for (std::size_t k = 0; k < 5; ++k) {
            s.subFo[k] += p.subFo[k], s.subFc[k] += p.subFc[k];
            s.subAbsD[k] += p.subAbsD[k], s.subKFo[k] += p.subKFo[k];
        }
        for (std::size_t q = 0; q < s.diag.size(); ++q) {
            s.diag[q] += p.diag[q];
            s.rhs[q] += p.rhs[q];
        }
    }
    return s;
}

// Polls the run toolbar while stopCode is 0; true when the routine must
// return (code 1).
bool PollStop(int32_t pollSwitch, int32_t& stopCode) {
    if (pollSwitch > 1 && stopCode == 0)
        stopCode = GetUserStopCode();
    return stopCode == 1;
}

std::string Symbol(int s) {
    if (s < 1 || s > CrystalData.nSpecies)
        return "  ";
    std::string t = CrystalData.speciesSymbol(s);
    t.resize(2, ' ');
    return t;
}

} // namespace

void SetDiagonalLsqThreads(int threads) {
    gThreads = std::max(0, threads);
}

namespace {

enum class DiagonalMember { Isotropic, Electron, Ligand };

// The cycles of the three members: the electron-data member and the
// ligand member (every reflection 1..n, atoms of negative peak height held,
// nothing cleared at entry, no R-ratio test) differ in the rules below.
void DiagonalCycles(DiagonalMember member, int32_t& mode, int32_t pollSwitch, int32_t cycles,
                    int32_t reflectionCount, float& scale, int32_t& stopCode) {
    const bool electronVariant = member == DiagonalMember::Electron;
    const bool ligand = member == DiagonalMember::Ligand;
    auto& L = LsqCycleState;
    auto& R = Riflessi;
    auto& A = Atomi;
    const CrystalDataBlock& cd = CrystalData;
    const int n = std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    const int nlist = std::max(
        0, std::min<int>(reflectionCount, static_cast<int>(ligand ? R.fObs.size() : R.reflList.size())));
    const int species = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    const int radiation = ReflectionCounts.RadiationKind;
    const bool electron = radiation == 2;
    const float overallB = ReflectionCounts.WilsonB;
    const bool entryEqualAtom = mode <= 0;
    const int32_t entryMode = mode;
    FillScatteringTable();

    // Set-up.
    const int64_t columnLength = std::min<int64_t>(nlist, static_cast<int64_t>(R.fCalc.size()));
    if (member == DiagonalMember::Isotropic)
        for (int64_t j = 1; j <= columnLength; ++j) {
            R.fCalc(static_cast<Z>(j)) = 0;
            R.aux24(static_cast<Z>(j)) = 0;
        }
    std::vector<int> code(static_cast<std::size_t>(4 * n), 0);
    std::array<int, 5> subsetLimit{};
    const bool subsets = L.SubstructurePhasing != 0 && !ligand;
    if (subsets) {
        subsetLimit = {nlist, static_cast<int>(0.75 * nlist), static_cast<int>(0.5 * nlist),
                       static_cast<int>(0.3 * nlist), static_cast<int>(0.2 * nlist)};
        L.SubsetCount = 5;
        L.SubsetLimit = subsetLimit;
    }
    if (mode > 1) {
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            std::array<float, 11> in{}, out{};
            in[0] = A.AtPosition(1, iz), in[1] = A.AtPosition(2, iz), in[2] = A.AtPosition(3, iz);
            in[10] = 1.0f;
            std::array<int, 10> c{};
            SiteSymmetryList site;
            SpecialPositionConstraints(site, in, out, c, std::string(4, ' '), i, 0, 2);
            int* k = &code[static_cast<std::size_t>(4 * (i - 1))];
            k[0] = c[0], k[1] = c[1], k[2] = c[2];
            // A site that couples one coordinate to another keeps all three.
            if ((c[0] != 0 && c[0] != 1) || (c[1] != 0 && c[1] != 2) || (c[2] != 0 && c[2] != 3))
                k[0] = k[1] = k[2] = 0;
            for (int q = 0; q < 3; ++q)
                k[q] = k[q] != 0 ? 1 : 0;
        }
        const int polar = SymmetryData.polarCode;
        if (polar != 0 && n >= 1) {
            if ((polar / 100) % 10 != 0)
                code[0] = 0;
            if ((polar / 10) % 10 != 0)
                code[1] = 0;
            if (polar % 10 != 0)
                code[2] = 0;
        }
        if (L.ZoneAxis >= 1 && L.ZoneAxis <= 3)
            for (int i = 0; i < n; ++i)
                code[static_cast<std::size_t>(4 * i + L.ZoneAxis - 1)] = 0;
    }
    float c = L.OverallScale;
    if ((pollSwitch == 1 || L.StepCount == 1) &&
        (member == DiagonalMember::Isotropic || L.FixedScaleSwitch == 0))
        c = 1.0f;
    float bMax = 3.0f * L.ModelMeanB;
    if (electron)
        bMax = std::max(member != DiagonalMember::Isotropic ? 3.0f : 3.0f * overallB, 3.0f * L.ModelMeanB);
    // The content keeps its written order: the lightest species (hydrogen
    // passed over for X-rays) and the next heavier one come from the
    // atomic numbers.
    int lightest = LightestCountedSpecies(radiation == 0 ? 0 : 2);
    if (lightest == 0)
        lightest = 1;
    const std::vector<int> heaviestFirst = SpeciesHeaviestFirst();
    auto nextHeavier = [&](int s) {
        for (std::size_t k = 2; k < heaviestFirst.size(); ++k)
            if (heaviestFirst[k] == s)
                return heaviestFirst[k - 1];
        return s;
    };
    const bool refineB = mode == 1 || mode == 3;
    if (refineB)
        for (int i = 1; i <= n; ++i) {
            const int s = std::abs(A.AtCode(static_cast<Z>(i)));
            const bool hydrogenOfElectronData =
                electron && s >= 1 && s <= species && cd.speciesZ(s) == 1;
            if (!hydrogenOfElectronData)
                code[static_cast<std::size_t>(4 * (i - 1) + 3)] = 1;
        }
    if (mode != 2 && mode != 3)
        for (int i = 0; i < n; ++i)
            code[static_cast<std::size_t>(4 * i)] = code[static_cast<std::size_t>(4 * i + 1)] =
                code[static_cast<std::size_t>(4 * i + 2)] = 0;
    if (mode != 1 && mode != 3)
        for (int i = 0; i < n; ++i)
            code[static_cast<std::size_t>(4 * i + 3)] = 0;
    // The ligand member holds every atom of negative peak height.
    if (ligand && refineB)
        for (int i = 1; i <= n; ++i)
            if (A.AtPosition(4, static_cast<Z>(i)) < 0)
                std::fill_n(code.begin() + 4 * (i - 1), 4, 0);

    PassInput in;
    in.n = n;
    in.equalAtom = entryEqualAtom;
    in.m = SymmetryData.latticeMultiplicity > 0 ? SymmetryData.latticeMultiplicity : 1.0f;
    in.species = species;
    in.code = &code;
    in.subsetLimit = &subsetLimit;
    in.subsets = subsets;
    in.list = ListedReflections(nlist, ligand);

    double meanShift = 100.0, previousShift = 100.0, r0 = 0;
    bool converged = false, r0Set = false, alternativesReported = false;
    for (int t = 1; t <= cycles; ++t) {
        long speciesSum = 0;
        for (int i = 1; i <= n; ++i)
            speciesSum += std::abs(A.AtCode(static_cast<Z>(i)));
        if (n < 1 || speciesSum == 0)
            break;
        if (t == cycles)
            mode = 0;
        if (meanShift < 0.5)
            converged = true;
        if (converged && t != cycles) {
            PumpGuiEvents();
            continue;
        }
        float candidateMeanB = L.ModelMeanB;
        in.mode = mode;
        in.lastCycle = t == cycles;
        in.c = c;
        if (PollStop(pollSwitch, stopCode))
            return;
        PassSums s = RunPass(in);
        if (PollStop(pollSwitch, stopCode))
            return;

        // Scale and residual. Without a listed reflection (no Fo) the
        // previous scale and R stand.
        const bool anyReflection = s.sumFo > 0;
        if (anyReflection)
            scale = static_cast<float>(s.sumFc / s.sumFo);
        const bool rescale = (L.FixedScaleSwitch == 0 && L.StepCount <= 6) ||
                             (L.FixedScaleSwitch != 0 && L.StepCount == 1);
        if (anyReflection) {
            double rf = 0;
            std::array<double, 5> subR{};
            if (rescale && scale > 0) {
                c = 1.0f / scale;
                double num = 0, den = 0;
                std::array<double, 5> q{}, sn{}, sd{};
                for (std::size_t k = 0; k < 5; ++k)
                    q[k] = s.subFo[k] > 0 ? s.subFc[k] / s.subFo[k] : 0.0;
                for (int r : in.list) {
                    const double fo = R.fObs(static_cast<Z>(r)), fc = R.fCalc(static_cast<Z>(r));
                    num += std::abs(fc - scale * fo);
                    den += scale * fo;
                    if (in.subsets)
                        for (std::size_t k = 0; k < 5; ++k) {
                            if (r > subsetLimit[k])
                                continue;
                            sn[k] += std::abs(fc - q[k] * fo);
                            sd[k] += q[k] * fo;
                        }
                }
                rf = den > 0 ? num / den : 0.0;
                for (std::size_t k = 0; k < 5; ++k)
                    subR[k] = sd[k] > 0 ? 100.0 * sn[k] / sd[k] : 0.0;
            } else {
                rf = s.sumKFo > 0 ? s.sumAbsD / s.sumKFo : 0.0;
                for (std::size_t k = 0; k < 5; ++k)
                    subR[k] = s.subKFo[k] > 0 ? 100.0 * s.subAbsD[k] / s.subKFo[k] : 0.0;
            }
            L.RFactor = static_cast<float>(rf);
            if (in.subsets)
                for (std::size_t k = 0; k < 5; ++k)
                    L.SubsetR[k] = static_cast<float>(subR[k]);
        }
        if (!r0Set && !ligand) {
            r0 = 100.0 * L.RFactor;
            r0Set = true;
        }
        if (electronVariant) {
            if (L.AlternativeAmplitudes == 1 && !alternativesReported) {
                WriteListing(" Best alternative observed amplitudes: not available in this build; "
                             "the observed ones are used.");
                alternativesReported = true;
            }
            for (int r : in.list)
                R.aux21(static_cast<Z>(r)) = R.fObs(static_cast<Z>(r));
        }
        if (converged && member == DiagonalMember::Isotropic) {
            const double ratio = r0 > 0 ? 100.0 * L.RFactor / r0 : 1.0;
            if (L.TraceLevel == 1)
                WriteListing(ListWrite({"Erre", 100.0f * L.RFactor, static_cast<float>(r0),
                                        static_cast<float>(ratio)}));
            if (ratio > 1.0)
                L.RWorsened = 1;
        }
        if (mode == 0) {
            meanShift = 0;
            PumpGuiEvents();
            continue;
        }

        // Scale and overall temperature factor, then the atoms.
        const double det = s.suu * s.svv - s.suv * s.suv;
        double dB2 = 0, dc = 0;
        if (det != 0) {
            dB2 = (s.suu * s.svD - s.suv * s.suD) / det;
            dc = (s.svv * s.suD - s.suv * s.svD) / det;
        }
        c = static_cast<float>(c + dc);
        if (c < 0)
            c = 1.0f;
        const double dB1 = s.svv != 0 ? s.svD / s.svv : 0.0;
        const double K = dB2 - dB1;
        int allowance = n - L.MinimumAtomCount;
        bool hydrogenRefined = false;
        double sumAbsDB = 0, sumZB = 0, sumZ = 0;
        int count = 0;
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            const int sp = A.AtCode(iz);
            if (sp == 0)
                continue;
            if (PollStop(pollSwitch, stopCode))
                return;
            const int sa = std::abs(sp);
            const int zAtom = sa <= species ? cd.speciesZ(sa) : 0;
            if (zAtom == 1 && electron)
                hydrogenRefined = true;
            const auto o = static_cast<std::size_t>(4 * (i - 1));
            for (int p = 0; p < 4; ++p) {
                const auto op = o + static_cast<std::size_t>(p);
                if (code[op] == 0 || std::abs(s.diag[op]) < 0.001)
                    continue;
                const double shift = s.rhs[op] / s.diag[op];
                if (p < 3) {
                    const float old = A.AtPosition(static_cast<Z>(p + 1), iz);
                    const double applied = std::abs(shift) <= 0.3 ? shift : 0.0;
                    const float now = static_cast<float>(old + 0.5 * applied);
                    A.AtPosition(static_cast<Z>(p + 1), iz) = now;
                    if (L.PrintLevel > 2)
                        WriteListing(FortranWrite("(2X,A2,I3,4F8.5,4F10.1,F8.3)",
                                                  {Symbol(sa), i, old, static_cast<float>(shift),
                                                   static_cast<float>(applied), now,
                                                   static_cast<float>(s.rhs[op]),
                                                   static_cast<float>(s.diag[op])}));
                    continue;
                }
                const float b = A.AtBiso(iz);
                const double dB = 0.5 * (shift + K);
                float bNew = static_cast<float>(b + dB);
                if (L.PrintLevel > 2)
                    WriteListing(FortranWrite(
                        "(2X,A2,I3,7F10.5)",
                        {Symbol(sa), i, b, static_cast<float>(shift), static_cast<float>(dB), bNew,
                         static_cast<float>(dB2), static_cast<float>(dB1), static_cast<float>(K)}));
                if (electronVariant && electron) {
                    // Strongly negative B: the next heavier species.
                    if (bNew < -3.0f) {
                        if (const int up = nextHeavier(sa); up != sa)
                            A.AtCode(iz) = sp > 0 ? up : -up;
                        bNew = 0.1f;
                    }
                } else if (electron && !electronVariant) {
                    if (bNew < 0 && L.ModelMeanB > 0)
                        bNew = 0.1f;
                } else if (bNew < 0) {
                    bNew = 0.1f;
                }
                if (t >= 2 && bNew > bMax && sa == lightest && allowance >= 1) {
                    --allowance;
                    A.AtCode(iz) = 0;
                    A.AtBiso(iz) = bNew;
                } else {
                    A.AtBiso(iz) = bNew;
                    sumZB += zAtom * static_cast<double>(bNew);
                    sumZ += zAtom;
                    sumAbsDB += std::abs(dB);
                    ++count;
                }
            }
        }
        if (hydrogenRefined)
            HydrogenBFromNeighbours();
        if (mode == 2) {
            meanShift = 0;
        } else if (count == 0) {
            // No B was shifted: nothing left to refine, only the statistics
            // cycle runs.
            meanShift = 0;
        } else {
            const double sNew = sumAbsDB / count + (t == 1 ? 10.0 : 0.0);
            if (sumZ > 0)
                candidateMeanB = static_cast<float>(sumZB / sumZ);
            meanShift = sNew > previousShift ? 0.0 : sNew;
            L.ModelMeanB = candidateMeanB;
            previousShift = sNew;
        }
        PumpGuiEvents();
    }
    L.OverallScale = c;

    // Map coefficients and Sim weights.
    if (entryMode != 0)
        for (int r : in.list) {
            const Z rz = static_cast<Z>(r);
            R.aux24(rz) = 2.0f * scale * (electronVariant ? R.aux21(rz) : R.fObs(rz)) - R.fCalc(rz);
        }
    const int64_t weightLength =
        std::min<int64_t>(nlist, static_cast<int64_t>(R.phaseWeight.size()));
    for (int64_t j = 1; j <= weightLength; ++j)
        R.phaseWeight(static_cast<Z>(j)) = 0;
    for (int r : in.list) {
        const Z rz = static_cast<Z>(r);
        const double den = ExpectedAmplitude(r, overallB) * 0.33 * in.m;
        const float x = den > 0 ? static_cast<float>(R.eObs(rz) * 0.5 * R.fCalc(rz) / den) : 0.0f;
        R.aux26(rz) = x;
        R.phaseWeight(rz) = BesselRatio(x);
    }
}

} // namespace

void IsotropicLsqCycles(int32_t& mode, int32_t pollSwitch, int32_t cycles, int32_t reflectionCount,
                        float& scale, int32_t& stopCode) {
    DiagonalCycles(DiagonalMember::Isotropic, mode, pollSwitch, cycles, reflectionCount, scale, stopCode);
}

void LigandLsqCycles(int32_t& mode, int32_t pollSwitch, int32_t cycles, int32_t reflectionCount,
                     float& scale, int32_t& stopCode) {
    DiagonalCycles(DiagonalMember::Ligand, mode, pollSwitch, cycles, reflectionCount, scale, stopCode);
}

void ElectronLsqCycles(int32_t& mode, int32_t pollSwitch, int32_t cycles, int32_t reflectionCount,
                       float& scale, int32_t& stopCode) {
    DiagonalCycles(DiagonalMember::Electron, mode, pollSwitch, cycles, reflectionCount, scale, stopCode);
}

void HydrogenBFromNeighbours() {
    auto& A = Atomi;
    const CrystalDataBlock& cd = CrystalData;
    const int n = std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    const int species = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    double sumBZ = 0, sumZ = 0;
    for (int i = 1; i <= n; ++i) {
        const int s = std::abs(A.AtCode(static_cast<Z>(i)));
        if (s == 0 || s > species)
            continue;
        sumBZ += static_cast<double>(A.AtBiso(static_cast<Z>(i))) * cd.speciesZ(s);
        sumZ += cd.speciesZ(s);
    }
    // Without an atom of known species there is no mean B: the hydrogen
    // atoms without a bonded neighbour keep theirs.
    const bool haveMean = sumZ > 0;
    const float meanB = haveMean ? static_cast<float>(sumBZ / sumZ) : 0.0f;
    std::vector<float> newB(static_cast<Z>(n) + 1, 0.0f);
    std::vector<bool> found(static_cast<Z>(n) + 1, false);
    for (int i = 1; i <= n; ++i) {
        if (std::abs(A.AtCode(static_cast<Z>(i))) != 1)
            continue;
        const Vec3f p(A.AtPosition(1, static_cast<Z>(i)), A.AtPosition(2, static_cast<Z>(i)),
                      A.AtPosition(3, static_cast<Z>(i)));
        const std::vector<Vec3f> images = SymmetryImages(p);
        float best = 9999.0f;
        int partner = 0;
        for (int j = 1; j <= n; ++j) {
            if (j == i || std::abs(A.AtCode(static_cast<Z>(j))) <= 1)
                continue;
            const Vec3f q(A.AtPosition(1, static_cast<Z>(j)), A.AtPosition(2, static_cast<Z>(j)),
                          A.AtPosition(3, static_cast<Z>(j)));
            Vec3f diff;
            for (const Vec3f& im : images) {
                const float d = ShortestDistance(q, im, diff);
                if (d < 1.2f && d < best) {
                    best = d;
                    partner = j;
                }
            }
        }
        if (partner != 0) {
            newB[static_cast<Z>(i)] = A.AtBiso(static_cast<Z>(partner));
            found[static_cast<Z>(i)] = true;
        }
    }
    for (int i = 1; i <= n; ++i) {
        if (std::abs(A.AtCode(static_cast<Z>(i))) != 1)
            continue;
        if (found[static_cast<Z>(i)])
            A.AtBiso(static_cast<Z>(i)) = newB[static_cast<Z>(i)];
        else if (haveMean)
            A.AtBiso(static_cast<Z>(i)) = meanB;
    }
}

} // namespace vek

namespace vek {

void SubstructureBFactorCycles(int32_t& mode, int32_t pollSwitch, int32_t cycles,
                               int32_t reflectionCount, float& scale, int32_t& stopCode) {
    auto& L = LsqCycleState;
    auto& R = Riflessi;
    auto& A = Atomi;
    const CrystalDataBlock& cd = CrystalData;
    const int n = std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    const int nsub = std::clamp(L.SubstructureAtomCount, 0, n);
    const int species = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    const bool equalAtom = mode <= 0;
    const float m = SymmetryData.latticeMultiplicity > 0 ? SymmetryData.latticeMultiplicity : 1.0f;
    const float overallB = ReflectionCounts.WilsonB;
    FillScatteringTable();
    const std::vector<int> list = ListedReflections(reflectionCount);
    auto weight = [&](int i, int r) {
        const int s = std::abs(A.AtCode(static_cast<Z>(i)));
        const float f = s >= 1 && s <= species
                            ? ScatteringTable.Table(static_cast<Z>(s), static_cast<Z>(r))
                            : 0.0f;
        return m * f * std::exp(-A.AtBiso(static_cast<Z>(i)) * R.sinTheta2(static_cast<Z>(r))) *
               A.AtPosition(5, static_cast<Z>(i));
    };
    auto contribution = [&](int i, const ReflectionSymmetryTable& t, float& a, float& b) {
        const float x[3] = {A.AtPosition(1, static_cast<Z>(i)), A.AtPosition(2, static_cast<Z>(i)),
                            A.AtPosition(3, static_cast<Z>(i))};
        AtomContributionAB(t, x, a, b, 0.0f, 0, nullptr, nullptr);
    };
    // The fixed part of the atoms beyond the substructure: A in the Fc
    // column, B in the Sim-argument column.
    ForReflectionChunks(list.size(), gThreads,
                        [&](std::size_t, std::size_t first, std::size_t last) {
                            ReflectionSymmetryTable t;
                            for (std::size_t q = first; q < last; ++q) {
                                const int r = list[q];
                                FillReflectionSymmetryTable(R.hkl(1, static_cast<Z>(r)),
                                                            R.hkl(2, static_cast<Z>(r)),
                                                            R.hkl(3, static_cast<Z>(r)), t);
                                double sa = 0, sb = 0;
                                for (int i = nsub + 1; i <= n; ++i) {
                                    if (A.AtCode(static_cast<Z>(i)) == 0)
                                        continue;
                                    float a = 0, b = 0;
                                    contribution(i, t, a, b);
                                    const float w = weight(i, r);
                                    sa += w * a;
                                    sb += w * b;
                                }
                                R.fCalc(static_cast<Z>(r)) = static_cast<float>(sa);
                                R.aux26(static_cast<Z>(r)) = static_cast<float>(sb);
                            }
                        });
    float c = L.OverallScale;
    if (L.FixedScaleSwitch == 0 && (pollSwitch == 1 || L.StepCount == 1))
        c = 1.0f;
    const float bMax = 3.0f * overallB;
    // An atom whose B runs away drops below the heavy kinds: to the species
    // next in atomic number after them (the content keeps its written order).
    const std::vector<int> byZ = SpeciesHeaviestFirst();
    const int below = L.HeavyAtomKinds == 2 ? 3 : 2;
    const int demoted = below <= species ? byZ[static_cast<Z>(below)] : 0;

    struct Sums {
        double fo = 0, fc = 0, absD = 0, kfo = 0, suu = 0, svv = 0, suv = 0, suD = 0, svD = 0;
        std::vector<double> diag, rhs;
    };
    // One pass: |F| into the map-coefficient column, and with shifts the
    // normal equations of the substructure atoms' B.
    auto pass = [&](bool withSubstructure, bool normal, float cc) {
        std::vector<Sums> part(ReflectionChunkCount(list.size()));
        ForReflectionChunks(
            list.size(), gThreads, [&](std::size_t ch, std::size_t first, std::size_t last) {
                Sums& s = part[ch];
                s.diag.assign(static_cast<Z>(nsub) + 1, 0.0);
                s.rhs.assign(static_cast<Z>(nsub) + 1, 0.0);
                std::vector<float> dA(static_cast<Z>(nsub) + 1), dB(static_cast<Z>(nsub) + 1);
                ReflectionSymmetryTable t;
                for (std::size_t q = first; q < last; ++q) {
                    const int r = list[q];
                    const Z rz = static_cast<Z>(r);
                    FillReflectionSymmetryTable(R.hkl(1, rz), R.hkl(2, rz), R.hkl(3, rz), t);
                    const float s2 = R.sinTheta2(rz);
                    double sa = R.fCalc(rz), sb = R.aux26(rz);
                    if (withSubstructure)
                        for (int i = 1; i <= nsub; ++i) {
                            dA[static_cast<Z>(i)] = dB[static_cast<Z>(i)] = 0;
                            if (A.AtCode(static_cast<Z>(i)) == 0)
                                continue;
                            float a = 0, b = 0;
                            contribution(i, t, a, b);
                            const float w = weight(i, r);
                            sa += w * a;
                            sb += w * b;
                            dA[static_cast<Z>(i)] = -w * a * s2;
                            dB[static_cast<Z>(i)] = -w * b * s2;
                        }
                    const double f2 = sa * sa + sb * sb;
                    double f = 0, cp = 0, sp = 0;
                    if (f2 > 1e-6) {
                        f = std::sqrt(f2);
                        cp = sa / f;
                        sp = sb / f;
                    }
                    R.aux24(rz) = static_cast<float>(f);
                    const double fo = R.fObs(rz), kfo = fo / cc, d = kfo - f;
                    s.fo += fo, s.fc += f, s.kfo += kfo, s.absD += std::abs(d);
                    if (!normal)
                        continue;
                    const double u = f / cc, v = -f * s2;
                    s.suu += u * u, s.svv += v * v, s.suv += u * v, s.suD += u * d, s.svD += v * d;
                    for (int i = 1; i <= nsub; ++i) {
                        if (A.AtCode(static_cast<Z>(i)) <= 0)
                            continue;
                        const double g = cp * dA[static_cast<Z>(i)] + sp * dB[static_cast<Z>(i)];
                        s.diag[static_cast<Z>(i)] += g * g;
                        s.rhs[static_cast<Z>(i)] += g * d;
                    }
                }
            });
        Sums s = std::move(part[0]);
        for (std::size_t ch = 1; ch < part.size(); ++ch) {
            const Sums& p = part[ch];
            s.fo += p.fo, s.fc += p.fc, s.kfo += p.kfo, s.absD += p.absD;
            s.suu += p.suu, s.svv += p.svv, s.suv += p.suv, s.suD += p.suD, s.svD += p.svD;
            for (std::size_t i = 0; i < s.diag.size(); ++i)
                s.diag[i] += p.diag[i], s.rhs[i] += p.rhs[i];
        }
        return s;
    };
    // R against the scaled Fo of |F| in the map-coefficient column.
    auto residual = [&](float k) {
        double num = 0, den = 0;
        for (int r : list) {
            num += std::abs(R.aux24(static_cast<Z>(r)) - k * R.fObs(static_cast<Z>(r)));
            den += k * R.fObs(static_cast<Z>(r));
        }
        return den > 0 ? num / den : 0.0;
    };

    if (L.StepCount == 1) {
        if (pollSwitch > 1 && stopCode == 0) {
            stopCode = GetUserStopCode();
            if (stopCode == 1)
                return;
        }
        const Sums s = pass(true, false, c);
        if (s.fo > 0 && s.fc > 0) {
            scale = static_cast<float>(s.fc / s.fo);
            c = 1.0f / scale;
        }
    }
    for (int t = 1; t <= cycles; ++t) {
        if (t == cycles)
            mode = 0;
        const bool shifts = mode == 1 || mode == 3;
        const Sums s = pass(!equalAtom, shifts, c);
        if (s.fo > 0 && s.fc > 0)
            scale = static_cast<float>(s.fc / s.fo);
        L.RFactor = list.empty() ? 0.0f : static_cast<float>(residual(scale));
        if (!shifts) {
            if (scale > 0)
                c = 1.0f / scale;
        } else {
            const double det = s.suu * s.svv - s.suv * s.suv;
            double dB2 = 0, dc = 0;
            if (det != 0) {
                dB2 = (s.suu * s.svD - s.suv * s.suD) / det;
                dc = (s.svv * s.suD - s.suv * s.svD) / det;
            }
            const double dB1 = s.svv != 0 ? s.svD / s.svv : 0.0;
            const double K = dB2 - dB1;
            c = static_cast<float>((scale > 0 ? 1.0 / scale : c) + dc);
            double sumZB = 0, sumZ = 0;
            for (int i = 1; i <= nsub; ++i) {
                const Z iz = static_cast<Z>(i);
                if (A.AtCode(iz) <= 0 || !(std::abs(s.diag[iz]) > 0.001))
                    continue;
                const double shift = s.rhs[iz] / s.diag[iz];
                float bNew = static_cast<float>(A.AtBiso(iz) + 0.5 * (shift + K));
                if (bNew < 0)
                    bNew = 0.1f;
                if (bNew > bMax) {
                    A.AtCode(iz) = std::max(demoted, 0);
                    bNew *= 0.333f;
                }
                A.AtBiso(iz) = bNew;
                const int sp = A.AtCode(iz);
                if (sp != 0 && sp <= species) {
                    sumZB += static_cast<double>(cd.speciesZ(sp)) * bNew;
                    sumZ += cd.speciesZ(sp);
                }
            }
            if (mode != 2 && sumZ > 0.001)
                L.ModelMeanB = static_cast<float>(sumZB / sumZ);
        }
        if (L.PrintLevel >= 3)
            WriteListing(FortranWrite(
                "(' cycle #',I3,' r-fac.=',F7.2,'%, ',I3,'/',I3,'/',I3,' atoms, ',5F9.4)",
                {pollSwitch, 100.0f * L.RFactor, nsub, n, cycles, c > 0 ? 1.0f / c : 0.0f, scale,
                 0.0f, L.ModelMeanB, bMax}));
        else if (t == cycles && L.ShortListing != 0)
            WriteListing(
                FortranWrite("(25X,' ',I10,8X,F7.2,'%',' <>')", {pollSwitch, 100.0f * L.RFactor}));
    }
    L.OverallScale = c;
    for (int r : list) {
        const Z rz = static_cast<Z>(r);
        const double den = ExpectedAmplitude(r, overallB) * 0.33;
        const float x = den > 0 ? static_cast<float>(R.eObs(rz) * 2.0 * R.aux24(rz) / den) : 0.0f;
        R.aux26(rz) = x;
        R.phaseWeight(rz) = BesselRatio(x);
    }
    PumpGuiEvents();
}

} // namespace vek
