// The phase file of one trial ("<stem>_<trial>_PattVLD.txt") read into a
// store of a few reflections, in either layout.
#include "FuzzSupport.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/PhaseFile.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    const std::string stem = fuzz::ScratchDir() + "/trial";
    fuzz::InputFile(data, size, "trial_1_PattVLD.txt");
    ReflectionCounts.Reset();
    ReflectionCounts.nrefl = 4;
    ReflectionStoreSize.nreflDim = 4;
    AllocRiflessi(1);
    const int hkl[4][3] = {{1, 0, 0}, {0, 2, -1}, {1, 1, 1}, {3, -2, 5}};
    for (std::size_t i = 1; i <= 4; ++i) {
        for (std::size_t c = 1; c <= 3; ++c) Riflessi.hkl(c, i) = hkl[i - 1][c - 1];
        Riflessi.phaseCurrent(i) = static_cast<int32_t>(90 * i);
        Riflessi.phaseWeight(i) = 1.0f;
    }
    fuzz::Guarded([&] {
        int32_t status = 0;
        ReadPhaseFile(stem, 1, status);
    });
    return 0;
}
