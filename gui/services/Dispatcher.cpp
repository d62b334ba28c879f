// The drawing-command dispatcher and the installation of the GUI side.
#include "gui/services/Dispatcher.h"

#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "gui/services/BoundedText.h"
#include "gui/services/Console.h"
#include "gui/services/FileSystem.h"
#include "gui/services/MessageService.h"
#include "gui/services/PlotCanvas.h"
#include "gui/services/Primitives.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/Keys.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace vek {

namespace {

int DefaultStartGuiToolkit() {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::printf("GUI cannot be inizialized\n");
        return 1;
    }
    if (!GuiFonts.PlotFont) GuiFonts.PlotFont = pango_font_description_from_string("Sans 10");
    if (!GuiFonts.FixedFont) GuiFonts.FixedFont = pango_font_description_from_string("Monospace 10");
    return 0;
}

void DefaultCloseMainWindow(int exitFlag) {
    GuiSide.MainWindowBuilt = 0;
    // The protein program closes its window but never ends here.
    if (exitFlag && RunFlags.Program != ProgramKind::Pelkar) {
        (void)::unlink("tmp.tmp");
        std::exit(0);
    }
    if (GuiSide.MainWindow) gtk_widget_destroy(GuiSide.MainWindow);
    GuiSide.MainWindow = nullptr;
    DrainPendingEvents();
    if (GuiSide.Waiting && gtk_main_level() > 0) gtk_main_quit();
}

int DefaultPrepareCommandWait(int noWait) {
    // Without a window nobody could store a command: no wait.
    if (!GuiSide.MainWindowBuilt) return 0;
    GuiSide.EventPumping = 0;
    return noWait ? 0 : 1;
}

int DefaultWaitForGuiCommand() {
    gtk_main();
    return GuiSide.GuiCommand;
}

char* DefaultFindPixmapFile(const char* name) {
    if (!name || !*name) return nullptr;
    std::string base = name;
    std::vector<std::string> tries;
    if (base.find('.') == std::string::npos) {
        tries = {base + ".png", base + ".xpm"};
    } else {
        tries = {base};
    }
    for (const std::string& t : tries)
        if (g_file_test(t.c_str(), G_FILE_TEST_IS_REGULAR)) return g_strdup(t.c_str());
    return nullptr;
}

const PangoFontDescription* CurrentFont() {
    return GuiSide.CurrentFontFixed ? GuiFonts.FixedFont : GuiFonts.PlotFont;
}

// Thick line as a four-corner polygon of half-width h about the segment.
void ThickLineCorners(double h, int x0, int y0, int x1, int y1, int xs[4], int ys[4]) {
    const double dx = x1 - x0, dy = y1 - y0;
    double ox, oy;
    if (std::fabs(dx) < 1) {
        ox = h;
        oy = 0;
    } else if (std::fabs(dy) < 1) {
        ox = 0;
        oy = h;
    } else {
        const double m = dx / dy;
        ox = h / std::sqrt(m * m + 1);
        oy = -h * m / std::sqrt(m * m + 1);
    }
    xs[0] = static_cast<int>(x0 - ox);
    ys[0] = static_cast<int>(y0 - oy);
    xs[1] = static_cast<int>(x0 + ox);
    ys[1] = static_cast<int>(y0 + oy);
    xs[2] = static_cast<int>(x1 + ox);
    ys[2] = static_cast<int>(y1 + oy);
    xs[3] = static_cast<int>(x1 - ox);
    ys[3] = static_cast<int>(y1 - oy);
}

void ShadedThickLine(cairo_t* cr, int colour, int s, int x0, int y0, int x1, int y1) {
    const float w = static_cast<float>(s) * 0.5f + 1.0f;
    const prim::Rgb16 c = ColourRGB16(colour);
    const double m = (y1 - y0) != 0 ? static_cast<double>(x1 - x0) / (y1 - y0) : 1.0;
    for (int n = static_cast<int>(w); n >= 1; --n) {
        double ox, oy;
        if (x1 == x0) {
            ox = n;
            oy = 0;
        } else if (y1 == y0) {
            ox = 0;
            oy = n;
        } else {
            ox = n / std::sqrt(m * m + 1);
            oy = -m * n / std::sqrt(m * m + 1);
        }
        const int xs[4] = {static_cast<int>(x0 - ox), static_cast<int>(x0 + ox), static_cast<int>(x1 + ox),
                           static_cast<int>(x1 - ox)};
        const int ys[4] = {static_cast<int>(y0 - oy), static_cast<int>(y0 + oy), static_cast<int>(y1 + oy),
                           static_cast<int>(y1 - oy)};
        const float t = (w - static_cast<float>(n)) / w;
        const prim::Rgb16 shade{static_cast<uint16_t>(prim::ShadeChannel(c.r, 65535, t, 0.9f)),
                                static_cast<uint16_t>(prim::ShadeChannel(c.g, 65535, t, 0.9f)),
                                static_cast<uint16_t>(prim::ShadeChannel(c.b, 65535, t, 0.9f))};
        prim::SetSourceRGB16(cr, shade);
        prim::DrawPolygonPrim(cr, true, xs, ys, 4);
    }
}

