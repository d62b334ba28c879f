// Native and derivative data of isomorphous replacement: absolute scale
// and temperature factor of the native and of every derivative (Wilson
// plots), the number and occupancy of each derivative's heavy atoms, the
// moduli |FH| of the heavy-atom structure factors and their normalised
// values, and the sigmaA statistics of each derivative against the native.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/util/Array.h"

namespace vek {

inline constexpr int kMaxDerivatives = 4;

struct HeavyAtomDataBlock {
    // ---- per reflection (1..nrefl); per derivative column (1..NDeriv) ----
    int nrefl = 0;
    Array1<int> H, K, L;
    Array1<float> Rho;                  // (sin theta / lambda)^2
    Array1<float> FNative, SigFNative;  // absolute after the section
    Array2<float> FDeriv, SigFDeriv;    // negative: not measured in that derivative
    Array2<float> FhEst, SigFhEst, EhDeriv;
    Array1<float> Epsilon;
    Array1<int> Multiplicity;
    Array1<int> PhaseCode;              // 1 acentric, 2 or more centric
    Array1<float> E2Native, E2NativeCopy, E2Deriv, E2DerivCopy;
    Array1<float> Fom, Weight, DWeight, SigmaARefl;
    Array1<int> SortTags;
    Array1<float> Ecalc;                // normalised modulus of the reference heavy atoms
    Array1<int> PhiCalc;                // their phase, whole degrees 1..360

    // ---- derivatives ----
    int NDeriv = 0;
    Fixed1<int, kMaxDerivatives> DerivSpecies; // species index in the cell content
    Fixed1<std::string, kMaxDerivatives> DerivAtom; // element symbol, 2 characters
    int IDeriv = 0;

    // ---- scales and estimates ----
    float KNative = 1, BNative = 0, KDeriv = 1, BDeriv = 0;
    float RhoMin = 0, RhoMax = 0, RhoMinDeriv = 0, RhoMaxDeriv = 0;
    int NHeavyAU = 1, NMeasDeriv = 0;
    float OccHeavy = 1;
    Fixed1<int, kMaxSpecies> HeavyCount;
    Fixed1<float, 5> S3S2Deriv;
    // Per derivative, after its heavy-atom Wilson plot: [0] the number of
    // strongest reflections to phase, [1] the number of weakest ones, [2] the
    // selection amplitude (the counts' NPhasing, NWeak and FSelect as the E
    // step sets them), [3] the temperature factor and [4] the scale of the
    // plot (WilsonB, WilsonK); the loader of a derivative puts 0, 1, 3 and 4
    // back into the reflection counts.
    Fixed1<std::array<float, 8>, 5> DerivStats;
    Fixed1<int, kMaxDerivatives> EstimatePossible; // 0 when the heavy-atom estimate was not possible

    // ---- Wilson plots ----
    float OverallScale = 1, OverallB = 0;
    int WilsonPointCount = 0, WilsonFlag = 0;
    std::array<float, 30> PointS2{}, PointLog{}, PointLog2{};
    float Slope = 0, Intercept = 0;
    std::array<float, 560> MeanIntensityCurve{};
    float s3s2 = 0;
    int PrintLevel = 0;

    // ---- sigmaA of the last derivative, by shell ----
    std::vector<float> ShellSigmaA, ShellD;

    // Lines for the message panel of the graphics area (kept for the
    // caller; shown through the sink when one is installed).
    std::vector<std::string> PanelLines;

    // Sizes every per-reflection array for n reflections and nd derivatives.
    void Allocate(int n, int nd);
    void Reset();
};
extern HeavyAtomDataBlock HeavyAtomData;

// The mean intensity at (sin theta / lambda)² s2 from a curve tabulated at
// 100 sin theta / lambda = 0, 1, 2, ...: the parabola through the three
// entries around it (the first three below 0.5).
float InterpolateCurve(const std::array<float, 560>& curve, float s2);

// Message-panel sink (text, colour index or -1); the GUI installs one.
using PanelSink = std::function<void(std::string_view text, int colour)>;
void SetHeavyAtomPanelSink(PanelSink sink);

// A derivative declared by a data directive (element symbol of its heavy
// atom). More than kMaxDerivatives are refused with a message naming the
// file and line; status -1 then, 0 otherwise.
void DeclareDerivative(std::string_view element, std::string_view fileName, int lineNumber, int& status);

// "Derivative data used: Hg, Pt " for the declared derivatives.
std::string DerivativeDataUsedText();

// The whole section; status negative when a heavy-atom Wilson plot failed.
// When the reflection store Riflessi holds the derivative columns for the
// declared derivatives, the section reads its data from there and leaves
// its results there (and in the stored list); otherwise it works on the
// arrays of HeavyAtomData as the caller filled them.
void HeavyAtomDataSection(int& status);

// The heavy-atom columns of Riflessi (reflection i, derivative d):
//   FNative aux56(i), SigFNative aux57(i), FDeriv aux50(i, d),
//   SigFDeriv aux51(i, d), FhEst aux53(i, d), SigFhEst aux54(i, d),
//   EhDeriv aux55(i, d); Rho is sinTheta2, and the working arrays Fobs,
//   SigFobs, Eobs, EOrder, ReflNumber are fObs, sigmaF, eObs, eOrder,
//   reflSelect. The stored list receives FhEst, SigFhEst and EhDeriv in
//   RnDerivative1, 2 and 3.
// true when Riflessi holds these columns for n reflections and nd derivatives.
bool RiflessiHoldsDerivatives(int n, int nd);
// Fills the per-reflection arrays of HeavyAtomData (nrefl of the reflection
// counts, NDeriv derivatives) from Riflessi; false when it cannot.
bool LoadHeavyAtomDataFromRiflessi();
// Writes the native, derivative and heavy-atom columns into Riflessi, the
// absolute native data into the working arrays and the natural order.
void StoreHeavyAtomDataInRiflessi();
// Rewrites the stored list in the order of eOrder (the derivative columns
// follow it) and reloads the working arrays.
void StoreReflectionsInOrder();
// The species data derived again from their symbols, stored in the current
// crystal-phase record and reloaded; status of the rebuild (without an
// element file the cell content stays as it was).
void RefreshCellContent(int& status);
// derivative 0: native fit (scale, bfactor out); d >= 1: derivScale and
// derivB of derivative d relative to the native scale and bfactor.
void NormalizeNativeDerivative(float& scale, float& bfactor, float& derivScale, float& derivB, int derivative, int& status);
// mode 1: heavy-atom count and occupancy; mode 2: |FH| estimates.
void EstimateHeavyAtoms(int mode);
void sigmaAheavy(int derivative, int printing);

// Levenberg-Marquardt pieces of the heavy-atom estimate.
void ExpDistribution(float x, const std::vector<float>& a, float& y, std::vector<float>& dyda);
// Gauss-Jordan elimination with full pivoting of the n x n matrix a
// (column-major, 1-based through Array2) with right-hand sides b; false
// (and a listing line) for a singular matrix; never waits for input.
bool gaussj(Array2<float>& a, int n, Array2<float>& b, int m);

} // namespace vek
