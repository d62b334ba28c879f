// The geometry command lines (RunGeometryLines: atom lists, named planes
// and lines, their distances and angles, torsions, mean points, save,
// dist, angl, tabl, cif, end ...) on a model of five atoms. The first byte chooses the
// model: bit 0 coordinate s.u.s given, bit 1 a connectivity list of four
// bonds, bits 2-3 the cell (0 cubic 10 A, 1 monoclinic, 2 triclinic, 3 a
// cubic cell of 1 A in which every atom is near every other), bit 4 the
// operators of P 1 21 1 (else none); the atoms are carbon, oxygen and
// nitrogen with bond ranges 1.0-1.7 A; the rest is the lines, one a line.
#include "FuzzSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/geometry/GeometryTables.h"

using namespace vek;

namespace {

struct Site {
    const char* Label;
    float X, Y, Z;
};

void SetUpModel(std::uint8_t run) {
    static const float kCells[4][6] = {
        {10, 10, 10, 90, 90, 90}, {8, 11, 9, 90, 103, 90}, {7, 8, 9, 75, 85, 95}, {1, 1, 1, 90, 90, 90}};
    static const Site kSites[5] = {
        {"C1", 0, 0, 0}, {"O1", 0.14f, 0, 0}, {"C2", 0, 0.15f, 0}, {"N1", 0, 0, 0.13f}, {"O2", 0.5f, 0.5f, 0.5f}};
    const float* c = kCells[(run >> 2) & 3];
    float p[13] = {c[0], c[1], c[2], c[3], c[4], c[5]};
    SetCell(p);
    AtomCounts.AtomCount = 5;
    AllocAtomi(1);
    AtomCounts.AtomCount = 5;
    for (std::size_t i = 1; i <= 5; ++i) {
        const Site& s = kSites[i - 1];
        Atomi.AtPosition(1, i) = s.X;
        Atomi.AtPosition(2, i) = s.Y;
        Atomi.AtPosition(3, i) = s.Z;
        Atomi.AtLabel.Set(i, s.Label);
        for (std::size_t k = 1; k <= 3; ++k)
            Atomi.AtXyzSu(k, i) = (run & 1) ? 0.001f * static_cast<float>(k) : 0.0f;
    }
    CrystalData.nSpecies = 3;
    const char* symbols[3] = {"C   ", "O   ", "N   "};
    for (int sp = 1; sp <= 3; ++sp) {
        CrystalData.speciesSymbol(sp) = symbols[sp - 1];
        CrystalData.speciesZ(sp) = 5 + sp;
        CrystalData.speciesContactRadius(sp) = 1.6f;
        for (int other = 1; other <= 3; ++other) {
            const auto k = static_cast<std::size_t>(((other - 1) * kMaxSpecies + (sp - 1)) * 2);
            CrystalData.bondLimits[k] = 1.0f;
            CrystalData.bondLimits[k + 1] = 1.7f;
        }
    }
    for (std::size_t i = 1; i <= 5; ++i) {
        const char element = kSites[i - 1].Label[0];
        Atomi.AtCode(i) = (element == 'C' ? 1 : element == 'O' ? 2 : 3) * 10000 + static_cast<int>(i);
    }
    SymmetryData.generalPositionCount = 0;
    if (run & 16) {
        SymmetryData.generalPositionCount = 2;
        SymmetryData.rot(1) = Mat3i::Identity();
        SymmetryData.trans(1) = {0, 0, 0};
        SymmetryData.rot(2) = Mat3i::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1);
        SymmetryData.trans(2) = {0, 0.5f, 0};
        SymmetryData.opText(1) = "x,y,z";
        SymmetryData.opText(2) = "-x,y+1/2,-z";
    }
    auto& list = Atomi.AtBondList;
    if (list.allocated() && list.size() >= 1) {
        list(1) = 0;
        static const int kBonds[4][2] = {{1, 2}, {1, 3}, {1, 4}, {3, 4}};
        if ((run & 2) && Atomi.BondWords() >= 3 * 4 + 1) {
            list(1) = 4;
            for (std::size_t k = 1; k <= 4; ++k) {
                list(3 * k - 1) = kBonds[k - 1][0];
                list(3 * k) = kBonds[k - 1][1];
                list(3 * k + 1) = 1;
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    if (size == 0)
        return 0;
    // The lines change no atom: the model is set up again only for
    // another first byte.
    static int model = -1;
    if (model != data[0]) {
        SetUpModel(data[0]);
        model = data[0];
    }
    GeometryState.Reset();
    // "cif" writes its loops beside this name, in the target's scratch
    // folder.
    GeometryState.ProjectBinaryName = "fuzz_geometry.bin";
    const std::vector<std::string> lines = fuzz::InputLines(data + 1, size - 1);
    fuzz::Guarded([&] {
        int32_t status = 0;
        RunGeometryLines(lines, status);
    });
    return 0;
}
