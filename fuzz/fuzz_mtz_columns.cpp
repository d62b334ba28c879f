// MTZ files read by column labels, as the dedm section takes them: the
// first byte chooses the labels (none as a small molecule, none as a
// macromolecule, the lab line of an amplitude, of a phase set, of a
// reference phase set); the rest is the file.
#include <vector>

#include "FuzzSupport.h"
#include "core/reflections/MtzReading.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    if (size < 1) return 0;
    static const std::vector<std::string> labelSets[] = {
        {}, {}, {"H", "K", "L", "F", "SIGF"}, {"H", "K", "L", "F", "SIGF", "PHIC", "FOM", "FC"},
        {"H", "K", "L", "PUB", "F", "SIGF", "PHI", "FOM", "FC"}};
    const unsigned choice = data[0] % 5u;
    const std::string file = fuzz::InputFile(data + 1, size - 1, "input.mtz");
    fuzz::Guarded([&] {
        MtzColumnSet set;
        int status = 0;
        ReadMtzColumns(file, labelSets[choice], choice == 1, set, status);
    });
    return 0;
}
