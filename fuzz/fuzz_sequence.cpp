// The sequence file of a %data section (ReadSequenceFile, FASTA): the first
// byte chooses the run (bits 0-1 molecules 1 to 4, bit 2 anomalous data,
// bit 3 hydrogens added, bit 4 selenium among the anomalous scatterers,
// bits 5-6 equivalent positions 1, 2, 4 or 8); the rest is the file.
#include <vector>

#include "FuzzSupport.h"
#include "core/reflections/Sequence.h"
#include "core/util/Text.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    if (size == 0) return 0;
    const std::uint8_t run = data[0];
    const std::string file = fuzz::InputFile(data + 1, size - 1, "input.fasta");
    ContentContext ctx;
    ctx.NMolecules = 1 + (run & 3);
    ctx.DataKind = (run >> 2) & 1;
    ctx.RunMode = (run >> 3) & 1;
    if (run & 16) ctx.AnomalousTypes.push_back("SE");
    ctx.EquivalentPositions = static_cast<float>(1 << ((run >> 5) & 3));
    SequenceStore.Reset();
    HetGroupList.Reset();
    SequenceStore.FileName = Padded(file, 256);
    fuzz::Guarded([&] {
        SpeciesTable table;
        std::vector<int> perMolecule;
        int flag = 0, status = 0;
        ReadSequenceFile(ctx, flag, table, perMolecule, status);
    });
    return 0;
}
