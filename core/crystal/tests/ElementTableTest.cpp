#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/crystal/ElementTable.h"
#include "core/util/Text.h"

#include <unistd.h>

using namespace vek;

namespace {

std::string InstalledXen() { return std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"; }

std::string WriteTemp(const std::string& name, const std::string& text) {
    const auto dir = std::filesystem::temp_directory_path() / ("vek_xen_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto p = dir / name;
    std::ofstream(p) << text;
    return p.string();
}

std::string Block(const std::string& sym, int z, const std::string& name) {
    return sym + " " + std::to_string(z) + " 12.0 0.77 1.7\n" + "x 1 2 3 4 5 6\nx 7 8 0.5\nmo 0.1 0.2 0\ncu 0.3 0.4 0\n" +
           "e 0 0 0 0 0 0\ne 0 0 0\nn 6.6\nname " + name + "\n";
}

} // namespace

// Every entry of the installed file: f(0) = Σa + c is the number of
// electrons, Z minus the charge (International Tables vol. C, 6.1.1).
TEST(ElementTable, InstalledFileHoldsConsistentScatteringFactors) {
    ASSERT_EQ(ReadElementConfiguration(InstalledXen()), 0);
    ASSERT_GE(ElementTable.count, 112);
    EXPECT_EQ(ElementSymbol(1), "H       ");
    EXPECT_EQ(ElementSymbol(2), "D       ");
    EXPECT_EQ(ElementNumberOfEntry(112), 111);
    int checked = 0;
    for (int p = 1; p <= ElementTable.count; ++p) {
        const auto& e = ElementTable.entries[static_cast<std::size_t>(p)];
        SCOPED_TRACE(e.symbol);
        const float f0 = e.xrayA[0] + e.xrayA[1] + e.xrayA[2] + e.xrayA[3] + e.xrayC;
        if (f0 == 0.f) continue;
        // The Gaussian fits of the heavy elements miss f(0) by up to 0.06.
        EXPECT_NEAR(f0, static_cast<float>(e.atomicNumber - e.charge), 0.1f);
        EXPECT_GT(e.mass, 0.f);
        ++checked;
    }
    EXPECT_GT(checked, 150);
    // Electron form factors: positive and falling with s for every element
    // that has them (H of International Tables vol. C 4.3.2.2: 0.529 at s = 0).
    int electron = 0;
    for (int p = 1; p <= ElementTable.count; ++p) {
        const auto& e = ElementTable.entries[static_cast<std::size_t>(p)];
        auto fe = [&](float s) {
            float f = e.electronC;
            for (int k = 0; k < 4; ++k) f += e.electronA[static_cast<std::size_t>(k)] * std::exp(-e.electronB[static_cast<std::size_t>(k)] * s * s);
            return f;
        };
        if (fe(0) == 0.f) continue;
        ++electron;
        EXPECT_GT(fe(0), fe(0.5f)) << e.symbol;
        EXPECT_GT(fe(0.5f), fe(1.0f)) << e.symbol;
    }
    EXPECT_GT(electron, 90);
    const auto h = ElementRecordOfSymbol("H");
    EXPECT_NEAR(h.electronA[0] + h.electronA[1] + h.electronA[2] + h.electronA[3] + h.electronC, 0.5288f, 0.002f);
    // A few tabulated values (masses IUPAC; b of Fe 9.45 fm).
    EXPECT_NEAR(ElementRecordOfSymbol("fe").mass, 55.845f, 1e-3f);
    EXPECT_NEAR(ElementRecordOfSymbol("Fe").neutronLength, 9.45f, 1e-3f);
    EXPECT_EQ(FindElementByNumberAndCharge(26, 3), FindElementBySymbol("Fe3+"));
    EXPECT_EQ(ElementTable.byNumber[26], FindElementBySymbol("Fe"));
    EXPECT_EQ(std::string(ElementTable.entries[0].symbol), "Q       ");
}

TEST(ElementTable, HeaderCommentsAndLineNumbers) {
    const std::string path = WriteTemp("a.xen", "01.12 test\n9\n#a\n#b\n#c\n" + Block("c", 6, "Carbon") + Block("o", 8, "Oxygen"));
    ASSERT_EQ(ReadElementConfiguration(path), 0);
    EXPECT_EQ(ElementTable.count, 2);
    EXPECT_EQ(ElementSymbol(1), "C       ");
    EXPECT_EQ(std::string(Trimmed(ElementTable.entries[2].name)), "Oxygen");
    EXPECT_FLOAT_EQ(ElementTable.entries[1].xrayB[2], 6.f);
    EXPECT_FLOAT_EQ(ElementTable.entries[1].xrayC, 0.5f);
    EXPECT_FLOAT_EQ(ElementTable.entries[1].dispersion2[1], 0.4f);
}

TEST(ElementTable, FaultyFilesLeaveAnEmptyTable) {
    struct Case {
        const char* what;
        std::string text;
        int line;
    };
    const std::string good = Block("c", 6, "Carbon");
    std::string five = good;
    five.replace(0, five.find('\n'), "c 6 12.0 0.77 1.7 9");
    std::string z112 = good;
    z112.replace(0, z112.find('\n'), "x 112 300 1 1");
    std::string zneg = good;
    zneg.replace(0, zneg.find('\n'), "x -1 300 1 1");
    const Case cases[] = {
        {"five numbers where four are expected", "01.12\n9\n#a\n#b\n#c\n" + five, 6},
        {"atomic number above the index", "01.12\n9\n" + good + z112, 12},
        {"negative atomic number", "01.12\n9\n" + zneg, 3},
        {"a # line after the first block", "01.12\n9\n" + good + "#x\n", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteTemp("bad.xen", c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReadElementConfiguration(path), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Error on reading line " + std::to_string(c.line) + " in configuration file"), std::string::npos) << err;
        EXPECT_EQ(ElementTable.count, 0);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadElementConfiguration("/nonexistent/Vek.xen"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot open: /nonexistent/Vek.xen"), std::string::npos);
}

TEST(ElementTable, ChargesIonsAndLabels) {
    struct ChargeCase {
        const char* text;
        int charge;
    };
    const ChargeCase charges[] = {{"Fe3+", 3}, {"O2-", -2}, {"Fe+3", 3}, {"Cl-", 0}, {"Fe", 0},
                                  {"Na+", 0},  {"Fe 3+", 3}, {"3Fe", 0}, {"Abc", 0}};
    for (const auto& c : charges) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ChargeFromSymbol(c.text), c.charge);
    }
    const std::string path = WriteTemp("ions.xen", "01.12\n9\n" + Block("fe", 26, "Iron") + Block("fe2+", 26, "Iron") +
                                                       Block("fe4+", 26, "Iron") + Block("c", 6, "Carbon") +
                                                       Block("ca", 20, "Calcium"));
    ASSERT_EQ(ReadElementConfiguration(path), 0);
    EXPECT_EQ(ElementTable.byNumber[26], 1);
    EXPECT_EQ(FindElementByNumberAndCharge(26, 2), 2);
    EXPECT_EQ(FindElementByNumberAndCharge(26, 3), 2); // charges 2 and 4 equally far: the first
    EXPECT_EQ(FindElementForIon("Fe2+"), 2);
    EXPECT_EQ(FindElementForIon("Fe+4"), 3);
    EXPECT_EQ(FindElementForIon("Fe3+xx"), 0);
    EXPECT_EQ(FindElementForLabel("CA12"), 5);
    EXPECT_EQ(FindElementForLabel("C12"), 4);
    EXPECT_EQ(FindElementForLabel("   "), 0);
    EXPECT_EQ(ElementSymbol(0), std::string(8, ' '));
    EXPECT_EQ(ElementSymbol(6), std::string(8, ' '));
    EXPECT_EQ(ElementNumberOfEntry(0), 0);
    EXPECT_EQ(ElementRecordOfNumber(112).atomicNumber, 0);
    EXPECT_FLOAT_EQ(ElementRadius(6), 1.7f);
    EXPECT_EQ(DefaultOxidationState(105), 3);
    EXPECT_EQ(DefaultOxidationState(0), 0);
    EXPECT_EQ(DefaultOxidationState(26), 3);
    EXPECT_EQ(HighestOxidationState(76), 8);
    EXPECT_FLOAT_EQ(Electronegativity(9), 3.98f);
    EXPECT_FLOAT_EQ(AtomicVolume(101), 70.f);
    EXPECT_FLOAT_EQ(ElementMassSum({4, 0, 4}, {2, 5, 1}), 36.f);
}
