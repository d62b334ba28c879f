// The geometry tool's measurements drawn in the scene: dashed lines, angle
// arcs and torsion markers with their values, and the text of a value at a
// point of the scene.
#pragma once

#include <array>
#include <string>

namespace vek {

struct GlWindow;

// Draws every measurement of the window (nothing without one).
void DrawMeasurements(GlWindow& w);
// Outlines the two parallelograms of a torsion p0-p1-p2-p3 (12 floats);
// returns the label point.
std::array<float, 3> DrawTorsionMarker(const float* p);
// The arc of the angle at p1 (9 floats) in steps of one degree; returns the
// point at half the angle.
std::array<float, 3> DrawAngleArc(const float* p, float degrees);
// The text drawn with its lower left corner at the scene point, in the
// colour, over what is there.
void DrawTextLabel3D(const std::string& text, float x, float y, float z, const std::array<float, 3>& colour);

} // namespace vek

namespace vek {

struct ViewerModel;

// The label text of an atom (index from 0): by the model's labelContent,
// the element symbol ("Q" outside 1 to 300), the number index + 1 or the
// name, trailing blanks cut.
std::string AtomLabelText(const ViewerModel& m, int atom);
// The labels of a model in styles 0 to 6: every labelled atom, or with
// onlyMeasured the atoms of measurements under way or kept.
void DrawModelLabels(ViewerModel& m, GlWindow& w, bool onlyMeasured);

} // namespace vek
