// The tessellated shapes of the viewer's scene, drawn in immediate mode
// around the local origin or between two points. Vertex normals are the
// vertices' offsets from the centre or axis; GL_NORMALIZE scales them.
#pragma once

#include <array>

namespace vek {

// Slices a sphere of n slices is drawn with: at most 239, 0 (nothing) below 2.
int SphereSlices(int n);
// Angle step in degrees of cylinder sides and discs of n slices.
int CylinderAngleStep(int n);

void DrawSphere(int slices, bool textured, double radius);
void DrawCylinderSide(int slices, double radius, double length);
void DrawDisc(int slices, double radius, double thickness);
void DrawCone(double radius, double height);
void DrawArrow3D(double radius, const std::array<double, 3>& start, const std::array<double, 3>& end);
// Rim shaded by its facing under the current modelview; no colour: a
// translucent pale pink, unshaded.
void DrawShadedCylinder(const float* colour, double radius, const std::array<double, 3>& start,
                        const std::array<double, 3>& end);
void DrawShadedBond(const float* colour, const std::array<double, 3>& start, const std::array<double, 3>& end,
                    double radius);
void DrawSmoothSphere(const float* colour, const std::array<double, 3>& centre, double radius);
void SetTranslucentColour(const float* rgb, int mode, float alpha);

} // namespace vek
