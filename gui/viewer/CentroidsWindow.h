// Ring centroids of the viewer's models: the core's hand-over, one list
// per model slot, their markers and labels in the scene, and the
// "Centroids" window that shows, labels, colours and highlights them.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct GlWindow;

struct CentroidRecord {
    std::array<float, 3> position{};      // fractional
    std::array<float, 3> scenePosition{}; // set by ProjectCentroids
    std::vector<int32_t> ringAtoms;       // 0-based indices in the model's atoms
    bool shown = true;
    int32_t transparency = 50; // 0 opaque .. 100
    std::array<float, 4> colour{0.8f, 1.0f, 0.8f, 1.0f};
    bool labelShown = true;
    std::string label; // at most 39 characters
    bool highlighted = false;
};

// One list per model slot (list m belongs to model m + 1).
extern std::array<std::vector<CentroidRecord>, 5> ViewerCentroids;
// Radius of a centroid marker in scene units.
extern double CentroidRadius;

// The core's hand-over; each acts on the window's current model and does
// nothing without a viewer window.
void ClearCentroids();
void AddCentroid(int index, const float* position, int count, const int32_t* atoms);
void EndCentroids();

// Scene positions and marker radius of every model's centroids.
void ProjectCentroids(GlWindow& w);
// Markers (and labels) of the centroids of every model in use.
void DrawCentroids(GlWindow& w);

// The viewer's "Centroids" action: the window (current model loaded only).
void OnCentroids(GtkAction* action, gpointer data);
// The open window (null when closed) and its rows rebuilt.
GtkWidget* CentroidsWindow();
void FillCentroidsList();
// A press on row i: toggles its highlight, or moves the highlight to it.
void PressCentroidRow(int i);

} // namespace vek
