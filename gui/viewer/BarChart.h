// The "Bar Chart" page of the information dialog: one bar per own atom of
// a model, its height the atom's peak intensity relative to the largest,
// with a dotted line per species of the cell content at the height of its
// atomic number relative to the heaviest one.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <string>
#include <vector>

namespace vek {

struct ViewerModel;

struct BarChartBar {
    int x = 0, y = 0, height = 0;
    int atomicNumber = 0;
    std::string tooltip;
};

struct BarChartLine {
    int y = 0;
    int atomicNumber = 0;
    std::string text; // "%3d <symbol> "
};

struct BarChartLayout {
    int neededWidth = 0; // 20 per atom + 100
    int width = 0;       // the chart's width c
    int height = 0;      // H
    bool scrolls = false;
    int baseline = 0, scale = 0;
    std::vector<BarChartLine> lines;
    std::vector<BarChartBar> bars;
};

// The intensity of own atom j (from 0) and the own-atom count.
int OwnAtomCount(const ViewerModel& m);
float OwnAtomIntensity(const ViewerModel& m, int j);
// The chart of model m in a dialog allocatedWidth pixels wide. No lines
// and no bars when the model has no atoms or no species.
BarChartLayout LayoutBarChart(const ViewerModel& m, int allocatedWidth);
// The tooltip of a bar: the label without blanks, " - Height = " and the
// intensity in 10 characters with 2 decimals.
std::string BarTooltip(const std::string& label, float intensity);

// Adds page 5 to the notebook of the dialog.
void AddBarChartPage(GtkWidget* dialog, GtkWidget* notebook, const PangoFontDescription* font);
// Draws the chart of model m (or of the dialog's "whichModel").
void DrawBarChart(const ViewerModel& m, GtkWidget* dialog);
void RedrawBarChart(GtkWidget* dialog);
// The tooltip text of the bar under (x, y) of the drawing area; empty when
// no bar lies there.
std::string BarChartTooltipAt(GtkWidget* area, int x, int y);
// The chart's picture written as a PNG file; false when there is no chart
// yet or the file cannot be written.
bool SaveBarChartPng(GtkWidget* dialog, const std::string& path);
// "Bar Chart" of the Info menu: the information dialog at page 5.
void OnBarChart(GtkAction* action, gpointer data);

} // namespace vek
