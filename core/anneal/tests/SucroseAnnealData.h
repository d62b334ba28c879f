// The sucrose fixture of the annealing tests: cell, the 23 atoms not
// hydrogen, and the observed amplitudes to 1.3 A with cctbx's |Fc|.
#pragma once

#include "core/anneal/AnnealModel.h"

#include <fstream>
#include <string>
#include <vector>

namespace vek {

struct SucroseData {
    float cell[6]{};
    std::vector<AnnealAtom> atoms;
    std::vector<AnnealReflection> reflections;
    std::vector<float> cctbxFc;
};

inline bool ReadSucrose(SucroseData& d) {
    std::ifstream in(std::string(VEK_SOURCE_DIR) + "/core/anneal/tests/fixtures/sucrose_anneal.txt");
    std::string word;
    int n = 0;
    if (!(in >> word) || word != "CELL") return false;
    for (float& c : d.cell) in >> c;
    in >> word >> n;
    for (int i = 0; i < n; ++i) {
        AnnealAtom a;
        float x, y, z;
        in >> a.Label >> a.AtomicNumber >> x >> y >> z >> a.Biso;
        a.Position = Vec3f(x, y, z);
        d.atoms.push_back(a);
    }
    in >> word >> n;
    for (int i = 0; i < n; ++i) {
        AnnealReflection r;
        float fc = 0;
        in >> r.Hkl[0] >> r.Hkl[1] >> r.Hkl[2] >> r.Fobs >> fc;
        d.reflections.push_back(r);
        d.cctbxFc.push_back(fc);
    }
    return static_cast<bool>(in) && d.atoms.size() == 23u;
}

} // namespace vek
