#include "core/refine/LigandOutput.h"

#include <algorithm>
#include <cstdlib>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/ModelCounts.h"
#include "core/data/ZubiModel.h"
#include "core/model/PdbWriter.h"
#include "core/refine/LigandTemplates.h"
#include "core/util/FileHandle.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

constexpr int kLigandPdbUnit = 36;

} // namespace

std::string WriteLigandPdb(const LigandSearchModel& host, const std::string& stem, int32_t& status) {
    const std::string name = stem + "_vek.pdb";
    const int n = static_cast<int>(host.Host.size());
    auto& z = ZubiModel;
    if (ImportState.ModelSlotCount < 1)
        ImportState.ModelSlotCount = 1;
    AllocZubiModel(0);
    const int32_t savedCurrent = CurrentModel;
    const int slots = static_cast<int>(z.ModelAtomCount.size());
    std::vector<int32_t> savedCopies;
    for (int m = 1; m <= slots; ++m)
        savedCopies.push_back(ModelCopyCount.Get(m));
    int32_t st = 0;
    if (z.RecordsAllocated && !z.ModelRecords.empty() && z.Record(1).Allocated())
        FreeModelRecord(1, st);
    z.ModelAtomCount(1) = n;
    ModelCopyCount.Set(1, 1);
    CurrentModel = 1;
    AllocZubiModel(1);
    const Mat3f f = FractionalFromOrth();
    ModelRecord& r = z.Record(1);
    for (int k = 1; k <= n; ++k) {
        const LigandHostAtom& a = host.Host[static_cast<std::size_t>(k - 1)];
        const auto kk = static_cast<std::size_t>(k);
        for (int i = 1; i <= 3; ++i)
            r.MrAtomLayer5(static_cast<std::size_t>(i), kk, 1) = f(i, 1) * a.X(1) + f(i, 2) * a.X(2) + f(i, 3) * a.X(3);
        r.MrAtomLayer5(4, kk, 1) = a.Height;
        r.MrAtomLayer5(5, kk, 1) = std::fabs(a.Occupancy);
        r.MrAtomLayerA(kk, 1) = std::abs(a.Species) * 10000;
        r.MrAtomLayerB(kk, 1) = a.B;
        std::string atom = a.Name, residue = a.Residue;
        atom.resize(4, ' ');
        residue.resize(4, ' ');
        BlanksToChar(atom, 2, '_');
        BlanksToChar(residue, 2, '_');
        r.MrAtomText4a.Set(kk, 1, atom);
        r.MrAtomText4b.Set(kk, 1, residue);
        r.MrAtomLayerC(kk, 1) = a.ResidueNumber;
    }
    for (int m = 2; m <= slots; ++m)
        ModelCopyCount.Set(m, 0);

    std::string written;
    int32_t io = 0;
    if (OpenUnit(kLigandPdbUnit, name, 0, 1, io) == 0) {
        int32_t unit = kLigandPdbUnit, u1 = 0, u2 = 0, titles = 0, selection = 0;
        const int32_t keep = PdbWriterInputs.KeepZeroResidueNumbers;
        PdbWriterInputs.KeepZeroResidueNumbers = 1;
        WritePdbFile(unit, u1, u2, titles, selection);
        PdbWriterInputs.KeepZeroResidueNumbers = keep;
        CloseWorkUnit(kLigandPdbUnit);
        written = name;
    } else {
        status = -std::max(io, 1);
        WriteListing(" The ligand model file " + name + " cannot be written.");
    }
    for (int m = 2; m <= slots; ++m)
        ModelCopyCount.Set(m, savedCopies[static_cast<std::size_t>(m - 1)]);
    CurrentModel = savedCurrent;
    return written;
}

} // namespace vek
