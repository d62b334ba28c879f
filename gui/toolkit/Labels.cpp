// Fonts, labels, frames and spin buttons.
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Keys.h"
#include "platform/SystemFont.h"

#include <cmath>
#include <string>
#include "gui/toolkit/Widgets.h"

namespace vek {

namespace {
PangoFontDescription* InterfaceFont = nullptr;
std::string HeadingColour = "#008050";

void ApplyColour(GtkWidget* label, const char* colour) {
    GdkColor c;
    if (!colour || !gdk_color_parse(colour, &c)) return;
    for (GtkStateType s : {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_PRELIGHT, GTK_STATE_SELECTED})
        gtk_widget_modify_fg(label, s, &c);
}
} // namespace

int WeightForCode(float code) {
    double c = code;
    if (c >= 2) return 800;
    if (c > 1 && c < 2) return 900;
    if (c == 1) return 700;
    return -1;
}

PangoFontDescription* GetSystemFont() {
    std::string name;
    GtkSettings* settings = gdk_screen_get_default() ? gtk_settings_get_default() : nullptr;
    if (settings) {
        gchar* font = nullptr;
        g_object_get(settings, "gtk-font-name", &font, nullptr);
        if (font && *font) name = font;
        g_free(font);
    }
    if (name.empty()) name = FallbackSystemFontName();
    return pango_font_description_from_string(name.c_str());
}

PangoFontDescription* NewScaledFont(const PangoFontDescription* font, float factor) {
    PangoFontDescription* r = pango_font_description_copy(font);
    if (factor >= 2) pango_font_description_set_weight(r, static_cast<PangoWeight>(800));
    else if (factor >= 1) pango_font_description_set_weight(r, PANGO_WEIGHT_BOLD);
    else factor = 1;
    pango_font_description_set_size(r, static_cast<gint>(pango_font_description_get_size(font) * factor));
    return r;
}

PangoFontDescription* NewMonospaceFont(double factor) {
    PangoFontDescription* r = GetSystemFont();
    pango_font_description_set_family(r, "Monospace");
    pango_font_description_set_size(r, static_cast<gint>(pango_font_description_get_size(r) * factor));
    return r;
}

void GetFontCharSize(const PangoFontDescription* font, int* width, int* height) {
    if (!font) return;
    PangoContext* context = gdk_pango_context_get();
    PangoFontMetrics* m = pango_context_get_metrics(context, font, pango_context_get_language(context));
    int h = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / 1024;
    int w = pango_font_metrics_get_approximate_char_width(m) / 1024;
    w = (pango_font_metrics_get_approximate_digit_width(m) / 1024 + w) / 2;
    if (w > 0 && static_cast<double>(h) / w >= 2.58) h = static_cast<int>(w * 2.57);
    pango_font_metrics_unref(m);
    g_object_unref(context);
    if (width) *width = w;
    if (height) *height = h;
}

GtkWidget* NewMnemonicLabel(const char* markup, const char* colour) {
    GtkWidget* label = gtk_label_new(nullptr);
    if (!markup) return label;
    ApplyColour(label, colour);
    gtk_label_set_markup_with_mnemonic(GTK_LABEL(label), markup);
    return label;
}

void SetLabelMarkup(GtkWidget* label, const char* markup, float code, const char* colour, bool mnemonic) {
    if (!label || !markup) return;
    PangoFontDescription* font = GetSystemFont();
    int w = WeightForCode(code);
    if (w > 0) pango_font_description_set_weight(font, static_cast<PangoWeight>(w));
    gtk_widget_modify_font(label, font);
    pango_font_description_free(font);
    ApplyColour(label, colour);
    if (mnemonic)
        gtk_label_set_markup_with_mnemonic(GTK_LABEL(label), markup);
    else
        gtk_label_set_markup(GTK_LABEL(label), markup);
}

GtkWidget* NewStyledLabel(const char* markup, const char* colour, float code, bool mnemonic) {
    GtkWidget* label = gtk_label_new(nullptr);
    SetLabelMarkup(label, markup, code, colour, mnemonic);
    return label;
}

void SetInterfaceFont(const PangoFontDescription* font) {
    if (InterfaceFont) pango_font_description_free(InterfaceFont);
    InterfaceFont = font ? pango_font_description_copy(font) : nullptr;
}

void SetHeadingColour(const char* colour) { HeadingColour = colour ? colour : "#008050"; }

GtkWidget* NewHeadingLabel(const char* markup, float factor) {
    GtkWidget* label = gtk_label_new(nullptr);
    if (!markup) return label;
    PangoFontDescription* base = InterfaceFont ? pango_font_description_copy(InterfaceFont) : GetSystemFont();
    PangoFontDescription* font = NewScaledFont(base, factor);
    gtk_widget_modify_font(label, font);
    pango_font_description_free(font);
    pango_font_description_free(base);
    ApplyColour(label, HeadingColour.c_str());
    gtk_label_set_markup_with_mnemonic(GTK_LABEL(label), markup);
    return label;
}

GtkWidget* NewTitledFrame(const char* title) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_OUT);
    GtkWidget* label = NewMnemonicLabel(title ? title : "", "#008050");
    gtk_misc_set_alignment(GTK_MISC(label), 0.5f, 0.5f);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_misc_set_padding(GTK_MISC(label), 4, 2);
    gtk_container_add(GTK_CONTAINER(frame), label);
    g_object_set_data(G_OBJECT(frame), keys::Label, label);
    gtk_widget_show(label);
    gtk_widget_show(frame);
    return frame;
}

