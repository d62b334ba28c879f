// Reflection files, free format and formatted (the format given or guessed
// from the first line), read and merged in P 1 21 1 as the data section
// does. The first byte of the input chooses the format and the kind of
// value; the rest is the file.
#include <string>

#include "FuzzSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Merging.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/WorkFile.h"
#include "core/util/Text.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    static const bool symmetry = [] {
        const float cell[13] = {7.8f, 10.2f, 13.3f, 90, 109, 90, 0, 0, 0, 0, 0, 0, 0};
        SetCell(cell);
        SymmetryData.SetSymbol("p 1 21 1");
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        return status == 0;
    }();
    if (!symmetry || size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string file = fuzz::InputFile(data + 1, size - 1, "input.hkl");
    DataSettings.Reset();
    ReadingStatistics.Reset();
    ReflectionWorkFile.Clear();
    ResetReflectionBlocks();
    ReflLimits.Reset();
    auto& S = DataSettings;
    S.ReflectionFileName = Padded(file, 256);
    S.SigmaState = (mode & 1) ? 1 : 0;
    S.AmplitudeKind = (mode & 2) ? 2 : 1;
    S.FormatGuess = (mode & 12) == 4 ? 1 : 0;
    const std::string format = (mode & 12) == 8 ? "free" : "(3i4,2f8.2)";
    fuzz::Guarded([&] {
        std::string f = Padded(format, 80);
        int count = 0, status = 0, independent = 0;
        ReadAndMergeReflections(f, count, status, independent);
    });
    return 0;
}
