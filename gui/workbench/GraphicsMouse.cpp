#include "gui/workbench/GraphicsMouse.h"

#include "core/data/ModelCounts.h"
#include "core/gui_bridge/FourierEntries.h"
#include "core/gui_bridge/GuiActionEntries.h"
#include "core/data/Molcom.h"
#include "core/gui_bridge/ViewPan.h"
#include "core/util/Text.h"
#include "core/gui_bridge/PickEntries.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/Drawing2D.h"
#include "gui/workbench/FourierDialog.h"
#include "gui/workbench/GraphicsArea.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PickTool.h"
#include "platform/SharedArrays.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace vek {

GraphicsMouseBlock GraphicsMouse;

int PointerCodeOf(guint state) {
    return ((state & GDK_SHIFT_MASK) ? 10 : 0) + ((state & GDK_BUTTON1_MASK) ? 1 : 2);
}

void ClampLabelDrop(int& x, int& y, int width, int height, int labelWidth, int fontHeight) {
    if (x <= 0) x = 2;
    else if (x >= width) x = width - labelWidth;
    if (y <= 0) y = fontHeight;
    else if (y >= height) y = height - fontHeight;
}

gboolean OnGraphicsMotion(GtkWidget*, GdkEventMotion* event, gpointer) {
    if (event->state == 0) return TRUE;
    if (!MainState.interaction) return FALSE;
    GraphicsMouse.released = 0;
    const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
    if (GraphicsMouse.labelMoving) {
        GraphicsMouse.dropX = x;
        GraphicsMouse.dropY = y;
    } else if (FourierCubeShown() && (event->state & GDK_BUTTON1_MASK)) {
        // The cube follows moves of more than 2 pixels across or 3 down.
        if (std::abs(x - Display2DState.LastX) > 2 || std::abs(y - Display2DState.LastY) >= 3) {
            MoveFourierCube(x, y, 2);
            DrawFourierCube();
        }
    } else if (GraphicsMouse.panDrag) {
        int hx = 0, hy = 0;
        if (TranslationHandle(hx, hy) > 0 && (std::abs(x - hx) > 2 || std::abs(y - hy) > 2))
            MoveTranslationHandle(x, y, 2);
    } else {
        MoveWithPointer(x, y, PointerCodeOf(event->state));
    }
    return FALSE;
}

namespace {

GtkWidget* SafeItem() { return MainState.window ? GetWidgetData(MainState.window, "icon_cest") : nullptr; }

void SetCursor(GdkCursorType type) {
    GtkWidget* area = MainState.window ? GetWidgetData(MainState.window, keys::AreaGrafica) : nullptr;
    if (!area || !area->window) return;
    GdkCursor* c = gdk_cursor_new(type);
    gdk_window_set_cursor(area->window, c);
    gdk_cursor_unref(c);
}

// The 2D display's label table as the core shares it: label anchors (table
// slot 2), the items' own positions (table slot 1), the label texts and the
// shown flags (column code 1), for items 1..MolcomCount.
struct SharedLabel {
    int32_t* anchor = nullptr; // x, y
    int32_t* atom = nullptr;   // x, y
    int32_t* shown = nullptr;
    const char* text = nullptr; // 60 characters, blank-padded
    std::string Text() const { return std::string(Trimmed(std::string_view(text, SharedTextWidth))); }
};

int SharedLabelCount() {
    const SharedIntTable& anchors = GuiIntTable(2);
    const SharedIntTable& atoms = GuiIntTable(1);
    if (!anchors.base || !atoms.base || !GuiIntColumns().base[0] || !GuiTextColumn()) return 0;
    int n = std::min(Molcom.MolcomCount, std::min(anchors.capacity, atoms.capacity));
    n = std::min(n, GuiIntColumns().extent);
    return std::max(0, std::min(n, GuiTextColumnCount()));
}

// Item i (0-based); false outside the table.
bool LabelAt(int i, SharedLabel& label) {
    if (i < 0 || i >= SharedLabelCount()) return false;
    const SharedIntTable& anchors = GuiIntTable(2);
    const SharedIntTable& atoms = GuiIntTable(1);
    label.anchor = anchors.base + static_cast<std::ptrdiff_t>(i) * anchors.firstExtent;
    label.atom = atoms.base + static_cast<std::ptrdiff_t>(i) * atoms.firstExtent;
    label.shown = GuiIntColumns().base[0] + i;
    label.text = GuiTextColumn() + static_cast<std::ptrdiff_t>(i) * SharedTextWidth;
    return true;
}

int BackgroundIndex() { return MainState.area.background; }
int LabelColourIndex() { return 1 - MainState.area.background; }

int LabelTextWidth(const char* text) {
    if (!GuiFonts.PlotFont || !MainState.window) return GuiFonts.PlotCharWidth * static_cast<int>(std::strlen(text));
    PangoLayout* layout = gtk_widget_create_pango_layout(MainState.window, text);
    pango_layout_set_font_description(layout, GuiFonts.PlotFont);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w;
}

} // namespace

