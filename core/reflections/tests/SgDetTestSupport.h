// Fixtures of the space-group determination tests: "# cell a b c al be ga"
// header lines and "h k l F sigF" lines into the cell and SgDetInput.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "core/crystal/CellSetup.h"
#include "core/reflections/SgDetermination.h"

namespace refltest {

// False when the file is missing or holds no reflection.
inline bool LoadSgDetFixture(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    vek::SgDetInput.Reset();
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# cell", 0) == 0) {
            float p[13] = {};
            std::istringstream s(line.substr(6));
            for (int i = 0; i < 6; ++i) s >> p[i];
            vek::SetCell(p);
        } else if (!line.empty() && line[0] != '#') {
            vek::SgDetReflection r;
            std::istringstream s(line);
            s >> r.h >> r.k >> r.l >> r.F >> r.sigF;
            vek::SgDetInput.refl.push_back(r);
        }
    }
    vek::SgDetUpdateLimits();
    return !vek::SgDetInput.refl.empty();
}

} // namespace refltest
