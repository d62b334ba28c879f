// Geometry of single positions: distances and angles through the cell
// metric or in Cartesian space, minimum and nearest symmetry images,
// equivalent positions, mean planes, torsions, rotation matrices and
// internal coordinates. Nothing is kept between calls.
//
// Fractional positions are along the cell axes, Cartesian ones in Å; G is
// the metric tensor (Å²) and M the orthogonalisation matrix of the cell.
// MetricAngle and CartesianAngle return radians; torsions, internal
// coordinates and the lattice-vector angle are in degrees.
#pragma once

#include <array>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

using Plane4f = std::array<float, 4>; // a x + b y + c z + d = 0

float MetricDistance(const Vec3f& p, const Vec3f& q, const Mat3f& g);
float CartesianDistance(const Vec3f& p, const Vec3f& q);
float MatrixDistance(const Vec3f& p, const Vec3f& q, const Mat3f& m);
// a², b², c², 2bc cos α, 2ac cos β, 2ab cos γ of a cell (Å, degrees).
std::array<float, 6> MetricCoefficients(const std::array<float, 6>& cell);
float CoefficientDistance(const Vec3f& p, const Vec3f& q, const std::array<float, 6>& k);
float MetricAngle(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Mat3f& g);
float CartesianAngle(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3);
float LatticeVectorAngle(const std::array<int, 3>& u, const std::array<int, 3>& v, const Mat3f& g);

// The shortest lattice image of q - p: the eight candidates of the
// reduced differences first (z choice fastest, the earlier wins a tie),
// then, where the cell is not reduced enough for them to be sure, every
// translation that can still give a shorter vector. v goes from p to the
// image of q.
void MinimumImageDistance(const Vec3f& p, const Vec3f& q, const Mat3f& g, float& distance, Vec3f& v);
float MinimumImageLength(const Vec3f& p, const Vec3f& q, const Mat3f& g);
// The image of q under the general positions of the current space group
// and the lattice that lies nearest to p (the first operator on ties).
void NearestSymmetryImage(const Vec3f& p, const Vec3f& q, const Mat3f& g, float& distance, Vec3f& position);
// R_k p + t_k for every general position k of the current group.
void SymmetryEquivalents(const Vec3f& p, std::vector<Vec3f>& positions);
// The images of p over centring, inversion and operators, keeping those
// 0.3 Å or more from every one kept before.
void DistinctEquivalentPositions(const Vec3f& p, std::vector<Vec3f>& positions, int& count);

// Least-squares plane of the points; the points are left centred on their
// centroid.
void FitMeanPlane(std::vector<Vec3f>& points, Plane4f& plane);
Plane4f PlaneThroughThreePoints(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, int flag = 1);
// Signed torsion p1-p2-p3-p4 in degrees (-180..180); 0 for a collinear pair.
float TorsionAngle(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& p4);
Vec3f CrossProduct(const Vec3f& a, const Vec3f& b);
Vec3f UnitVectorBetween(const Vec3f& p1, const Vec3f& p2);
Mat3f RotationFromUniform(float u1, float u2, float u3);
Mat3f AxisAngleRotation(const Vec3f& axis, float angle);
// D with |D - A| = d, angle D-A-B = theta and torsion D-A-B-C = tau (degrees).
void PlaceAtomByInternalCoordinates(const Vec3f& dtt, Vec3f& position, const Vec3f& a, const Vec3f& b, const Vec3f& c);
// (d, theta, tau) of P1 relative to P2, P3, P4; -180 within 0.001 is +180.
void InternalCoordinates(Vec3f& dtt, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& p4);

} // namespace vek
