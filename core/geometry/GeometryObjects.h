// Named planes and lines of the geometry lines and what is computed with
// them: planes through three atoms, normal to a line or fitted by least
// squares, least-squares lines, distances of atoms from them, the angles
// between them, mean points and points between atoms, torsion angles, all
// with standard uncertainties. Every routine works on GeometryState.
#pragma once

#include "core/geometry/GeometryState.h"
#include "core/util/Matrix3.h"

#include <array>
#include <string>

namespace vek {

// The sign generator: the next value of the three-term sequence, whose
// sign is + from 50000000 on.
double SignGeneratorDraw();
// The generator back at its seeds (every start of the geometry lines).
void ResetSignGenerator();

// The moments and principal axes of a set of positions: eigenvalues
// ascending, their eigenvectors as fractional components of 1 Å and as
// reciprocal components (G e), the moment matrix, the centroid and the
// mean squared coordinate s.u.s.
struct PlaneFitResult {
    std::array<float, 3> Values{};
    std::array<Vec3f, 3> Vectors{}, Reciprocal{};
    Mat3f Moments, MeanSu;
    Vec3f Centroid;
};
// Centroid, mean squared s.u.s (with flag > 0) and metric moment matrix of
// the selected atoms; the selected positions are left centred.
void CentroidAndMoments(Mat3f& moments, Vec3f& centroid, int flag, Mat3f& meanSu);
// The principal axes of the selected atoms (centred in place): 0, or -1
// when the moment matrix has no three real eigenvalues (the axes of
// `result` then stay as they were).
int PlaneFitCore(PlaneFitResult& result);

// The plane through three fractional points with the metric tensors:
// false, with a warning, when they do not define one.
bool PlaneThroughThreePoints(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Mat3f& g, const Mat3f& gStar,
                             std::array<float, 4>& plane);

// The commands; quiet 0 lists the headings.
void PlaneThroughThreeAtoms(const std::string& name, const std::string& comment, int quiet);
void PlaneNormalToLine(const std::string& name, const std::string& comment);
void LeastSquaresPlane(const std::string& name, const std::string& comment, int quiet);
void ProjectionPlot();
void LeastSquaresLine(const std::string& name, const std::string& comment);
void AtomPlaneDistances();
void AtomLineDistances();
void PlaneDistanceTable(int plane);
void LineDistanceTable(int line);
void LinePlaneAngle();
void PlanePlaneAngle();
void LineLineAngle();
void MeanPoint(const std::string& name, Vec3f& point, Vec3f& su);
void PointBetweenAtoms(float t);
void ResetGeometryObjects();
// The section of the help file that starts at a line holding the topic
// and ends at a line starting "####" (a line starting "finish" ends the
// search), each character outside 32..126 written as a blank; printed
// only while GeometryState.HelpSwitch is negative.
void ShowHelpSection(const std::string& topic);
void ShowLine(int line);
void ShowPlane(int plane, int form);

// A vector with s.u.s: components 1-3, an unused value, the s.u.s of the
// components.
using VectorWithSu = std::array<float, 7>;
// The angle of u and v (degrees) with its s.u. from shifted evaluations:
// lengths and scalar product in G; in the second form the length of u in
// g1, that of v and the scalar product in g2; the prescaled form first
// multiplies the s.u.s of u and v by the shift factor and keeps them so.
void VectorAngleEsd(const VectorWithSu& u, const VectorWithSu& v, const Mat3f& g, float& angle, float& esd);
void VectorAngleEsdTwoMetrics(const VectorWithSu& u, const VectorWithSu& v, const Mat3f& g1, const Mat3f& g2,
                              float& angle, float& esd);
void VectorAngleEsdPrescaled(VectorWithSu& u, VectorWithSu& v, const Mat3f& g, float& angle, float& esd);
// One draw of the sign generator, its value left unused.
void SignGeneratorStep();
// Eigenvalues (ascending) and eigenvectors of a symmetric matrix: row i
// of e the vector of value i, 1 long in g1; row i of f = g1 e normalised
// in g2. status -1 (nothing changed) when the roots are not real; a
// double root leaves its row 0.
void EigenInMetric3(const Mat3f& g1, const Mat3f& g2, const Mat3f& a, std::array<float, 3>& values, Mat3f& e, Mat3f& f,
                    int32_t& status);
// The same without a status; with the verbosity level above 4 it lists
// e and f.
void EigenInMetric3Traced(const Mat3f& g1, const Mat3f& g2, const Mat3f& a, std::array<float, 3>& values, Mat3f& e,
                          Mat3f& f);

// Torsion angles along the chain of the selected atoms.
void TorsionChain();
// The torsion p1-p2-p3-p4 in degrees (-180..180) from fractional points;
// su > 0 on entry asks for its s.u. (degrees) from the coordinate s.u.s
// s1..s4, 0 comes back when the angle is not defined.
void TorsionAngleWithSu(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& p4, const Vec3f& s1,
                        const Vec3f& s2, const Vec3f& s3, const Vec3f& s4, const Mat3f& g, const Mat3f& gStar,
                        float& angle, float& su);
// V (u x v): the reciprocal components of the vector product of two
// fractional vectors.
Vec3f MetricCrossProduct(const Mat3f& g, const Vec3f& u, const Vec3f& v);

} // namespace vek
