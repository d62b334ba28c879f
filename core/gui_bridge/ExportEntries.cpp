#include "core/gui_bridge/ExportEntries.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/model/AtomArrays.h"
#include "core/model/Display2D.h"
#include "core/model/StructureExport.h"
#include "core/model/StructureFiles.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/util/Text.h"

#include <vector>

namespace vek {

namespace {

struct ExportFormat {
    int code;
    const char* extension;
    int kind; // structure-file kind; 0: no writer in this build
};
const ExportFormat Formats[] = {
    {1, ".res", KindShelx}, {2, ".cry", 0}, {3, ".phs", 0},  {4, ".map", 0},  {5, ".pdb", KindPdb},
    {6, ".fil", 0},         {7, ".ps", 0},  {8, ".plt", 0},  {9, ".sch", 0},  {10, ".mol", KindMol},
    {11, ".xyz", KindXyz},  {12, ".pov", KindPov}, {13, ".cif", KindCif}, {14, ".fhz", KindZMatrix},
};

int AtomCountNow() {
    if (!Atomi.Exists()) return 0;
    const int64_t n = AtomCounts.AtomCount;
    return n > 0 && n <= Atomi.Columns() ? static_cast<int>(n) : 0;
}

// The current model's atoms as records.
AtomArray CurrentAtoms() {
    const int n = AtomCountNow();
    std::vector<Vec3f> xyz(static_cast<std::size_t>(n));
    std::vector<float> b(static_cast<std::size_t>(n)), occupancy(static_cast<std::size_t>(n), 1.0f);
    std::vector<int32_t> species(static_cast<std::size_t>(n));
    std::vector<std::string> labels(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j) {
        const auto i = static_cast<std::size_t>(j);
        xyz[i - 1] = Vec3f{Atomi.AtPosition(1, i), Atomi.AtPosition(2, i), Atomi.AtPosition(3, i)};
        if (Atomi.AtBiso.allocated() && i <= Atomi.AtBiso.size()) b[i - 1] = Atomi.AtBiso(i);
        if (Atomi.AtOccupancy.allocated() && i <= Atomi.AtOccupancy.size()) occupancy[i - 1] = Atomi.AtOccupancy(i);
        species[i - 1] = Atomi.AtCode(i);
        labels[i - 1] = std::string(Trimmed(Atomi.AtLabel.Get(i)));
    }
    AtomArray atoms;
    AtomColumns columns;
    columns.Coordinates = &xyz;
    columns.Biso = &b;
    columns.Occupancy = &occupancy;
    columns.SpeciesCode = &species;
    columns.Label = &labels;
    PackAtomArray(atoms, columns);
    for (AtomRecord& a : atoms) SetAtomicNumberCode(a);
    return atoms;
}

} // namespace

bool HasEllipsoidAtoms() { return Display2D.DisplayAtomCount > 0 && Display2D.CurrentStyle == 8; }

bool HasModelToExport() { return AtomCountNow() > 0; }

bool HasPhasesToExport() { return ReflectionCounts.NStored > 0 && ReflectionCounts.PhasesPresent != 0; }

int ExportStructure(int code, int, std::string& fileName) {
    fileName.clear();
    const ExportFormat* format = nullptr;
    for (const auto& f : Formats)
        if (f.code == code) format = &f;
    if (!format) {
        ShowRunMessage("ERROR", "Unknown export format " + std::to_string(code), 8);
        return -1;
    }
    if (format->kind == 0) {
        ShowRunMessage("Info", std::string("ExportStructure: the ") + format->extension +
                                   " export is not available in this build.", 1);
        return -1;
    }
    std::string stem(Trimmed(WorkFileNames.ProjectStem));
    if (stem.empty()) stem = "struct";
    const std::string folder(Trimmed(ProjectSession.ProjectDirectory));
    const std::string name = (folder.empty() ? std::string() : folder + "/") + stem + format->extension;
    const AtomArray atoms = CurrentAtoms();
    const ERROR_TYPE err = WriteStructureFile(name, atoms, nullptr, format->kind, stem);
    if (err.error) return -1;
    fileName = name;
    return 0;
}

} // namespace vek
