// The sucrose fixture of the annealing tests: cell, the 23 atoms not
// hydrogen, and the observed amplitudes to 1.3 A with cctbx's |Fc|.
#pragma once

#include "core/anneal/AnnealModel.h"
#include "core/model/Display2D.h"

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

// The annealing problem of the data: the cell's matrices, the operators
// of P 1 21 1, the reflections with their s², the atoms as they stand.
inline void SucroseProblem(SucroseData& d, AnnealProblem& problem) {
    DisplayCellMatrices(d.cell, problem.Orth, problem.Frac);
    AnnealOperator second;
    second.R = Mat3f::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    second.T = Vec3f(0, 0.5f, 0);
    problem.Operators = {AnnealOperator{}, second};
    // s² from the reciprocal metric: |F^T h|² / 4.
    for (auto& r : d.reflections) {
        const Vec3f h(static_cast<float>(r.Hkl[0]), static_cast<float>(r.Hkl[1]), static_cast<float>(r.Hkl[2]));
        Vec3f s(0, 0, 0);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) s(i) += problem.Frac(j, i) * h(j);
        r.S2 = (s(1) * s(1) + s(2) * s(2) + s(3) * s(3)) / 4.0f;
    }
    problem.Reflections = d.reflections;
    problem.StartingAtoms = d.atoms;
    problem.Atoms = d.atoms;
}

} // namespace vek
