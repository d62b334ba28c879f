// Bravais-lattice determination: the metric of the crystal-data cell with
// its uncertainties, the primitive cell of a centred input, and the Niggli
// reduction in which every comparison carries a tolerance from the
// uncertainties. A callable service of the space-group determination.
//
// An axis transformation M is given by rows (row i: new axis i on the
// current axes); it changes the metric as G' = M G M^T and the cumulative
// matrix as P' = M P.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/crystal/UnitCell.h"
#include "core/util/Matrix3.h"

namespace vek {

struct BravaisStateBlock {
    std::array<float, 6> cell{};          // a, b, c (Å), alpha, beta, gamma (degrees)
    float volume = 0.0f;
    std::array<float, 6> uncertainties{}; // angle uncertainties in radians
    Mat3f G, U, S, G0;
    Mat3f P = Mat3f::Identity();
    int32_t centring = 0;                 // 0 P, 1 A, 2 B, 3 C, 4 F, 5 I, 6 R
    int32_t cellType = -1;                // -1 type I, +1 type II
    int32_t equalLengths = 0;             // 0 none, 1 a = b, 2 b = c, 3 a = b = c
    int32_t sigmasGiven = 0;
    // Results of the higher-symmetry search.
    int32_t latticeId = 0, crystalSystem = 0, latticeCentring = 0;
    std::array<float, 6> newCell{}, newUncertainties{};
    Mat3f newP;
    std::string title = std::string(40, ' ');
    // The reduced (Niggli) cell and its matrix, kept before the search.
    std::array<float, 6> reducedCell{};
    Mat3f reducedP;
    void Reset() { *this = BravaisStateBlock{}; }
};
extern BravaisStateBlock BravaisState;

// Metric G and uncertainty tensor U of a cell; the angles and their
// uncertainties are turned into radians in place.
void CellMetricSetup(std::array<float, 6>& cell, std::array<float, 6>& uncertainties, Mat3f& G, Mat3f& U);
// G, U, S and the cell parameters under M (P is left to the caller).
void ApplyCellTransform(const Mat3f& M);
// The primitive cell of a centred input cell.
void CentringTransform();
// Axis order by length, signs, cell type and equal-length code.
void NormaliseCell();
// Steps 7, 8 and 9 of a reduction pass; 1 when the cell changed.
int ReduceEqualLengths();
int ReduceBoundary();
int ReduceSumBoundary();
// The whole determination on the cell of the crystal data. false when the
// cell cannot be reduced (a degenerate cell is refused with a message).
bool BravaisLattice();

// The higher-symmetry search on the reduced cell (sigmasGiven 1: the
// crystal data gave uncertainties).
void HigherSymmetryCells(int sigmasGiven);
// With the targets of the candidate set: 0 and the cell transformed when
// G23, G13, G12 fit, else 1.
int TestLatticeCharacter(int id, int m11, int m12, int m13, int m21, int m22, int m23, int m31, int m32, int m33);
void PrintMatrix3(const Mat3f& M, int unit);
void HighCellErrors(const Mat3f& G, std::array<float, 6>& cell, float& volume, const Mat3f& U,
                    std::array<float, 6>& errors, int sigmasGiven);
void testmatic(const Mat3f& M);

// Small routines of the module (the determinant is the cell module's Determinant3).
void Transpose3_Bravais(const Mat3f& A, Mat3f& B);
void TransformMetric(const Mat3f& G, const Mat3f& M, Mat3f& R);
void CellFromMetric(const Mat3f& G, std::array<float, 6>& cell, float& volume);
void PrintCellFromMetric(const Mat3f& G, float& volume, int unit);
void ApplyIntTransform(int m11, int m12, int m13, int m21, int m22, int m23, int m31, int m32, int m33);
int CompareMetricElement(int i, int j, float value, float tol);
int ShorterAxis(int i, int j);
void PrintIntMatrix3(const Mat3i& M, int unit);

} // namespace vek