gboolean OnGraphicsButtonRelease(GtkWidget* area, GdkEventButton* event, gpointer) {
    const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
    if (y < 0 && GraphicsMouse.labelMoving) {
        GtkWidget* safe = SafeItem();
        GdkRectangle a{};
        if (safe) a = safe->allocation;
        const int sy = y + a.y + a.height;
        if (safe && GTK_WIDGET_VISIBLE(safe) && x >= a.x && x < a.x + a.width && sy >= a.y && sy < a.y + a.height) {
            gboolean handled = FALSE;
            GdkEvent* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
            g_signal_emit_by_name(safe, "button_release_event", copy, &handled);
            gdk_event_free(copy);
        } else if (SharedLabel label; LabelAt(PickState.selectedLabel, label)) {
            DrawLabelText(label.anchor[0], label.anchor[1], true, label.Text().c_str());
            *label.shown = 1;
            DrawCrossMarker(label.atom[0], label.atom[1], BackgroundIndex());
        }
        return TRUE;
    }
    if (GraphicsMouse.released && !GraphicsMouse.labelMoving && !GraphicsMouse.panDrag) return TRUE;
    GraphicsMouse.released = 1;
    if (GraphicsMouse.labelMoving) {
        DropLabel(0);
    } else if (GraphicsMouse.panDrag) {
        FinishPan(x, y);
    } else {
        EndPointerDrag(1);
    }
    (void)area;
    return TRUE;
}

void DropLabel(int hide) {
    MainState.interaction = 0; // the label is dropped; Ok re-arms the tool
    if (SharedLabel label; LabelAt(PickState.selectedLabel, label)) {
        const std::string text = label.Text();
        if (hide == 0) {
            int x = GraphicsMouse.dropX, y = GraphicsMouse.dropY;
            GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica);
            const int width = area ? area->allocation.width : 0, height = area ? area->allocation.height : 0;
            ClampLabelDrop(x, y, width, height, LabelTextWidth(text.c_str()), GuiFonts.PlotLineHeight);
            DrawLabelText(x, y, true, text.c_str());
            label.anchor[0] = x;
            label.anchor[1] = y;
        } else {
            *label.shown = 0;
        }
        DrawCrossMarker(label.atom[0], label.atom[1], BackgroundIndex());
    }
    SetCursor(GDK_HAND1);
}

gboolean OnSafeEvent(GtkWidget* safe, GdkEventButton* event, gpointer pressed) {
    GraphicsMouse.released = 1;
    if (GPOINTER_TO_INT(pressed)) {
        GraphicsMouse.labelGrabbed = 0;
        if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(safe), "safe-open"))) {
            GtkWidget* menu = gtk_menu_new();
            GtkWidget* restore = gtk_menu_item_new_with_label("Restore hidden labels");
            g_signal_connect(restore, "activate", G_CALLBACK(RestoreHiddenLabels), safe);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), restore);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Cancel"));
            gtk_widget_show_all(menu);
            g_object_set_data(G_OBJECT(safe), "safe-menu", menu);
            gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, event ? event->button : 0,
                           event ? event->time : gtk_get_current_event_time());
        }
    } else if (GraphicsMouse.labelGrabbed) {
        DropLabel(1);
        GraphicsMouse.labelGrabbed = 0;
        ShowSafeImage(safe, true);
    }
    return TRUE;
}