GtkWidget* NewFrameWithTitle(const char* title, const char* colour, float code, bool mnemonic) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    if (title) {
        std::string text = std::string(" ") + title;
        GtkWidget* label = NewStyledLabel(text.c_str(), colour, code, mnemonic);
        gtk_frame_set_label_widget(GTK_FRAME(frame), label);
        gtk_widget_show(label);
        gtk_frame_set_label_align(GTK_FRAME(frame), 0, 0);
        g_object_set_data(G_OBJECT(frame), keys::Label, label);
    }
    return frame;
}

GtkWidget* NewCheckButton(const char* mnemonic) {
    GtkWidget* button = gtk_check_button_new_with_mnemonic(mnemonic ? mnemonic : "");
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
    if (child && GTK_IS_MISC(child)) gtk_misc_set_alignment(GTK_MISC(child), 0, 0.5f);
    return button;
}

int NumericEntryWidth(double minimum, double maximum, int decimals) {
    auto count = [&](double x) {
        double a = std::fabs(x);
        int n = a <= 1 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
        if (decimals >= 1) n += 1;
        if (x < 0) n += 1;
        return n + decimals;
    };
    return std::max(count(minimum), count(maximum));
}

GtkWidget* NewSizedSpinButton(int decimals, double minimum, double maximum, double value, double step) {
    GtkObject* adj = gtk_adjustment_new(value, minimum, maximum, step, step * 10, 0);
    GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adj), step, static_cast<guint>(decimals));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), NumericEntryWidth(minimum, maximum, decimals));
    return spin;
}

GtkWidget* NewLabelledSpinButton(const char* label, int decimals, bool vertical, double minimum, double maximum,
                                 double value, double step) {
    GtkWidget* box = vertical ? gtk_vbox_new(FALSE, 0) : gtk_hbox_new(FALSE, 0);
    GtkWidget* spin = NewSizedSpinButton(decimals, minimum, maximum, value, step);
    if (label) {
        GtkWidget* l = NewMnemonicLabel(label, nullptr);
        gtk_misc_set_alignment(GTK_MISC(l), 0, 0.5f);
        gtk_box_pack_start(GTK_BOX(box), l, FALSE, FALSE, 2);
        gtk_label_set_mnemonic_widget(GTK_LABEL(l), spin);
        g_object_set_data(G_OBJECT(box), keys::Label, l);
    }
    gtk_box_pack_start(GTK_BOX(box), spin, FALSE, FALSE, 2);
    g_object_set_data(G_OBJECT(box), keys::Spin, spin);
    return box;
}

void MarkTextRed(GtkWidget* widget, bool flag) {
    GdkColor red = {0, 65535, 0, 0};
    for (int s = 0; s < 5; ++s)
        gtk_widget_modify_text(widget, static_cast<GtkStateType>(s), flag ? &red : nullptr);
}

} // namespace vek

namespace vek {

namespace {
void StyleButtonLabel(GtkWidget* button, float code) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
    if (!child) return;
    PangoFontDescription* f = GetSystemFont();
    int w = WeightForCode(code);
    if (w > 0) pango_font_description_set_weight(f, static_cast<PangoWeight>(w));
    gtk_widget_modify_font(child, f);
    pango_font_description_free(f);
}
} // namespace

GtkWidget* NewStyledFrame(const char* title, const FrameStyle& s) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), s.shadow);
    if (title) {
        GtkWidget* label = s.styled ? NewStyledLabel(title, s.colour, s.code, true) : NewMnemonicLabel(title, s.colour);
        gtk_frame_set_label_widget(GTK_FRAME(frame), label);
        gtk_widget_show(label);
        gtk_frame_set_label_align(GTK_FRAME(frame), 0, 0);
        g_object_set_data(G_OBJECT(frame), keys::Label, label);
    }
    GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 1, 1);
    gtk_alignment_set_padding(GTK_ALIGNMENT(align), static_cast<guint>(s.top), static_cast<guint>(s.bottom),
                              static_cast<guint>(s.left), static_cast<guint>(s.right));
    gtk_widget_show(align);
    g_object_set_data(G_OBJECT(frame), keys::Align, align);
    gtk_container_add(GTK_CONTAINER(frame), align);
    return frame;
}