void DrawText(cairo_t* cr, int sizeClass, int x, int y, const char* text, int colour) {
    PangoFontDescription* f = prim::SizedFont(GuiFonts.PlotFont, sizeClass);
    prim::DrawTextBox(f, cr, x, y, text, ColourRGB16(colour), nullptr, 0);
    pango_font_description_free(f);
}

// However the main window goes (opcode 0, the window manager, the shell),
// nothing keeps pointing at it or at its graphics area.
void ForgetMainWindow(GtkWidget* window, gpointer) {
    if (GuiSide.MainWindow != window) return;
    GuiSide.MainWindow = nullptr;
    GuiSide.MainWindowBuilt = 0;
    if (PlotCanvas) *PlotCanvas = PlotCanvasRecord{};
}

int OpenGui(int32_t* x, int32_t* y, int32_t* result, const std::string& title) {
    const int started = ShellServices.StartGuiToolkit ? ShellServices.StartGuiToolkit() : DefaultStartGuiToolkit();
    if (started != 0) {
        *result = -1;
        return -1;
    }
    // The viewer program has no graphics area: it only takes the settings.
    const bool viewer = RunFlags.Program == ProgramKind::Ovix;
    if (!viewer && !ShellServices.BuildMainWindow) {
        std::printf("The main window is not available in this build\n");
        *result = -1;
        return -1;
    }
    MessageColours.SetOpenedValues();
    GuiState.OpenedWordA = 374;
    GuiState.OpenedWordB = 15;
    GuiSide.MainWindowBuilt = 1;
    GuiSide.StartHidden = y[1];
    GuiSide.WindowTitle = title;
    GuiSide.RequestedWidth = x[0];
    GuiSide.RequestedHeight = y[0];
    GdkVisual* visual = gdk_screen_get_system_visual(gdk_screen_get_default());
    delete PlotCanvas;
    PlotCanvas = nullptr;
    if (!viewer) {
        PlotCanvas = new PlotCanvasRecord{};
        GuiSide.MainWindow = ShellServices.BuildMainWindow();
        if (GuiSide.MainWindow) {
            g_signal_connect(GuiSide.MainWindow, "destroy", G_CALLBACK(ForgetMainWindow), nullptr);
            if (GuiSide.StartHidden) gtk_widget_hide(GuiSide.MainWindow);
        }
    }

    if (!GuiFonts.PlotFont) GuiFonts.PlotFont = pango_font_description_from_string("Sans 10");
    if (!GuiFonts.FixedFont) GuiFonts.FixedFont = pango_font_description_from_string("Monospace 10");
    prim::GetFontCharSize(GuiFonts.PlotFont, &GuiFonts.PlotCharWidth, &GuiFonts.PlotLineHeight);
    prim::GetFontCharSize(GuiFonts.FixedFont, &GuiFonts.FixedCharWidth, &GuiFonts.FixedLineHeight);
    GtkWidget* area = PlotCanvas ? PlotCanvas->area : nullptr;
    if (GuiSide.MainWindow && area)
        g_object_set_data(G_OBJECT(GuiSide.MainWindow), keys::CurrentWindow, gtk_widget_get_window(area));

    int w = 1, h = 1;
    if (area) {
        w = area->allocation.width;
        h = area->allocation.height;
    }
    x[0] = w;
    y[0] = h;
    x[1] = GuiFonts.PlotCharWidth;
    y[1] = GuiFonts.PlotLineHeight;
    x[2] = y[2] = 0;
    x[3] = 2;
    x[4] = w;
    y[4] = h;
    y[5] = visual ? visual->blue_prec : 0;
    x[6] = GuiState.SymmetryToggle;
    x[7] = GuiState.LabelToggle;
    y[7] = GuiState.BackgroundToggle;
    GuiSide.CurrentFontFixed = 0;
    return 0;
}

