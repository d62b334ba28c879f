// Further operations of the Patterson methods that no procedure of the
// route calls: map samplers, edits around the origin-related images of a
// peak, consistency scores of the Patterson peaks, the integer steps of the
// Harker set-up and a section dump.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"
#include "core/util/Matrix3.h"

namespace vek {

// The point and its two diagonal neighbours in the plane perpendicular to
// the kind's axis (1..3); 0 for any other kind. Indices wrap.
float DiagonalMaximum(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t kind);
// The point and its six axial neighbours (kind 0) or the four in the plane
// perpendicular to x, y or z (kinds 1..3); 0 for any other kind.
float AxialNeighbourMaximum(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t kind);
// 1 when h t1 + k t2 + l t3 is not a multiple of 192 for one of the three
// seminvariant rows of the space group.
int32_t ShiftProductTest(int32_t h, int32_t k, int32_t l);
// Clears the 7 x 7 x 7 boxes of the working map around the images of p
// under the permitted origins other than the first, unless an image lies
// within 1.2 Å of an equivalent of p; returns the boxes cleared. The image
// table holds every image (equivalents x origins).
int32_t ZeroOriginImages(const Vec3f& p);
// Up to 800 images of p under the origin table of the superposition
// function, coordinate axis set to 0; their unmarked positive density is
// cleared with p itself protected.
void ZeroProjectedImages(const Vec3f& p, int32_t axis);
// Scores of Patterson peak `serial` against the saved Patterson map.
float CrossVectorScore(int32_t serial, int32_t mode);
float HarkerImageScore(int32_t serial);
// Pairs each point of the layers from p to its second equivalent along the
// axis with its mirror point and gives both their mean (x 0.3 when one is 0).
void AveragePairedLayers(const Vec3f& p, int32_t axis);
// For each vector closing a group of the cross-vector list, the pairs
// among the first 50 groups that it carries onto each other within 1 Å:
// the "analizz" line and the mean distance (PattersonData.VectorPairDistance).
void AnalyseVectorGroups();
// The points of chosen layers along the kind's axis around coordinate c,
// each layer to its own unit from `unit` on.
void DumpMapLayers(int32_t unit, float c, int32_t kind);
// Every point of layer 0 along the kind's axis, one line each, to unit.
void DumpSectionLayer(int32_t kind, int32_t unit);
// The inverse of an integer rotation (operator number index for the
// message); false with status -3 after the programming-error lines when it
// is singular.
bool InvertRotationMatrix(const Mat3i& r, int32_t index, Mat3i& inverse, int32_t& status);
// The inverse of operator p's rotation; false with status -3 after the
// programming-error lines when it is singular.
bool InvertOperatorRotation(int32_t p, Mat3i& inverse, int32_t& status);
// One elementary unimodular step on a and its transformation t: mode < 2
// swaps p and q, otherwise adds r times q to p (columns or rows).
void UnimodularColumnStep(Mat3i& a, Mat3i& t, int32_t p, int32_t q, int32_t r, int32_t mode);
void UnimodularRowStep(Mat3i& a, Mat3i& t, int32_t p, int32_t q, int32_t r, int32_t mode);
// Integer diagonal form of a by the unimodular steps: left a right (the
// transformations start as the identity) becomes diagonal.
bool DiagonaliseByUnimodularSteps(Mat3i& a, Mat3i& left, Mat3i& right);
// The Harker set-up in one routine: the sign and position counts, for P 1
// in test mode the warning and status 1; otherwise the inverse table, the
// diagonal forms of I - R with their transformations and the classes.
void SetUpHarkerTables(int32_t& status);
// m := R_p m R_q.
void ConjugateByRotations(int32_t p, int32_t q, Mat3i& m);
// 3 (sin a - a cos a) / a³ with a = 2 pi r / d, 0 when a <= 0.01.
float SphereTransform(float r);

} // namespace vek
