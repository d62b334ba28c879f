#include "core/refine/AmplitudeCorrection.h"

#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/DiagonalLsq.h"
#include "core/reflections/ModelStructureFactors.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vek {

namespace {

using Z = std::size_t;

int WorkingCount() {
    return std::max(
        0, std::min<int>(ReflectionStoreSize.nreflDim, static_cast<int>(Riflessi.fObs.size())));
}

void Refresh(int mode) {
    int status = 0;
    LoadReflectionArrays(status, mode);
    const int n = WorkingCount();
    for (int j = 1; j <= n; ++j)
        Riflessi.reflList(static_cast<Z>(j)) = j;
}

} // namespace

int32_t FoGTnSigma() {
    auto& R = Riflessi;
    const int nrefl = WorkingCount();
    int n = 0;
    for (int r = 1; r <= nrefl; ++r) {
        const Z rz = static_cast<Z>(r);
        if (!(R.fObs(rz) > 3.0f * R.sigmaF(rz)))
            continue;
        const Z nz = static_cast<Z>(++n);
        for (Z c = 1; c <= 3; ++c)
            R.hkl(c, nz) = R.hkl(c, rz);
        R.fObs(nz) = R.fObs(rz);
        R.eObs(nz) = R.eObs(rz);
        R.sinTheta2(nz) = R.sinTheta2(rz);
        R.epsilon(nz) = R.epsilon(rz);
        R.reflList(nz) = n;
    }
    WriteListing(FortranWrite("(A,2I5)", {"FoGTnSigma", nrefl, n}));
    return n;
}

void StoreObservedAmplitudes() {
    auto& N = RiflessiNew;
    const auto& C = ReflectionCounts;
    const int n = std::min<int>(
        {C.NStored, static_cast<int>(N.RnFObs.size()), static_cast<int>(Riflessi.fObs.size())});
    if (n < 1)
        return;
    // The refresh multiplies by the square root of the stored scale.
    const float rootK = C.WilsonK > 0 ? std::sqrt(C.WilsonK) : 1.0f;
    for (int i = 1; i <= n; ++i) {
        N.RnFObs(static_cast<Z>(i)) = Riflessi.fObs(static_cast<Z>(i)) / rootK;
        N.RnSigmaF(static_cast<Z>(i)) = Riflessi.sigmaF(static_cast<Z>(i)) / rootK;
    }
}

void ModificaFobs() {
    auto& A = Atomi;
    auto& R = Riflessi;
    auto& L = LsqCycleState;
    const int atoms =
        std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    Refresh(4);
    const int nrefl = WorkingCount();
    std::vector<int32_t> savedCode(static_cast<Z>(atoms) + 1);
    std::vector<float> savedB(static_cast<Z>(atoms) + 1);
    for (int i = 1; i <= atoms; ++i) {
        const Z iz = static_cast<Z>(i);
        savedCode[iz] = A.AtCode(iz);
        savedB[iz] = A.AtBiso(iz);
        A.AtCode(iz) = std::abs(A.AtCode(iz)) / 10000;
    }
    auto restoreB = [&] {
        for (int i = 1; i <= atoms; ++i)
            A.AtBiso(static_cast<Z>(i)) = savedB[static_cast<Z>(i)];
    };
    float k = 0;
    int32_t stop = 0;
    CalcStructureFactors(0, 1, nrefl, k, stop, 1);
    const float r1 = 100.0f * L.RFactor;
    // The model's amplitudes for the fit (the model is the saved one again
    // when the fit is made).
    std::vector<float> fc(static_cast<Z>(nrefl) + 1);
    for (int r = 1; r <= nrefl; ++r)
        fc[static_cast<Z>(r)] = R.fCalc(static_cast<Z>(r));

    Refresh(4);
    int32_t nsel = FoGTnSigma();
    int32_t mode = 1;
    IsotropicLsqCycles(mode, 1, 7, nsel, k, stop);
    const float r2 = 100.0f * L.RFactor;
    restoreB();
    Refresh(4);

    double sy = 0, sw2 = 0, syx = 0, sxw2 = 0, sx2w2 = 0;
    for (int r = 1; r <= nrefl; ++r) {
        const double w = fc[static_cast<Z>(r)], x = R.sinTheta2(static_cast<Z>(r)),
                     y = k * R.fObs(static_cast<Z>(r)) * w;
        sy += y, sw2 += w * w, syx += y * x, sxw2 += x * w * w, sx2w2 += x * x * w * w;
    }
    // k Fo = Fc (a + b s²) in the least-squares sense. A singular system
    // (no reflection, or one s² for all) leaves the amplitudes alone.
    const double den = sxw2 * sxw2 - sw2 * sx2w2;
    double a = 1, b = 0;
    if (den != 0 && sxw2 != 0) {
        b = (sy * sxw2 - sw2 * syx) / den;
        a = syx / sxw2 - (sx2w2 / sxw2) * b;
    }
    WriteRecord(
        6, FortranWrite("(A,2F10.2)", {" a,b =", static_cast<float>(a), static_cast<float>(b)}));
    for (int r = 1; r <= nrefl; ++r) {
        const Z rz = static_cast<Z>(r);
        const double f = a + b * R.sinTheta2(rz);
        // A factor that is not positive would flip or blow up the
        // amplitude: the reflection keeps its value.
        const float corrected = f > 0 ? static_cast<float>(R.fObs(rz) / f) : R.fObs(rz);
        WriteRecord(6, FortranWrite("(I4,')',3I4,2F10.3)", {r, R.hkl(1, rz), R.hkl(2, rz),
                                                            R.hkl(3, rz), R.fObs(rz), corrected}));
        if (f > 0) {
            R.fObs(rz) = corrected;
            R.sigmaF(rz) = static_cast<float>(R.sigmaF(rz) / f);
        }
    }
    StoreObservedAmplitudes();
    Refresh(4);
    CalcStructureFactors(0, 1, nrefl, k, stop, 1);
    const float r3 = 100.0f * L.RFactor;
    Refresh(4);
    nsel = FoGTnSigma();
    mode = 1;
    IsotropicLsqCycles(mode, 1, 7, nsel, k, stop);
    const float r4 = 100.0f * L.RFactor;
    WriteListing("");
    WriteListing(FortranWrite("(' ModificaFobs: R% after SFC, LSQ, SFC+abs, LSQ+abs: ',4F7.2)",
                              {r1, r2, r3, r4}));
    WriteListing("");
    restoreB();
    for (int i = 1; i <= atoms; ++i)
        A.AtCode(static_cast<Z>(i)) = savedCode[static_cast<Z>(i)];
    int status = 0;
    LoadReflectionArrays(status, 3);
}

} // namespace vek
