#include "core/maps/FractionalFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/DataSection.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

int32_t WriteModelFra(int32_t mode) {
    const auto& cd = CrystalData;
    const std::string name = std::string(Trimmed(DataSectionContext.ProjectStem)) + ".fra";
    std::ofstream out(name);
    if (!out) {
        WriteListing(" The fractional-coordinate file " + name + " cannot be written");
        return -1;
    }
    const auto& A = Atomi;
    const int32_t n = A.Exists() ? std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(A.Columns())) : 0;
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const int32_t s = A.AtCode(ii) / 10000;
        if (s < 1 || s > std::min(cd.nSpecies, kMaxSpecies)) continue;
        const int32_t z = cd.speciesZ(s);
        const bool take = (mode == 1 && z > 10) || (mode == 2 && z > 1) || mode == 3;
        if (!take) continue;
        out << Padded(cd.speciesSymbol(s), 4).substr(0, 4) << FormatF(FractionalPart(A.AtPosition(1, ii)), 12, 5)
            << FormatF(FractionalPart(A.AtPosition(2, ii)), 12, 5) << FormatF(FractionalPart(A.AtPosition(3, ii)), 12, 5) << "\n";
    }
    return out ? 0 : -1;
}

void ReadFractionalCoordinates(std::string_view fileName) {
    const auto& cd = CrystalData;
    const std::string name(Trimmed(fileName));
    std::ifstream in(name);
    if (!in) {
        WriteListing(" ERROR in file: " + name);
        return;
    }
    struct Entry {
        std::string label;
        int32_t species = 0;
        float x[3] = {0, 0, 0};
        float b = 0;
    };
    std::vector<Entry> atoms;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '\x1a') break;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first);
        if (line[0] == '!' || line[0] == '>') continue;
        std::istringstream words(line);
        Entry e;
        words >> e.label;
        e.label = LowerCaseCopy(e.label).substr(0, std::min<std::size_t>(16, e.label.size()));
        const std::string key = Padded(e.label, 2).substr(0, 2);
        for (int s = 1; s <= std::min(cd.nSpecies, kMaxSpecies); ++s)
            if (LowerCaseCopy(Padded(cd.speciesSymbol(s), 2).substr(0, 2)) == key) e.species = s;
        std::vector<float> v;
        float value = 0;
        while (v.size() < 4 && words >> value) v.push_back(value);
        if (v.size() < 3) continue;
        for (int a = 0; a < 3; ++a) e.x[a] = FractionalPart(v[static_cast<std::size_t>(a)]);
        e.b = v.size() >= 4 ? v[3] : ReflectionCounts.WilsonB;
        atoms.push_back(e);
    }
    const auto n = static_cast<int32_t>(atoms.size());
    if (!Atomi.Exists() || Atomi.Columns() < n) {
        AtomCounts.AtomCount = n;
        AllocAtomi(-1);
    }
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const Entry& e = atoms[ii - 1];
        for (std::size_t a = 1; a <= 3; ++a) Atomi.AtPosition(a, ii) = e.x[a - 1];
        Atomi.AtPosition(4, ii) = static_cast<float>(e.species * 100);
        const float w = SiteWeight(Vec3f(e.x[0], e.x[1], e.x[2]));
        Atomi.AtPosition(5, ii) = w;
        Atomi.AtCode(ii) = e.species * 10000;
        Atomi.AtBiso(ii) = e.b;
        Atomi.AtLabel.Set(ii, Padded(e.label, 16));
    }
    AtomCounts.AtomCount = n;
}

} // namespace vek
