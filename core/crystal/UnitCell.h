// The self-contained unit-cell record and the cell geometry in three axis
// conventions; the lattice-parameter reports.
#pragma once

#include <array>
#include <string>

#include "core/util/Matrix3.h"

namespace vek {

using CellParams = std::array<float, 6>; // a, b, c (Å), alpha, beta, gamma (degrees)

struct CellRecord {
    CellParams cellParams{10, 10, 10, 90, 90, 90};
    Mat3f orthMatrix = Mat3f::Identity(); // Y along b*, Z along c
    Mat3f fracMatrix = Mat3f::Identity();
    Mat3f metricTensor = Mat3f::Identity();
    std::array<float, 6> cellExtra{};

    CellParams CopyCellParameters() const { return cellParams; }
    Mat3f OrthMatrixOfCell() const { return orthMatrix; }
    Mat3f FracMatrixOfCell() const { return fracMatrix; }
    Mat3f MetricTensorOfCell() const { return metricTensor; }
    void SetCellRecord(const CellParams& p);
};
using CELL_TYPE = CellRecord;

CellRecord NewCellRecord(const CellParams& p);
// a*, b*, c*, cos alpha*, cos beta*, cos gamma*
std::array<float, 6> ReciprocalCell(const CellParams& p);
Mat3f CellMetricTensor(const CellParams& p);
Mat3f ReciprocalMetricTensor(const CellParams& p);
float Determinant3(const Mat3f& m);
float CellVolume(const CellParams& p);
Mat3f OrthMatrix_BstarY(const CellParams& p);
Mat3f FracMatrix_BstarY(const CellParams& p);
Mat3f OrthMatrix_CstarZ(const CellParams& p);
// Orthogonalisation matrix with x along a* and z along c (columns: the
// Cartesian components of a, b and c); first element a sin(beta) sin(gamma*).
Mat3f OrthMatrix_AstarX(const CellParams& p);
Mat3f FracMatrixOfParams(const CellParams& p);
// d M / d p_k (k = a, b, c, alpha, beta, gamma; angles per radian) of OrthMatrix_CstarZ.
std::array<Mat3f, 6> OrthMatrixDerivatives(const CellParams& p);
// Distance |M (x2 - x1)| and its standard uncertainty.
float DistanceWithEsd(const std::array<float, 6>& cellEsd, const Mat3f& m, const std::array<Mat3f, 6>& dm,
                      const Vec3f& x1, const Vec3f& x2, const Vec3f& s1, const Vec3f& s2, float& esd);
float CellVolumeEsd(float v, const CellParams& p, const std::array<float, 6>& esd);

void PrintLatticeParameters(const CellParams& p, const std::array<float, 6>* esd, const std::string& systemCode, int unit);
// The cell of CrystalData on the listing.
void PrintCellParameters();

} // namespace vek
