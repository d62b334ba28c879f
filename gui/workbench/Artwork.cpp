// Pictures drawn at run time: simple flat icons with a short mark, a welcome
// picture of a small crystal structure in its cell, and the busy indicator.
#include "gui/workbench/Artwork.h"

#include <cairo.h>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace vek {

namespace {

struct IconSpec {
    const char* name;  // file name
    const char* mark;  // short text drawn on the icon
    double r, g, b;    // background
};

// Toolbar, menu and dialog icons.
const IconSpec Icons[] = {
    {"filenew.png", "N", 0.20, 0.45, 0.75},     {"openvek.png", "V", 0.15, 0.55, 0.35},
    {"openbin.png", "P", 0.55, 0.40, 0.15},     {"void.png", "", 0.85, 0.85, 0.85},
    {"importb.png", "In", 0.35, 0.35, 0.60},    {"exportb.png", "Ex", 0.60, 0.35, 0.35},
    {"save.png", "S", 0.10, 0.40, 0.70},        {"restore.png", "R", 0.40, 0.55, 0.20},
    {"output.png", "Out", 0.35, 0.35, 0.35},    {"summary.png", "Su", 0.45, 0.30, 0.55},
    {"camera.png", "HC", 0.30, 0.30, 0.30},     {"quit.png", "X", 0.75, 0.15, 0.15},
    {"font_ico.png", "F", 0.50, 0.25, 0.50},    {"alien.png", "Al", 0.25, 0.50, 0.50},
    {"build.png", "B", 0.55, 0.45, 0.20},       {"plot_ico.png", "St", 0.20, 0.50, 0.60},
    {"ovix.png", "3D", 0.10, 0.30, 0.60},       {"contour.png", "Mv", 0.15, 0.45, 0.45},
    {"2D_contour.png", "2D", 0.25, 0.55, 0.30}, {"best_trial.png", "R%", 0.60, 0.50, 0.10},
    {"re-compute.png", "Rc", 0.40, 0.40, 0.65}, {"new_trials.png", "Nt", 0.55, 0.30, 0.30},
    {"sa.png", "SA", 0.70, 0.40, 0.10},         {"lsq1_ico.png", "LS", 0.10, 0.50, 0.40},
    {"lsqinfo_ico.png", "Li", 0.30, 0.55, 0.50}, {"thf_ani2.gif", "B", 0.55, 0.20, 0.40},
    {"fourier_ico.png", "Fo", 0.20, 0.35, 0.65}, {"compare.png", "Cm", 0.45, 0.45, 0.25},
    {"checkforupdate.png", "Up", 0.20, 0.55, 0.25}, {"help_content.png", "?", 0.20, 0.40, 0.70},
    {"keyb_ico.png", "Kb", 0.40, 0.40, 0.40},   {"info_about.png", "i", 0.15, 0.35, 0.70},
    {"labon.png", "Lb", 0.30, 0.45, 0.30},      {"terminal.png", ">_", 0.10, 0.10, 0.10},
    {"fourier.png", "Fo", 0.20, 0.35, 0.65},    {"who.png", "?", 0.45, 0.35, 0.60},
    {"relabel.png", "Sp", 0.50, 0.35, 0.20},    {"back.png", "<", 0.35, 0.35, 0.35},
    {"ok_idrogeni.png", "H", 0.20, 0.55, 0.30}, {"levels.png", "Lv", 0.25, 0.45, 0.55},
    {"contour_limiti.png", "Lm", 0.25, 0.40, 0.50}, {"modelcont.png", "M", 0.45, 0.30, 0.45},
    {"cellon.png", "C", 0.35, 0.45, 0.55},      {"zoom_in.png", "+", 0.30, 0.45, 0.30},
    {"zoom_out.png", "-", 0.45, 0.30, 0.30},    {"zoom_normal.png", "=", 0.35, 0.35, 0.45},
    {"alonga.png", "a", 0.60, 0.20, 0.20},      {"alongb.png", "b", 0.20, 0.55, 0.20},
    {"alongc.png", "c", 0.20, 0.30, 0.65},      {"prev_layer.png", "<<", 0.40, 0.40, 0.50},
    {"next_layer.png", ">>", 0.40, 0.40, 0.50}, {"multi_layer.png", "ML", 0.45, 0.40, 0.35},
    {"gridon.png", "#", 0.35, 0.35, 0.35},      {"go.png", "Go", 0.15, 0.55, 0.20},
    {"cassaforte_chiusa.png", "L", 0.45, 0.45, 0.45}, {"cassaforte_aperta.png", "U", 0.55, 0.55, 0.55},
    {"closep.png", "P", 0.40, 0.30, 0.55},      {"ok.png", "OK", 0.15, 0.55, 0.25},
    {"viewmol.png", "3D", 0.10, 0.30, 0.60},    {"nextgr.png", ">|", 0.35, 0.45, 0.35},
    {"stopr.png", "St", 0.75, 0.15, 0.15},      {"cancel.png", "X", 0.70, 0.20, 0.20},
    {"close.png", "X", 0.45, 0.45, 0.45},       {"apply.png", "Y", 0.15, 0.55, 0.25},
    {"infodialog.png", "i", 0.15, 0.35, 0.70},  {"warningdialog.png", "!", 0.85, 0.60, 0.10},
    {"questiondialog.png", "?", 0.20, 0.45, 0.75}, {"errordialog.png", "X", 0.75, 0.15, 0.15},
    {"hand.png", "", 0.95, 0.95, 0.95},         {"model_settings.png", "G", 0.30, 0.45, 0.55},
    {"mr-vek.png", "K", 0.55, 0.05, 0.10},      {"browse22.png", "...", 0.40, 0.40, 0.40},
    {"editor.png", "Ed", 0.30, 0.40, 0.55},     {"quit32.png", "X", 0.75, 0.15, 0.15},
    {"filenew32.png", "N", 0.20, 0.45, 0.75},   {"fileopen32.png", "O", 0.55, 0.40, 0.15},
    {"filesave32.png", "S", 0.10, 0.40, 0.70},  {"filesaveas32.png", "S+", 0.10, 0.40, 0.70},
    {"fileprint32.png", "P", 0.35, 0.35, 0.35}, {"filefind32.png", "F", 0.45, 0.35, 0.60},
    {"font.png", "A", 0.40, 0.40, 0.40},        {"next.png", ">", 0.30, 0.45, 0.30},
    {"previous.png", "<", 0.30, 0.45, 0.30},    {"edit.png", "Ed", 0.30, 0.40, 0.55},
    {"preview.png", "Pv", 0.35, 0.45, 0.55},    {"vchain.png", "oo", 0.35, 0.45, 0.35},
    {"vchain_broken.png", "o o", 0.55, 0.40, 0.35},
    {"vuoto.png", "", 0.85, 0.85, 0.85},        {"corrente.png", ">", 0.15, 0.50, 0.31},
    // The 3D viewer's menus and tool bars.
    {"delete.png", "Del", 0.70, 0.25, 0.20},    {"bondoff.png", "-B", 0.55, 0.35, 0.30},
    {"delat.png", "DA", 0.65, 0.30, 0.25},      {"rename_ico.png", "Rn", 0.40, 0.40, 0.55},
    {"renumber.png", "12", 0.40, 0.40, 0.55},   {"sort.png", "So", 0.35, 0.45, 0.40},
    {"bondon.png", "+B", 0.30, 0.50, 0.35},     {"selecton.png", "S", 0.55, 0.45, 0.15},
    {"selectoff.png", "M", 0.35, 0.45, 0.55},   {"preview22.png", "Z", 0.30, 0.45, 0.30},
    {"area.png", "All", 0.45, 0.45, 0.25},      {"selectnone.png", "No", 0.45, 0.45, 0.45},
    {"sel_invert.png", "Inv", 0.45, 0.35, 0.45}, {"advanced.png", "Pr", 0.35, 0.35, 0.50},
    {"right_arrow.png", ">", 0.30, 0.45, 0.30}, {"symmon.png", "Sy", 0.35, 0.35, 0.60},
    {"regroup.png", "As", 0.40, 0.45, 0.35},    {"moveatoms.png", "Mv", 0.45, 0.40, 0.30},
    {"reset.png", "R", 0.35, 0.45, 0.55},       {"rotate.png", "Ro", 0.35, 0.45, 0.55},
    {"xplus.png", "X+", 0.60, 0.25, 0.25},      {"xminus.png", "X-", 0.60, 0.25, 0.25},
    {"yplus.png", "Y+", 0.25, 0.55, 0.25},      {"yminus.png", "Y-", 0.25, 0.55, 0.25},
    {"zplus.png", "Z+", 0.25, 0.35, 0.65},      {"zminus.png", "Z-", 0.25, 0.35, 0.65},
    {"laboff.png", "Lb", 0.45, 0.45, 0.45},     {"labh.png", "LH", 0.30, 0.45, 0.30},
    {"showhide.png", "SH", 0.40, 0.40, 0.40},   {"poly.png", "Po", 0.50, 0.35, 0.55},
    {"contacts.png", "Ct", 0.35, 0.45, 0.55},   {"hydro_ico.png", "H", 0.85, 0.85, 0.85},
    {"skelon.png", "Bb", 0.40, 0.45, 0.35},     {"bondsett.png", "Bs", 0.40, 0.40, 0.50},
    {"complete.png", "Cp", 0.35, 0.50, 0.40},   {"regularize.png", "Rg", 0.35, 0.50, 0.40},
    {"enan.png", "En", 0.50, 0.35, 0.45},       {"transform.png", "Tr", 0.40, 0.40, 0.55},
    {"showall.png", "Ov", 0.35, 0.40, 0.55},    {"info_icon.png", "i", 0.15, 0.35, 0.70},
    {"infostru.png", "iS", 0.15, 0.35, 0.70},   {"numtab.png", "#", 0.35, 0.35, 0.45},
    {"bonddist.png", "d", 0.35, 0.45, 0.35},    {"angles.png", "A", 0.45, 0.35, 0.35},
    {"tangles.png", "T", 0.45, 0.35, 0.55},     {"barchart.png", "Br", 0.40, 0.45, 0.30},
    {"mapinfo.png", "iM", 0.30, 0.40, 0.55},    {"geometry.png", "G", 0.35, 0.45, 0.40},
    {"dist_sfe.png", "Sf", 0.40, 0.40, 0.55},   {"eraser.png", "Er", 0.60, 0.55, 0.55},
    {"mirino.png", "+", 0.55, 0.30, 0.30},      {"distances.png", "D", 0.35, 0.45, 0.35},
    {"undo.png", "<-", 0.35, 0.40, 0.50},       {"redo.png", "->", 0.35, 0.40, 0.50},
    {"curs.png", "", 0.95, 0.95, 0.95},
};

bool WriteIcon(const fs::path& path, const IconSpec& icon, int size) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    double r = size * 0.18, w = size - 2.0;
    // Rounded square.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 1 + w - r, 1 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, 1 + w - r, 1 + w - r, r, 0, M_PI / 2);
    cairo_arc(cr, 1 + r, 1 + w - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, 1 + r, 1 + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
    cairo_pattern_t* grad = cairo_pattern_create_linear(0, 0, 0, size);
    cairo_pattern_add_color_stop_rgb(grad, 0, std::min(1.0, icon.r + 0.25), std::min(1.0, icon.g + 0.25),
                                     std::min(1.0, icon.b + 0.25));
    cairo_pattern_add_color_stop_rgb(grad, 1, icon.r, icon.g, icon.b);
    cairo_set_source(cr, grad);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(grad);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (*icon.mark) {
        cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        double fs = std::strlen(icon.mark) > 2 ? size * 0.36 : std::strlen(icon.mark) > 1 ? size * 0.44 : size * 0.6;
        cairo_set_font_size(cr, fs);
        cairo_text_extents_t e;
        cairo_text_extents(cr, icon.mark, &e);
        cairo_move_to(cr, (size - e.width) / 2 - e.x_bearing, (size - e.height) / 2 - e.y_bearing);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_show_text(cr, icon.mark);
    }
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

void Ball(cairo_t* cr, double x, double y, double r, double cr_, double cg, double cb) {
    cairo_pattern_t* p = cairo_pattern_create_radial(x - 0.35 * r, y - 0.35 * r, r * 0.1, x, y, r);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 0.5, cr_, cg, cb);
    cairo_pattern_add_color_stop_rgb(p, 1, cr_ * 0.55, cg * 0.55, cb * 0.55);
    cairo_set_source(cr, p);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A rock-salt-like cell in an oblique projection, with the program's name.
bool WriteWelcome(const fs::path& path, int w, int h, bool splash) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    if (splash) {
        cairo_set_source_rgb(cr, 0.12, 0.02, 0.05);
        cairo_paint(cr);
    }
    double a = h * 0.42, ox = w * 0.08, oy = h * 0.86, dx = a * 0.45, dy = -a * 0.32;
    auto P = [&](double i, double j, double k, double& x, double& y) {
        x = ox + i * a + k * dx;
        y = oy - j * a + k * dy;
    };
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    const int edges[12][6] = {{0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 1, 0},
                              {1, 0, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 0}, {0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1},
                              {0, 0, 1, 0, 1, 1}, {1, 1, 0, 1, 1, 1}, {1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}};
    for (const auto& e : edges) {
        double x1, y1, x2, y2;
        P(e[0], e[1], e[2], x1, y1);
        P(e[3], e[4], e[5], x2, y2);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    }
    cairo_stroke(cr);
    // Back to front: larger k first.
    for (int k = 2; k >= 0; --k)
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 2; ++i) {
                double x, y;
                P(i * 0.5, j * 0.5, k * 0.5, x, y);
                bool anion = (i + j + k) % 2 == 0;
                if (anion) Ball(cr, x, y, a * 0.11, 0.25, 0.75, 0.35);
                else Ball(cr, x, y, a * 0.07, 0.85, 0.75, 0.20);
            }
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.2);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, w * 0.52, h * 0.38);
    cairo_show_text(cr, "Korvan");
    cairo_set_font_size(cr, h * 0.06);
    cairo_move_to(cr, w * 0.52, h * 0.49);
    cairo_show_text(cr, "crystal structures");
    cairo_move_to(cr, w * 0.52, h * 0.56);
    cairo_show_text(cr, "from diffraction data");
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Busy indicator, state 0-5: a small face whose colour and mouth tell the
// state (1 idle green smile, 2 failure red frown, 3 computing amber, 5 a
// dialog is open blue). Written as PNG data; the image loader goes by content.
bool WriteIndicator(const fs::path& path, int state) {
    const double colours[6][3] = {{0.6, 0.6, 0.6}, {0.2, 0.7, 0.25}, {0.85, 0.15, 0.15},
                                  {0.95, 0.65, 0.1}, {0.5, 0.5, 0.5}, {0.2, 0.45, 0.85}};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    cairo_t* cr = cairo_create(s);
    Ball(cr, 20, 10, 9, colours[state][0], colours[state][1], colours[state][2]);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_arc(cr, 17, 8, 1.2, 0, 2 * M_PI);
    cairo_arc(cr, 23, 8, 1.2, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.2);
    if (state == 2) cairo_arc_negative(cr, 20, 16, 4, -0.2, -M_PI + 0.2);
    else if (state == 3 || state == 5 || state == 0 || state == 4) {
        cairo_move_to(cr, 16.5, 13.5);
        cairo_line_to(cr, 23.5, 13.5);
    } else cairo_arc(cr, 20, 10.5, 4, 0.3, M_PI - 0.3);
    cairo_stroke(cr);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

} // namespace

std::vector<std::string> ArtworkNames() {
    std::vector<std::string> names;
    for (const auto& i : Icons) names.emplace_back(i.name);
    names.emplace_back("korvanini.png");
    names.emplace_back("veksplash.png");
    names.emplace_back("korvanabout.png");
    for (int s = 0; s < 6; ++s) names.push_back("smil" + std::to_string(s) + ".gif");
    return names;
}

bool EnsureArtwork(const std::string& directory) {
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (!fs::is_directory(directory)) return false;
    fs::path dir(directory);
    for (const auto& i : Icons)
        if (!fs::exists(dir / i.name)) WriteIcon(dir / i.name, i, 24);
    if (!fs::exists(dir / "korvanini.png")) WriteWelcome(dir / "korvanini.png", 520, 300, false);
    if (!fs::exists(dir / "veksplash.png")) WriteWelcome(dir / "veksplash.png", 420, 240, true);
    if (!fs::exists(dir / "korvanabout.png")) WriteWelcome(dir / "korvanabout.png", 260, 150, true);
    for (int s = 0; s < 6; ++s) {
        fs::path p = dir / ("smil" + std::to_string(s) + ".gif");
        if (!fs::exists(p)) WriteIndicator(p, s);
    }
    return true;
}

} // namespace vek
