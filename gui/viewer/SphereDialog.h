// The sphere tool: the atoms, symmetry-generated neighbours included, within
// a radius of a centre atom picked in the view or typed by its label, listed
// with their distances and symmetry operations, and the translucent sphere
// drawn around the centre.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>

namespace vek {

struct GlWindow;
struct ViewerModel;

struct SphereStateBlock {
    float radius = 2.5f;      // Å
    int32_t centreAtom = -1;  // from 1 among the displayed atoms; -1 none
    bool shown = false;
    std::array<float, 3> centre{};
    float drawRadius = 0;     // scene units
    void Reset() { *this = SphereStateBlock{}; }
};
extern SphereStateBlock SphereState;

// The "Sphere" action: the dialog (raised when open) in centre-picking
// mode; "Sorry. No models loaded." without models.
void OnSphereAction(GtkAction* action, gpointer data);
// The open dialog, or null.
GtkWidget* SphereDialog();
// Sets (model m, atom k from 0) or clears (-1, -1) the centre and searches.
void SyncSphereDialog(GlWindow& w, int m, int k, bool redraw);
// A positive radius is stored; the drawn size follows; a set centre is
// searched again.
void SetSphereRadius(GlWindow& w, float radius, bool redraw);
// The text of a symmetry code for the list: " " for 1555, else the
// operator in parentheses and the translation when not zero.
std::string SphereSymmetryText(int32_t code);
// The list of the search's atoms (1-based numbers) and the marks.
void FillSphereList(ViewerModel& m, GtkWidget* dialog, int n, const int32_t* atoms, const float* distances,
                    const int32_t* codes);
// The viewer's service for the core's search result.
void ShowSphereAtomsInDialog(int count, const int32_t* atoms, const float* distances, const int32_t* codes);
// Finds the typed label among the first model's atoms (case and blanks
// ignored) and makes it the centre; false (entry turned red) when none.
bool EnterSphereCentre(GlWindow& w, const std::string& text);
// Closes the dialog and clears the marks, centre and mode.
void CloseSphereDialog();
void DrawSphereVolume(const GlWindow& w);

} // namespace vek