void RestoreHiddenLabels(GtkMenuItem*, gpointer safe) {
    const int n = SharedLabelCount();
    for (int i = 0; i < n; ++i) {
        SharedLabel label;
        if (!LabelAt(i, label) || *label.shown != 0) continue;
        DrawLabelText(label.anchor[0], label.anchor[1], true, label.Text().c_str());
        *label.shown = 1;
    }
    ShowSafeImage(static_cast<GtkWidget*>(safe), false);
}

void FinishPan(int x, int y) {
    GraphicsMouse.panDrag = 0;
    SetCursor(GDK_LEFT_PTR);
    int hx = 0, hy = 0;
    if (TranslationHandle(hx, hy) > 0) {
        MoveTranslationHandle(x, y, 1);
        TranslateView(x - hx, y - hy);
    }
    if (!Refresh2DModel())
        if (GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica)) gtk_widget_queue_draw(area);
}

void DrawLabelText(int x, int y, bool useLabelColour, const char* text) {
    cairo_t* cr = CurrentContext();
    if (!cr || !text || !GuiFonts.PlotFont) return;
    const prim::Rgb16 c = ColourRGB16(useLabelColour ? LabelColourIndex() : BackgroundIndex());
    cairo2d::GdkColour fg;
    fg.red = c.r;
    fg.green = c.g;
    fg.blue = c.b;
    cairo2d::DrawTextBox(cr, x, y - GuiFonts.PlotLineHeight, text, GuiFonts.PlotFont, fg, nullptr, 0);
    InvalidatePlotWindow();
}

void ShowSafeImage(GtkWidget* safe, bool hiddenLabels) {
    if (!safe) return;
    auto* icon = static_cast<GdkPixbuf*>(g_object_get_data(G_OBJECT(safe), hiddenLabels ? keys::Icon2 : keys::Icon1));
    GtkWidget* child = GTK_IS_BIN(safe) ? gtk_bin_get_child(GTK_BIN(safe)) : nullptr;
    if (icon && child && GTK_IS_IMAGE(child)) gtk_image_set_from_pixbuf(GTK_IMAGE(child), icon);
    g_object_set_data(G_OBJECT(safe), "safe-open", GINT_TO_POINTER(hiddenLabels ? 1 : 0));
}

bool DrawCentredLabel(int index, const char* text, bool useLabelColour) {
    SharedLabel label;
    if (!text || !LabelAt(index, label)) return false;
    DrawLabelText(label.anchor[0] - LabelTextWidth(text) / 2, label.anchor[1] + GuiFonts.PlotLineHeight / 4,
                  useLabelColour, text);
    return true;
}

void DrawColouredSegments(const int* x1, const int* y1, const int* x2, const int* y2, const int* colour, int n) {
    cairo_t* cr = CurrentContext();
    if (!MainState.guiUp || !cr) return;
    cairo_set_line_width(cr, 1);
    int current = 0;
    for (int i = 0; i < n; ++i) {
        if (colour[i] != current && colour[i] != 0) {
            current = colour[i];
            SetPlotColour(current, cr);
        }
        cairo_move_to(cr, x1[i] + 0.5, y1[i] + 0.5);
        cairo_line_to(cr, x2[i] + 0.5, y2[i] + 0.5);
        cairo_stroke(cr);
    }
    InvalidatePlotWindow();
}

gboolean OnGraphicsScroll(GtkWidget*, GdkEventScroll* event, gpointer) {
    const int code = event->direction == GDK_SCROLL_UP ? 15 : 16;
    if (AtomCounts.AtomCount <= 0) return TRUE; // no structure shown: nothing to zoom
    while (gtk_events_pending()) gtk_main_iteration();
    RunDisplayCommand(code, 0);
    return TRUE;
}

} // namespace vek
