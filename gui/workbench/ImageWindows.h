// Picture and chart windows of the main window: dialogs whose drawing area
// has its own offscreen surface, which the core draws into instead of the
// graphics area, shows, hides, saves as PNG and closes by window kind.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// Description of one image window.
struct ImageWindowSpec {
    std::string title;
    std::array<const char*, 3> images{};  // button images
    std::array<const char*, 3> labels{};  // button labels (mnemonics)
    int buttonCount = 0;                  // 0-3
    int width = 0;                        // drawing-area width in pixels
    int height = 0;                       // negative: automatic; written back with the height used
    std::array<GCallback, 3> handlers{};  // "clicked" handlers of the buttons
    std::array<gpointer, 3> data{};
};

struct ImageWindowStateBlock {
    GtkWidget* slot = nullptr;       // last window built for kinds 1, 2 and 11
    GtkWidget* current = nullptr;    // current image window
    std::vector<GtkWidget*> list;    // every window built for kinds 1 and 11
    void Reset() { *this = ImageWindowStateBlock{}; }
};
extern ImageWindowStateBlock ImageWindows;

// Size of an image-window area for a requested width and height on a
// monitor of the given width. An automatic height (negative) is 0.65 times
// the width actually visible, at most 400 pixels; a width above two thirds
// of the monitor is then shown in a horizontally scrolled window that wide.
struct ImageAreaLayout {
    int height = 0;
    bool automatic = false;   // tooltip regions are followed
    bool scrolled = false;
    int dialogWidth = -1;     // fixed dialog width when scrolled
};
ImageAreaLayout ImageAreaSize(int width, int height, int monitorWidth);

// File name of a saved picture: the project's binary file name up to its
// first '.', then "_Wilson.png" (number 0), "_Wilson<n>.png" (n > 0) or
// "_Spot<n>.png" (n < 0).
std::string SavedPictureName(const std::string& projectBinName, int number);

GtkWidget* BuildImageWindow(ImageWindowSpec& request);

// The service the core reaches its windows through. Kinds: 1 chart window
// (width first, height second; the height used comes back in second),
// 2 viewer window, 3 draw on the graphics area, 4 draw on the window again,
// 5 close, 11 hidden chart window, 33 save as the project's picture,
// -100 save under the text, close and show the saved picture. 0, or -1 when
// the request cannot be honoured (a second viewer, restoring a closed one,
// a picture that cannot be written).
int ImageWindowService(int kind, int& first, int& second, const char* text);

void OnImageWindowHide(GtkWidget* button, gpointer data);
void OnImageWindowClose(GtkWidget* button, gpointer data);

int FindImageWindow(GtkWidget* window);
void RememberImageWindow(GtkWidget* window);
void ForgetImageWindow(GtkWidget* window);
void DestroyImageWindows();

// The chart-window service of the chart layer: the side view of the main
// window (the message area's drawing area, or a separate view window while
// the message area is hidden). Kinds: 1 open, 3 draw on the graphics area,
// 4 draw on the chart window, 5 close.
int ChartWindowService(int kind, int width, int height, const char* text);

} // namespace vek