int WaitForCommand(int32_t* result, int noWait) {
    if (GuiSide.Waiting) return 0;
    GuiSide.Waiting = 1;
    const int wanted =
        ShellServices.PrepareCommandWait ? ShellServices.PrepareCommandWait(noWait) : DefaultPrepareCommandWait(noWait);
    if (wanted) *result = ShellServices.WaitForGuiCommand ? ShellServices.WaitForGuiCommand() : DefaultWaitForGuiCommand();
    else *result = GuiSide.GuiCommand;
    GuiSide.Waiting = 0;
    return 0;
}

void Unhandled(int op) { std::printf("caso non gestito %d \n", op); }

} // namespace

void StoreGuiCommand(int code) {
    GuiSide.GuiCommand = code;
    if (GuiSide.Waiting && gtk_main_level() > 0) gtk_main_quit();
}

int DispatchDrawCommand(int32_t* x, int32_t* y, int32_t* result, const int32_t* opcode, const int32_t* colour,
                        const int32_t* aux, const char* text, int textSize) {
    const int op = *opcode;
    const int col = *colour;
    const int ax = *aux;
    const int S = *result;
    const std::string t = text ? std::string(text, strnlen(text, static_cast<std::size_t>(textSize))) : std::string();

    // The protein and viewer programs have no project file or text slot to set.
    const bool ownProgram = RunFlags.Program == ProgramKind::Pelkar || RunFlags.Program == ProgramKind::Ovix;
    if (op > 999) {
        if ((op == 2000 || op == 3000) && ownProgram) return 0;
        if (op == 2000) {
            if (ShellServices.SetProjectInputFile) ShellServices.SetProjectInputFile(t.c_str());
        } else if (op == 3000) {
            CopiaStringa(GuiSide.GuiTextSlot, sizeof GuiSide.GuiTextSlot, t.c_str());
        } else {
            Unhandled(op);
        }
        return 0;
    }
    if (op == 999) {
        if (RunFlags.Program == ProgramKind::Ovix) {
            *result = 0;
            return 0;
        }
        return WaitForCommand(result, col);
    }
    if (op < 0) {
        Unhandled(op);
        return 0;
    }
    if (op == 0) {
        if (!GuiSide.MainWindowBuilt || RunFlags.Program == ProgramKind::Ovix) return 0;
        if (ShellServices.CloseMainWindow) ShellServices.CloseMainWindow(col);
        else DefaultCloseMainWindow(col);
        delete PlotCanvas;
        PlotCanvas = nullptr;
        return 0;
    }
    if (op == 1) return OpenGui(x, y, result, t);

    cairo_t* cr = CurrentContext();
    if (!cr) return -1;
    if (!IsListedGuiOpcode(op)) {
        Unhandled(op);
        return 0;
    }
    if (GuiOpcodeSetsColour(op)) SetPlotColour(col, cr);
    // Point counts beyond the shared arrays are cut to them.
    const int count = std::clamp(S, 0, GuiPixelCount);

    switch (op) {
    case 2: prim::DrawPointPrim(cr, x[0], y[0]); break;
    case 3:
        if (x[0] == x[1] && y[0] == y[1]) prim::DrawPointPrim(cr, x[0], y[0]);
        else prim::DrawLinePrim(cr, x[0], y[0], x[1], y[1]);
        break;
    case 4: {
        int xs[4], ys[4];
        ThickLineCorners(static_cast<float>(ax) * 0.5f, x[0], y[0], x[1], y[1], xs, ys);
        prim::DrawPolygonPrim(cr, S != 0, xs, ys, 4);
        break;
    }
    case 5:
        if (x[0] == x[1] && y[0] == y[1]) prim::DrawPointPrim(cr, x[0], y[0]);
        else DottedLine(x[0], y[0], x[1], y[1]);
        break;
    case 6: ShadedThickLine(cr, col, S, x[0], y[0], x[1], y[1]); break;
    case 7: {
        int w = 0, h = 0;
        if (PlotCanvas && PlotCanvas->area) {
            w = PlotCanvas->area->allocation.width;
            h = PlotCanvas->area->allocation.height;
        }
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        break;
    }
    case 8: break;
    case 9: {
        // The text starts 50 + |x0| pixels from the left edge; no marker.
        const int left = x[0] > 0 ? x[0] + 50 : 50 - x[0];
        DrawText(cr, S, left, y[0], t.c_str(), col);
        break;
    }
    case 10: prim::DrawCirclePrim(cr, false, x[0], y[0], S); break;
    case 11:
        SetPlotColour(ax, cr);
        prim::DrawCirclePrim(cr, true, x[0], y[0], S);
        if (col != ax) {
            SetPlotColour(col, cr);
            prim::DrawCirclePrim(cr, false, x[0], y[0], S);
        }
        break;
    case 12:
        prim::SetDash(cr);
        prim::DrawCirclePrim(cr, false, x[0], y[0], S);
        prim::ClearDash(cr);
        break;
    case 13:
        prim::SetDash(cr);
        prim::DrawArcPrim(cr, false, x[0], y[0], S, x[1], y[1]);
        prim::ClearDash(cr);
        break;
    case 14: prim::DrawPolygonPrim(cr, false, x, y, count); break;
    case 15:
        prim::DrawPolygonPrim(cr, true, x, y, count);
        prim::DrawPolygonPrim(cr, false, x, y, count);
        break;
    case 16: prim::DrawPolylinePrim(cr, x, y, count); break;
    case 17: {
        const int w = x[1] - x[0], h = y[1] - y[0];
        if (ax >= 0) {
            SetPlotColour(ax, cr);
            cairo_rectangle(cr, x[0] + 1, y[0] + 1, w - 1, h - 1);
            cairo_fill(cr);
        }
        SetPlotColour(col, cr);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, x[0], y[0], w, h);
        cairo_stroke(cr);
        break;
    }
    case 18: FillGuiTable(ax, col, x, y, t.c_str()); break;
    case 19: {
        char* path = ShellServices.FindPixmapFile ? ShellServices.FindPixmapFile(t.c_str())
                                                  : DefaultFindPixmapFile(t.c_str());
        if (path) {
            cairo_surface_t* img = cairo_image_surface_create_from_png(path);
            if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) prim::DrawImagePrim(cr, img, x[0], y[0]);
            cairo_surface_destroy(img);
            g_free(path);
        }
        break;
    }
    case 20: prim::DrawEllipseArcPrim(cr, false, x[0], y[0], x[1], y[1], x[2], y[2]); break;
    case 21:
        SetPlotColour(ax, cr);
        prim::DrawEllipseArcPrim(cr, true, x[0], y[0], x[1], y[1], x[2], y[2]);
        if (col != ax) {
            SetPlotColour(col, cr);
            prim::DrawEllipseArcPrim(cr, false, x[0], y[0], x[1], y[1], x[2], y[2]);
        }
        break;
    case 22:
        prim::SetDash(cr);
        prim::DrawEllipseArcPrim(cr, false, x[0], y[0], x[1], y[1], x[2], y[2]);
        prim::ClearDash(cr);
        break;
    case 23: prim::DrawArcPrim(cr, true, x[0], y[0], S, x[1], y[1]); break;
    case 25: {
        const int dx = x[0] - x[1], dy = y[0] - y[1];
        const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        if (len == 0) {
            prim::DrawPointPrim(cr, x[1], y[1]);
            break;
        }
        const int n = static_cast<int>(len / 12);
        if (n == 0) {
            prim::DrawCirclePrim(cr, true, x[1], y[1], 6);
            break;
        }
        int px = x[1], py = y[1];
        for (int i = 0; i < n; ++i) {
            prim::DrawCirclePrim(cr, true, px, py, 6);
            px += dx / n;
            py += dy / n;
        }
        break;
    }
    case 29:
        if (x[0] > 0) {
            PangoFontDescription* f = prim::SizedFont(GuiFonts.PlotFont, S);
            prim::DrawVerticalTextPrim(cr, f, x[0], y[0], t.c_str(), ColourRGB16(col), x[1]);
            pango_font_description_free(f);
        }
        break;
    case 30:
        if (S == 1) BeginDepthPicture();
        else FlushDepthPicture(cr);
        break;
    case 31:
        if (x[2] != 0 && y[2] != 0) ShadedBallLit(x[0], y[0], x[1], col, x[2], y[2], y[1]);
        else ShadedBallFlat(x[0], y[0], x[1], col, y[1]);
        break;
    case 32:
        if (S < 0) DottedStick(x[0], y[0], x[1], y[1], col);
        else ShadedStick(x[0], y[0], x[1], y[1], col, ax, S, x[2], x[3], x[5], x[6]);
        break;
    case 33:
        prim::DrawLinePrim(cr, x[0] - S, y[0], x[0] + S, y[0]);
        prim::DrawLinePrim(cr, x[0], y[0] - S, x[0], y[0] + S);
        break;
    case 34:
        prim::DrawLinePrim(cr, x[0] - S, y[0] - S, x[0] + S, y[0] + S);
        prim::DrawLinePrim(cr, x[0] - S, y[0] + S, x[0] + S, y[0] - S);
        break;
    case 40: DrawStarMarker(x[0], y[0], col); break;
    case 44:
        GuiSide.CurrentFontFixed = S == 1 ? 0 : 1;
        x[0] = S == 1 ? GuiFonts.PlotCharWidth : GuiFonts.FixedCharWidth;
        y[0] = S == 1 ? GuiFonts.PlotLineHeight : GuiFonts.FixedLineHeight;
        break;
    case 50: AddTooltipRegion(x[0], y[0], x[1], y[1], col, t.c_str()); break;
    case 70: {
        PangoFontDescription* f = prim::SizedFont(CurrentFont(), x[0]);
        x[0] = prim::MeasureTextWidth(f, t.c_str());
        pango_font_description_free(f);
        break;
    }
    case 80: break;
    case 81:
        if (PlotCanvas && PlotCanvas->area) {
            GtkWidget* top = gtk_widget_get_toplevel(PlotCanvas->area);
            if (GTK_IS_WINDOW(top)) gtk_window_set_title(GTK_WINDOW(top), ToUtf8(t.c_str()).c_str());
        }
        break;
    case 85: GuiSide.EventPumping = S != 0 ? 1 : 0; break;
    case 86: DrainPendingEvents(); break;
    case 90: DrawText(cr, S, x[0], y[0] - GuiFonts.PlotLineHeight, t.c_str(), col); break;
    default: Unhandled(op); break;
    }
    return 0;
}

