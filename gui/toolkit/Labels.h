// Fonts, labels, frames, check and spin buttons in one look: the system
// font with a few weight codes and fixed colours.
#pragma once

#include <gtk/gtk.h>
#include <pango/pango.h>

namespace vek {

// Pango weight for a weight code: >= 2 → 800, (1, 2) → 900, 1 → 700,
// anything else → -1 (keep the font's own weight).
int WeightForCode(float code);

// The system message font: GTK's "gtk-font-name" when GTK runs, else the
// platform fallback ("Sans 10"). Caller frees.
PangoFontDescription* GetSystemFont();
PangoFontDescription* NewScaledFont(const PangoFontDescription* font, float factor);
PangoFontDescription* NewMonospaceFont(double factor);
void GetFontCharSize(const PangoFontDescription* font, int* width, int* height);

GtkWidget* NewMnemonicLabel(const char* markup, const char* colour);
GtkWidget* NewStyledLabel(const char* markup, const char* colour, float code, bool mnemonic);
void SetLabelMarkup(GtkWidget* label, const char* markup, float code, const char* colour, bool mnemonic);
// The interface font that headings are made from (the main window sets it).
void SetInterfaceFont(const PangoFontDescription* font);
void SetHeadingColour(const char* colour);
GtkWidget* NewHeadingLabel(const char* markup, float factor);

GtkWidget* NewTitledFrame(const char* title);
GtkWidget* NewFrameWithTitle(const char* title, const char* colour, float code, bool mnemonic);

GtkWidget* NewCheckButton(const char* mnemonic);
// Entry width in characters for a numeric range with a number of decimals.
int NumericEntryWidth(double minimum, double maximum, int decimals);
GtkWidget* NewSizedSpinButton(int decimals, double minimum, double maximum, double value, double step);
GtkWidget* NewLabelledSpinButton(const char* label, int decimals, bool vertical, double minimum, double maximum,
                                 double value, double step);
void MarkTextRed(GtkWidget* widget, bool flag);

} // namespace vek

namespace vek {

struct FrameStyle {
    bool styled = false;
    float code = 0;
    const char* colour = nullptr;
    GtkShadowType shadow = GTK_SHADOW_ETCHED_IN;
    int top = 0, bottom = 0, left = 0, right = 0;
};
GtkWidget* NewStyledFrame(const char* title, const FrameStyle& style);
GtkWidget* NewLabelledEntry(GtkWidget* parent, const char* label, const char* name, bool view, bool browse, bool modify);
GtkWidget* NewStyledCheckButton(const char* label, float code);
GtkWidget* NewStyledRadioButton(const char* label, float code);
void SensitiveWhenActive(GtkToggleButton* toggle, gpointer widget);
void SensitiveWhenInactive(GtkToggleButton* toggle, gpointer widget);
GtkWidget* NewStopRSpinButton(double minimum, double maximum, double value, double step);
GtkWidget* NewLabelledScale(gpointer owner, GtkWidget* box, const char* label, bool vertical, const char* name);

} // namespace vek
