// Swatches of the sixteen configurable colours (colour numbers 374-389) and
// the 4 x 4 grid that a level swatch opens to choose one of them; the small
// toggle handlers of the dialogs.
#pragma once

#include <gtk/gtk.h>

namespace vek {

inline constexpr int kFirstLevelColour = 374;

// An 18 x 18 swatch of a colour-table entry; "colore" holds the number.
// (The widget layer's NewColourSwatch takes a colour, not a number.)
GtkWidget* NewNumberedColourSwatch(int colourNumber, GCallback onClick, gpointer data);
// A swatch that opens the grid, centred and packed into the box.
GtkWidget* AddLevelColourButton(GtkWidget* box, int colourNumber);
// Opens the grid next to the swatch and waits for a choice: the chosen
// colour number, or -1 when the grid was left by Escape, a click outside
// it or closing (the swatch keeps its colour).
int OnColourSwatchClicked(GtkWidget* swatch, gpointer data = nullptr);
// Shows colour number n on the swatch and stores it under "colore".
void SetSwatchNumber(GtkWidget* swatch, int number);
// The colour number a swatch shows.
int SwatchColourNumber(GtkWidget* swatch);

void OnToggleShow(GtkToggleButton* toggle, gpointer widget);
void OnToggleHide(GtkToggleButton* toggle, gpointer widget);

} // namespace vek