int DispatchGuiCall(GuiCallArgs& args) {
    return DispatchDrawCommand(args.PixelX.data(), args.PixelY.data(), &args.result, &args.opcode, &args.colour,
                               &args.aux, args.GuiText.data(), GuiTextSize);
}

namespace {
int32_t HookMessageDialog(const char* title, const char* text, int32_t kind) {
    int answer = 0;
    const int k = kind;
    return MessageDialogBridge(title, text, &k, &answer);
}
void HookTimedNotice(const char* title, const char* text, int32_t kind, int32_t ms) {
    const int k = kind, m = ms;
    TimedNotice(title, text, &k, &m);
}
int32_t HookProgress(int32_t op, int32_t i, int32_t n, const char* text) {
    const int o = op, a = i, b = n;
    return ProgressService(nullptr, &o, &a, &b, text);
}
void HookStop(const char* text, int32_t noWait) {
    const int w = noWait;
    StopConsoleBox(text, &w);
}
void HookPause(const char* text, int32_t noWait) {
    const int w = noWait;
    PauseConsoleBox(text, &w);
}
void HookConsole(int32_t op) {
    const int o = op;
    ConsoleControl(&o);
}
int32_t HookInvalidate() { return InvalidatePlotWindow(); }
void HookWritePng(const char* name) { WritePlotPng(name); }
} // namespace

void InstallGuiServices() {
    SetDrawCommandHandler([](GuiCallArgs& args) { return DispatchGuiCall(args); });
    GuiHooks.MessageDialogBridge = HookMessageDialog;
    GuiHooks.TimedNotice = HookTimedNotice;
    GuiHooks.ProgressService = HookProgress;
    GuiHooks.StopConsoleBox = HookStop;
    GuiHooks.PauseConsoleBox = HookPause;
    GuiHooks.ConsoleControl = HookConsole;
    GuiHooks.InvalidatePlotWindow = HookInvalidate;
    GuiHooks.WritePlotPng = HookWritePng;
    GuiHooks.KeyvalToUtf8 = KeyvalToUtf8;
}

} // namespace vek
