// Solve > "Select among the best R% trials": with more than one kept trial
// a "Best trials" list whose selection previews the trial in the 3D viewer
// and whose Load makes it the current model; otherwise the single trial
// (or the core's message that none was kept) at once.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vek {

void BestTrialsCommand(GtkAction* action, gpointer data);
GtkWidget* ShowBestTrialsDialog(int n, const std::vector<int>& numbers, const std::vector<float>& rPercent,
                                const std::vector<std::string>& texts);
GtkWidget* NewBestTrialsDialog(const std::vector<int>& numbers, int n, const std::vector<float>& rPercent,
                               const std::vector<std::string>& texts);
void FillBestTrialList(int n, GtkWidget* view, const std::vector<int>& numbers, const std::vector<float>& rPercent,
                       const std::vector<std::string>& fileNames, const std::vector<std::string>& spaceGroups);
void OnBestTrialSelected(GtkTreeSelection* selection, gpointer data);
void OnBestTrialLoad(GtkWidget* button, gpointer view);
void OnBestTrialCancel(GtkWidget* button, gpointer data);

} // namespace vek
