// Shared set-up of the peak-interpretation tests: a crystal with its
// species, the listing on a temporary file, and the sucrose fixture.
#pragma once

#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/TensorRotation.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/peaks/AngleSelection.h"
#include "core/peaks/FragmentGathering.h"
#include "core/peaks/SharedPeaks.h"
#include "core/peaks/PeakInterpretation.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek::peaks_test {

using namespace vek;

struct Species {
    const char* Symbol;
    int Z;
    int InCell;
    float Radius;
};

class PeaksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSymmetryState();
        CrystalData.Reset();
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
    }
    std::string Listing() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string text;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, listing_)) > 0)
            text.append(buf, n);
        return text;
    }
    static void Crystal(const char* symbol, std::array<float, 6> cell,
                        std::initializer_list<Species> species) {
        float p[13] = {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]};
        SetCell(p);
        SymmetryData.SetSymbol(symbol);
        int status = 0;
        DeriveSymmetryOperators(0, Vec3i{0, 0, 0}, status);
        ASSERT_EQ(status, 0);
        int s = 0;
        for (const Species& sp : species) {
            ++s;
            CrystalData.speciesZ(s) = sp.Z;
            CrystalData.speciesInCell(s) = sp.InCell;
            CrystalData.speciesCovRadius(s) = sp.Radius;
            CrystalData.speciesSymbol(s) = std::string(sp.Symbol) + "  ";
            CrystalData.speciesValue(s) = static_cast<float>(sp.Z);
        }
        CrystalData.nSpecies = s;
        for (int i = 1; i <= s; ++i) {
            for (int j = 1; j <= s; ++j) {
                const std::size_t k =
                    static_cast<std::size_t>(((j - 1) * kMaxSpecies + (i - 1)) * 2);
                const float r = CrystalData.speciesCovRadius(i) + CrystalData.speciesCovRadius(j);
                CrystalData.bondLimits[k] = r - 0.3f;
                CrystalData.bondLimits[k + 1] = r + 0.25f;
            }
        }
    }
    std::FILE* listing_ = nullptr;
};

struct SucroseFixture {
    std::array<float, 6> Cell{};
    std::vector<std::string> Element;
    std::vector<Vec3f> Position;
    std::set<std::pair<int, int>> Pairs;
};

inline SucroseFixture ReadSucrose() {
    SucroseFixture f;
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/sucrose_peaks.txt");
    std::string word;
    int n = 0;
    in >> word;
    for (float& c : f.Cell)
        in >> c;
    in >> word >> n;
    for (int i = 0; i < n; ++i) {
        std::string name, el;
        Vec3f x;
        in >> name >> el >> x(1) >> x(2) >> x(3);
        f.Element.push_back(el);
        f.Position.push_back(x);
    }
    in >> word >> n;
    for (int i = 0; i < n; ++i) {
        int a = 0, b = 0;
        in >> a >> b;
        f.Pairs.insert({a, b});
    }
    return f;
}

inline std::set<std::pair<int, int>> PairsOf(const std::vector<int32_t>& bonds) {
    std::set<std::pair<int, int>> out;
    for (int k = 1; k <= bonds[0]; ++k)
        out.insert({bonds[static_cast<std::size_t>(3 * k - 2)],
                    bonds[static_cast<std::size_t>(3 * k - 1)]});
    return out;
}

inline float DirectDistance(const Vec3f& a, const Vec3f& b) {
    float q = 0;
    return MetricLength(CrystalData.metricG, a - b, q);
}


} // namespace vek::peaks_test
