// Vector, matrix, quaternion and colour helpers of the viewer's drawing and
// view code. Matrices are arrays of doubles (4x4 in the storage order that
// OpenGL takes; the 3x3 cell matrices row-major, Cartesian = M x fractional);
// quaternions are (x, y, z, w); colours red, green, blue from 0 to 1, HSV
// hue from 0 to 6.
#pragma once

#include <array>

namespace vek {

using Quat = std::array<double, 4>;
using Matrix4 = std::array<double, 16>;
using Matrix3 = std::array<double, 9>;

struct CellMatricesResult {
    Matrix3 orth{}, frac{};
    std::array<float, 6> reciprocal{}; // a*, b*, c*, cos alpha*, cos beta*, cos gamma*
    Matrix3 reciprocalMetric{};
};
CellMatricesResult CellMatrices(const std::array<float, 6>& cell);

// Inverse and true; the identity and false when singular.
bool InvertMatrix4(const Matrix4& m, Matrix4& inverse);
Quat MatrixToQuaternion(const Matrix4& m);
// q2 . q1: rotation q1 followed by q2; renormalised every 98th call.
Quat MultiplyQuats(const Quat& q1, const Quat& q2);
Quat TrackballQuat(double x1, double y1, double x2, double y2);
// Normalises the quaternion; the rotation matrix as glMultMatrixd takes it.
Matrix4 QuatToMatrix(const Quat& q);
std::array<double, 3> PerpendicularVector(double a, double b, double c);
// Frame that maps local z onto from -> to; length out. Zero length: no frame (false).
bool BondFrameMatrix(const std::array<double, 3>& from, const std::array<double, 3>& to,
                     const std::array<double, 3>& ref, Matrix4& m, double& length);
// n = 2 distance, 3 angle (degrees), 4 torsion (degrees); 0 for other n and
// for points that coincide.
float GeometryOfPoints(int n, const float* points);
double DihedralAngle(const double* p);

std::array<float, 3> RgbToHsv(float r, float g, float b);
std::array<float, 3> HsvToRgb(float h, float s, float v);
void AnaglyphColour(float* rgb);
void HueColour(float* rgb, float range, float value);
void SetColourValue(float* rgb, float value);
void DarkenColour(float* rgb);

} // namespace vek