GtkWidget* NewLabelledEntry(GtkWidget* parent, const char* labelText, const char* name, bool view, bool browse,
                            bool modify) {
    GtkWidget* box = gtk_hbox_new(FALSE, 4);
    if (parent) {
        if (GTK_IS_HBOX(parent)) gtk_box_pack_start(GTK_BOX(parent), box, TRUE, TRUE, 0);
        else if (GTK_IS_VBOX(parent)) gtk_box_pack_start(GTK_BOX(parent), box, FALSE, FALSE, 0);
        else gtk_container_add(GTK_CONTAINER(parent), box);
    }
    GtkWidget* label = NewMnemonicLabel(labelText ? labelText : "", nullptr);
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5f);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    GtkWidget* entry = gtk_entry_new();
    if (name) gtk_widget_set_name(entry, name);
    gtk_box_pack_start(GTK_BOX(box), entry, TRUE, TRUE, 0);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    g_object_set_data(G_OBJECT(entry), keys::Label, label);
    auto add = [&](const char* text, const char* image, const char* key, bool linkEntry) {
        GtkWidget* b = NewImageButton(text, image);
        gtk_box_pack_end(GTK_BOX(box), b, FALSE, FALSE, 2);
        g_object_set_data(G_OBJECT(entry), key, b);
        if (linkEntry) g_object_set_data(G_OBJECT(b), keys::Entry, entry);
    };
    if (modify) add("_Modify", "model_settings.png", "modify", true);
    if (view) add("_View", "preview22.png", "preview", false);
    if (browse) add("_Browse", "browse22.png", keys::Browse, true);
    gtk_widget_show_all(box);
    g_object_set_data(G_OBJECT(entry), keys::Box, box);
    return entry;
}

GtkWidget* NewStyledCheckButton(const char* label, float code) {
    GtkWidget* b = gtk_check_button_new_with_mnemonic(label ? label : "");
    StyleButtonLabel(b, code);
    return b;
}

GtkWidget* NewStyledRadioButton(const char* label, float code) {
    GtkWidget* b = gtk_radio_button_new_with_mnemonic(nullptr, label ? label : "");
    StyleButtonLabel(b, code);
    return b;
}

void SensitiveWhenActive(GtkToggleButton* toggle, gpointer widget) {
    gtk_widget_set_sensitive(GTK_WIDGET(widget), gtk_toggle_button_get_active(toggle));
}

void SensitiveWhenInactive(GtkToggleButton* toggle, gpointer widget) {
    gtk_widget_set_sensitive(GTK_WIDGET(widget), !gtk_toggle_button_get_active(toggle));
}

GtkWidget* NewStopRSpinButton(double minimum, double maximum, double value, double step) {
    GtkWidget* box = gtk_hbox_new(FALSE, 0);
    GtkWidget* label = NewMnemonicLabel("Stop when R% is less than", nullptr);
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 2);
    GtkWidget* spin = NewSizedSpinButton(0, minimum, maximum, value, step);
    gtk_box_pack_start(GTK_BOX(box), spin, FALSE, TRUE, 2);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), spin);
    g_object_set_data(G_OBJECT(box), keys::Label, label);
    g_object_set_data(G_OBJECT(box), keys::Spin, spin);
    return box;
}

GtkWidget* NewLabelledScale(gpointer owner, GtkWidget* box, const char* labelText, bool vertical, const char* name) {
    GtkWidget* label = gtk_label_new(labelText);
    gtk_widget_show(label);
    bool inVbox = GTK_IS_VBOX(box);
    if (inVbox) {
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 2);
    } else {
        gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    }
    std::string key = std::string("box_") + (name ? name : (labelText ? labelText : ""));
    if (owner) g_object_set_data(G_OBJECT(owner), key.c_str(), box);
    GtkWidget* scale = vertical ? gtk_vscale_new_with_range(0.01, 20, 0.01) : gtk_hscale_new_with_range(0.01, 20, 0.01);
    gtk_scale_set_digits(GTK_SCALE(scale), 2);
    gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_BOTTOM);
    if (vertical) gtk_widget_set_size_request(scale, -1, 120);
    else gtk_widget_set_size_request(scale, 120, -1);
    if (inVbox) gtk_box_pack_start(GTK_BOX(box), scale, FALSE, FALSE, 2);
    else gtk_box_pack_start(GTK_BOX(box), scale, TRUE, TRUE, 4);
    g_object_set_data(G_OBJECT(scale), keys::Label, label);
    return scale;
}

} // namespace vek
