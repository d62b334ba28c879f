// The ray-tracer scene of the viewer's structure (ball-and-stick atoms and
// bonds in the viewer's colours and orientation, optionally the cell
// edges) and the start of the renderer on it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/crystal/CellContents.h"
#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"

namespace vek {

// What the viewer hands over for a scene: per species of the content its
// R, G, B (0 to 1), the cell colour and whether the cell is shown, and the
// view rotation column by column (R11, R21, R31, R12, ...).
struct PovViewParameters {
    std::vector<std::array<float, 3>> SpeciesColour;
    std::array<float, 3> CellColour{1, 1, 1};
    bool CellShown = false;
    std::array<float, 9> Rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The renderer: the program started on a scene (a name searched along PATH
// or a path), as the program settings give it.
struct PovraySettingsBlock {
    std::string Program = "povray";
    void Reset() { *this = PovraySettingsBlock{}; }
};
extern PovraySettingsBlock PovraySettings;

// Writes the scene; ball radii are per species of the content (the
// sphere's radius is half of it). false when the file cannot be written.
bool WriteViewerPovScene(const std::string& file, const AtomArray& atoms, const BondArray& bonds, const CellParams& cell,
                         const ContentList& content, const std::vector<float>& ballRadius, const PovViewParameters& view);

// Starts the renderer on the scene, "+I" followed by the scene's name as
// its one argument, without a shell and without waiting for it. false,
// with the reason in error, when it cannot be started.
bool StartPovray(const std::string& scene, std::string* error = nullptr);

} // namespace vek
