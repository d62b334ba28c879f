// The 2D structure display: view window and fit rules on small synthetic
// lists, and the reset and redraw of the sucrose model read through the
// structure import, checked on the recorded drawing commands (every item
// inside the drawing area, farthest atoms painted first, bonds as drawn
// segments), the principal axes against numpy (Debian's python3-numpy) and
// the keep flag of the reset.
#include "core/model/Display2D.h"

#include "ImportTestSupport.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/SymmetryServices.h"
#include "core/model/ModelRecords.h"
#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

class Display2DTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        Display2D.Reset();
        Display2DInputs.Reset();
        Display2DHooks.Reset();
        MessageColours.SetOpenedValues();
        RunFlags.GraphicsWanted = 1;
        AtomCounts.AtomCount = 0;
        AllocMolcom(1);
    }
    void TearDown() override {
        Display2D.Reset();
        ImportFixture::TearDown();
    }
    // A list of atoms at the given positions (display frame), species 2,
    // radius r, no bonds, no construction points.
    static void SyntheticList(const std::vector<Vec3f>& at, float r) {
        auto& d = Display2D;
        d.DisplayAtomCount = static_cast<int32_t>(at.size());
        d.AsymAtomCount = d.DisplayAtomCount;
        d.ExtraPointCount = 0;
        d.BondCount = 0;
        d.ItemSpecies.assign(at.size() + 9, 0);
        for (std::size_t i = 1; i <= at.size(); ++i) {
            SetItemXYZ(static_cast<int32_t>(i), at[i - 1]);
            Molcom.McRadius(i) = r;
            Molcom.McOrder(i) = static_cast<int32_t>(i);
            d.ItemSpecies[i - 1] = 2;
        }
        for (std::size_t i = at.size() + 1; i <= at.size() + 9; ++i) {
            SetItemXYZ(static_cast<int32_t>(i), Vec3f(0, 0, 0));
            Molcom.McRadius(i) = 0;
        }
    }
    void LoadSucrose() {
        AtomArray& atoms = sucroseAtoms_;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(kFixtures + "sucrose.res", 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        SyncMainModelToCore(atoms, bonds);
        ASSERT_EQ(AtomCounts.AtomCount, 45);
        InitModelDisplay();
    }
    AtomArray sucroseAtoms_; // the records as imported, with the file's U
};

// ---------------------------------------------------------------------------
// View window and fit

TEST_F(Display2DTest, FitOfOneAtomAndTheOneAngstromWindow) {
    SyntheticList({Vec3f(0, 0, 0)}, 0.3f);
    Display2D.DeviceRect = {0, 0, 400, 400};
    FitViewWindow2D();
    const auto& l = Display2D.ViewLimits;
    EXPECT_FLOAT_EQ(l[0], -0.3f);
    EXPECT_FLOAT_EQ(l[1], -0.3f);
    EXPECT_FLOAT_EQ(l[2], 0.3f);
    EXPECT_FLOAT_EQ(l[3], 0.3f);
    SetViewWindow2D(1);
    const auto& w = Display2D.ViewWindow;
    EXPECT_NEAR(w[2] - w[0], 1.0f, 1e-6f);
    EXPECT_NEAR(w[3] - w[1], 1.0f, 1e-6f);
    EXPECT_NEAR(w[0] + w[2], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Display2D.PlotScaleX, 400.0f);
}

TEST_F(Display2DTest, FitOfAnEmptyListKeepsTheEmptyLimits) {
    SyntheticList({}, 0.3f);
    Display2D.ModelCentre2D = {5, 5};
    FitViewWindow2D();
    EXPECT_EQ(Display2D.ViewLimits, (std::array<float, 4>{99999, 99999, -99999, -99999}));
    EXPECT_EQ(Display2D.ModelCentre2D, (std::array<float, 2>{0, 0}));
}

TEST_F(Display2DTest, ViewChangeModes) {
    // A 0.3 Å wide window becomes 1 Å wide about its centre and 1/A high;
    // when that is still below 1 Å, 1 high and A wide.
    SyntheticList({Vec3f(0, 0, 0)}, 0.3f);
    struct Case {
        int32_t w, h;
        float width, height;
    };
    for (const Case& c : {Case{100, 200, 1.0f, 2.0f}, Case{200, 100, 2.0f, 1.0f}}) {
        SCOPED_TRACE(c.w);
        Display2D.DeviceRect = {0, 0, c.w, c.h};
        Display2D.ViewWindow = {2.0f, 1.0f, 2.3f, 1.3f};
        SetViewWindow2D(0);
        EXPECT_NEAR(Display2D.ViewWindow[2] - Display2D.ViewWindow[0], c.width, 1e-5f);
        EXPECT_NEAR(Display2D.ViewWindow[3] - Display2D.ViewWindow[1], c.height, 1e-5f);
        EXPECT_NEAR(Display2D.ViewWindow[0] + Display2D.ViewWindow[2], 4.3f, 1e-5f);
        EXPECT_NEAR(Display2D.ViewWindow[1] + Display2D.ViewWindow[3], 2.3f, 1e-5f);
    }
    Display2D.DeviceRect = {0, 0, 200, 100};
    // Mode 4 widens the limits only.
    Display2D.ViewWindow = {-10, -5, 10, 5};
    SetViewWindow2D(1);
    const auto window = Display2D.ViewWindow;
    const float scale = Display2D.PlotScaleX;
    Display2D.ViewLimits = {-1, -1, 1, 1};
    SetViewWindow2D(4);
    EXPECT_EQ(Display2D.ViewWindow, window);
    EXPECT_EQ(Display2D.PlotScaleX, scale);
    EXPECT_NEAR(Display2D.ViewLimits[2] - Display2D.ViewLimits[0], 2.0f * 2.2f, 1e-5f); // aspect 2 over 1.1 high
    // Every fitting mode gives the device aspect.
    for (int mode : {1, 2, 5}) {
        SCOPED_TRACE(mode);
        Display2D.ViewLimits = {-3, -1, 3, 4};
        SetViewWindow2D(mode);
        const auto& w = Display2D.ViewWindow;
        EXPECT_NEAR((w[2] - w[0]) / (w[3] - w[1]), 2.0f, 1e-5f);
    }
}

TEST_F(Display2DTest, ZoomInKeepsTheCentre) {
    Display2D.DeviceRect = {0, 0, 200, 100};
    Display2D.ViewWindow = {0, 0, 20, 10};
    ZoomView2D(6, 10);
    EXPECT_NEAR(Display2D.ViewWindow[0], 2.0f, 1e-5f);
    EXPECT_NEAR(Display2D.ViewWindow[2], 18.0f, 1e-5f);
    EXPECT_NEAR(Display2D.ViewWindow[1], 1.0f, 1e-5f);
    EXPECT_NEAR(Display2D.ViewWindow[3], 9.0f, 1e-5f);
    EXPECT_NEAR(Display2D.PlotScaleX, 200.0f / 16.0f, 1e-4f);
}

TEST_F(Display2DTest, TurnAboutZAndDepthOrder) {
    SyntheticList({Vec3f(1, 0, 0), Vec3f(0, 0, 2), Vec3f(0, 1, -1), Vec3f(0, 0, 0.5f)}, 0.3f);
    Mat3f m;
    TurnView2D(90, 3, m);
    const Vec3f p = ItemXYZ(1);
    EXPECT_NEAR(p(1), 0.0f, 1e-6f);
    EXPECT_NEAR(p(2), 1.0f, 1e-6f);
    EXPECT_NEAR(Display2D.ViewRotation(2, 1), 1.0f, 1e-6f);
    std::vector<int32_t> order;
    for (std::size_t i = 1; i <= 4; ++i) order.push_back(Molcom.McOrder(i));
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 4, 2}));
    // Axis 0 with the identity changes no coordinate.
    Mat3f id = Mat3f::Identity();
    TurnView2D(30, 0, id);
    EXPECT_EQ(Display2D.StepAxis, 0.0f);
    EXPECT_NEAR(ItemXYZ(1)(2), 1.0f, 1e-6f);
}

TEST_F(Display2DTest, ProjectionUsesTheDeviceBottomAndRounding) {
    SyntheticList({Vec3f(1.25f, -0.5f, 3), Vec3f(-1.0f, 0.5f, -2)}, 0.25f);
    Display2D.DeviceRect = {0, 0, 100, 80};
    Display2D.PlotScaleX = Display2D.PlotScaleY = 10;
    Display2D.PlotOffsetX = 2;
    Display2D.PlotOffsetY = 2;
    ProjectDisplayList2D();
    EXPECT_EQ(Molcom.McPixel(1, 1), 33); // (1.25 + 2) * 10 = 32.5 rounds away from zero
    EXPECT_EQ(Molcom.McPixel(2, 1), 80 - 15);
    EXPECT_EQ(Molcom.McPixel(3, 1), 3);  // 2.5
    EXPECT_EQ(Molcom.McPixel(1, 2), 10);
    EXPECT_FLOAT_EQ(Display2D.MeanAtomPixelRadius, 2.5f);
}

// ---------------------------------------------------------------------------
// Reset and redraw of the sucrose model

// A line of the axes triad ends at (40, bottom - 40).
bool TriadLine(const RecordingGateway::Call& c, int32_t bottom) {
    return c.opcode == GuiOpLine && c.x[1] == 40 && c.y[1] == bottom - 40;
}

// The drawing calls (event-pumping switches left out).
std::vector<RecordingGateway::Call> Drawing(const RecordingGateway& g) {
    std::vector<RecordingGateway::Call> out;
    for (const auto& c : g.calls())
        if (c.opcode != GuiOpEventPumping) out.push_back(c);
    return out;
}

TEST_F(Display2DTest, SucroseRedrawInsideTheWindowFarthestFirst) {
    LoadSucrose();
    RecordingGateway gateway;
    Display2D.Display2DOn = 1;
    Display2D.DeviceRect = {0, 0, 640, 480};
    ResetModelDisplay2D(0, 0);
    EXPECT_EQ(Display2D.CurrentStyle, 3);
    ASSERT_EQ(Display2D.DisplayAtomCount, 45);
    ASSERT_FALSE(Drawing(gateway).empty());
    EXPECT_EQ(Drawing(gateway).front().opcode, GuiOpClear);

    // Every shown atom projects inside the drawing area.
    const int32_t n = Display2D.DisplayAtomCount;
    for (int32_t i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(Molcom.McPixel(1, static_cast<std::size_t>(i)), 0);
        EXPECT_LE(Molcom.McPixel(1, static_cast<std::size_t>(i)), 640);
        EXPECT_GE(Molcom.McPixel(2, static_cast<std::size_t>(i)), 0);
        EXPECT_LE(Molcom.McPixel(2, static_cast<std::size_t>(i)), 480);
    }
    // Every line and circle drawn lies inside it too.
    for (const auto& c : gateway.calls()) {
        if (c.opcode == GuiOpLine) {
            for (int k = 0; k < 2; ++k) {
                EXPECT_TRUE(c.x[k] >= 0 && c.x[k] <= 640 && c.y[k] >= 0 && c.y[k] <= 480);
            }
        } else if (c.opcode == GuiOpFilledCircle) {
            EXPECT_TRUE(c.x[0] >= -5 && c.x[0] + c.result <= 645 && c.y[0] >= -5 && c.y[0] + c.result <= 485);
        }
    }

    // The atom symbols ("Simple": a disc of radius 3 in the element colour)
    // come farthest first; hydrogens are hidden.
    std::map<std::pair<int, int>, int32_t> atomAtPixel;
    for (int32_t i = 1; i <= n; ++i)
        atomAtPixel[{Molcom.McPixel(1, static_cast<std::size_t>(i)), Molcom.McPixel(2, static_cast<std::size_t>(i))}] = i;
    std::vector<int32_t> symbolOrder;
    for (const auto& c : gateway.calls())
        if (c.opcode == GuiOpFilledCircle && c.result == 6 && c.colour == c.aux && c.colour != Display2D.BackgroundColour) {
            auto it = atomAtPixel.find({c.x[0] + 3, c.y[0] + 3});
            ASSERT_NE(it, atomAtPixel.end());
            EXPECT_EQ(c.colour, ItemColour(it->second));
            symbolOrder.push_back(it->second);
        }
    int heavy = 0;
    for (int32_t i = 1; i <= n; ++i) heavy += ItemIsHydrogen(i) ? 0 : 1;
    EXPECT_EQ(heavy, 23);
    EXPECT_EQ(static_cast<int>(symbolOrder.size()), heavy);
    for (std::size_t k = 1; k < symbolOrder.size(); ++k)
        EXPECT_LE(ItemXYZ(symbolOrder[k - 1])(3), ItemXYZ(symbolOrder[k])(3)) << k;

    // Bonds between heavy atoms are drawn as two half lines meeting at the
    // midpoint, each in the colour of its end; bonds to hidden hydrogens not.
    std::multiset<std::pair<int, int>> halfStarts;
    for (const auto& c : gateway.calls())
        if (c.opcode == GuiOpLine && !TriadLine(c, 480)) halfStarts.insert({c.x[0], c.y[0]});
    int drawable = 0;
    for (int32_t b = 1; b <= Display2D.BondCount - Display2D.ExtraBondCount; ++b) {
        const int32_t i = Molcom.McBonds(1, static_cast<std::size_t>(b)), j = Molcom.McBonds(2, static_cast<std::size_t>(b));
        if (ItemIsHydrogen(i) || ItemIsHydrogen(j)) continue;
        ++drawable;
        const auto bi = static_cast<std::size_t>(i), bj = static_cast<std::size_t>(j);
        const int mx = (Molcom.McPixel(1, bi) + Molcom.McPixel(1, bj)) / 2;
        const int my = (Molcom.McPixel(2, bi) + Molcom.McPixel(2, bj)) / 2;
        EXPECT_TRUE(halfStarts.count({mx, my}) >= 1) << "bond " << i << "-" << j;
    }
    EXPECT_GT(drawable, 20);
    EXPECT_EQ(std::count_if(gateway.calls().begin(), gateway.calls().end(),
                            [](const auto& c) { return c.opcode == GuiOpLine && !TriadLine(c, 480); }),
              2 * drawable);
    // The axes triad: three 30-pixel axes (shorter when seen at a slant)
    // from the corner 40 pixels in from the left and bottom, lettered.
    std::vector<std::string> letters;
    for (const auto& c : gateway.calls()) {
        if (TriadLine(c, 480)) {
            const double len = std::hypot(c.x[0] - 40, c.y[0] - 440);
            EXPECT_LE(len, 30.8);
        }
        if (c.opcode == GuiOpTextAbove) letters.emplace_back(c.textView());
    }
    EXPECT_EQ(letters, (std::vector<std::string>{"a", "b", "c"}));
    // In the unturned view b of this monoclinic cell is the y axis: its tip
    // stands 30 pixels straight above the corner.
    std::vector<std::pair<int, int>> tips;
    for (const auto& c : gateway.calls())
        if (TriadLine(c, 480)) tips.push_back({c.x[0], c.y[0]});
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_EQ(tips[1], (std::pair<int, int>{40, 410}));
    // Bonds are restored after the pass.
    for (int32_t b = 1; b <= Display2D.BondCount; ++b) EXPECT_GT(Molcom.McBonds(1, static_cast<std::size_t>(b)), 0);
}

TEST_F(Display2DTest, HydrogensShownGetTheirBondsAndSymbols) {
    LoadSucrose();
    Display2D.Display2DOn = 1;
    Display2D.ShowHydrogens = 1;
    Display2D.DeviceRect = {0, 0, 800, 800};
    RecordingGateway gateway;
    ResetModelDisplay2D(3, 0);
    int lines = 0, discs = 0;
    for (const auto& c : gateway.calls()) {
        lines += c.opcode == GuiOpLine && !TriadLine(c, 800);
        discs += c.opcode == GuiOpFilledCircle && c.result == 4 && c.colour == c.aux; // hydrogen: radius 2
    }
    int bonds = Display2D.BondCount - Display2D.ExtraBondCount;
    EXPECT_EQ(lines, 2 * bonds);
    EXPECT_EQ(discs, 22);
}

TEST_F(Display2DTest, PrincipalAxesAgreeWithNumpy) {
    LoadSucrose();
    BuildBondTable(1);
    const int32_t n = Display2D.DisplayAtomCount;
    const std::string file = ::testing::TempDir() + "/sucrose_xyz.txt";
    {
        std::ofstream out(file);
        for (int32_t i = 1; i <= n; ++i) {
            const Vec3f v = ItemXYZ(i);
            char line[128];
            std::snprintf(line, sizeof line, "%.7g %.7g %.7g\n", v(1), v(2), v(3));
            out << line;
        }
    }
    const std::string cmd = "/usr/bin/python3 -c \"import numpy as np; x=np.loadtxt('" + file +
                            "'); c=x-x.mean(0); t=c.T@c/len(x); w,v=np.linalg.eigh(t); "
                            "print(' '.join('%.8f'%a for a in list(w)+list(v.T.ravel())))\"";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[1024] = {};
    const std::size_t got = fread(buffer, 1, sizeof buffer - 1, p);
    pclose(p);
    ASSERT_GT(got, 0u) << "numpy is needed for this reference";
    std::istringstream in(buffer);
    double ref[12];
    for (double& r : ref) ASSERT_TRUE(in >> r);

    int32_t used = 0;
    MoleculePrincipalAxes(used, 1);
    EXPECT_EQ(used, n);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(Display2D.PrincipalValues[static_cast<std::size_t>(k)], ref[k], 1e-4 * ref[2]);
        double dot = 0;
        for (int r = 0; r < 3; ++r) dot += Display2D.PrincipalAxes(r + 1, k + 1) * ref[3 + 3 * k + r];
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-4);
    }
    // Coordinates are centred on the centroid.
    double s[3] = {};
    for (int32_t i = 1; i <= n; ++i)
        for (int r = 0; r < 3; ++r) s[r] += ItemXYZ(i)(r + 1);
    for (double v : s) EXPECT_NEAR(v / n, 0.0, 1e-4);

    // Looking along the direction of least spread puts it on z: the second
    // moment along z becomes the smallest eigenvalue.
    Display2D.DeviceRect = {0, 0, 600, 400};
    OrientAlongAxis2D(1);
    double mz = 0, cz = 0;
    for (int32_t i = 1; i <= n; ++i) cz += ItemXYZ(i)(3);
    cz /= n;
    for (int32_t i = 1; i <= n; ++i) mz += (ItemXYZ(i)(3) - cz) * (ItemXYZ(i)(3) - cz);
    EXPECT_NEAR(mz / n, ref[0], 1e-3 * ref[2]);
    // ViewRotation stays a rotation.
    const Mat3f r = Display2D.ViewRotation;
    EXPECT_NEAR(r.Determinant(), 1.0f, 1e-4f);
}

TEST_F(Display2DTest, MapOrientationBranchOfTheReset) {
    // A first ViewRotation element of 100 or more hands the orientation to
    // the map display's code (1: least spread towards the viewer).
    LoadSucrose();
    BuildBondTable(1);
    int32_t used = 0;
    MoleculePrincipalAxes(used, 1);
    const float least = Display2D.PrincipalValues[0];
    Display2D.DeviceRect = {0, 0, 600, 400};
    for (float first : {99.9f, 100.0f}) {
        SCOPED_TRACE(first);
        Display2D.ViewRotation = Mat3f::Identity();
        Display2D.ViewRotation(1, 1) = first;
        ResetModelDisplay2D(3, 0);
        const int32_t n = Display2D.DisplayAtomCount;
        double cz = 0, mz = 0;
        for (int32_t i = 1; i <= n; ++i) cz += ItemXYZ(i)(3);
        cz /= n;
        for (int32_t i = 1; i <= n; ++i) mz += (ItemXYZ(i)(3) - cz) * (ItemXYZ(i)(3) - cz);
        if (first >= 100.0f) {
            EXPECT_NEAR(Display2D.ViewRotation.Determinant(), 1.0f, 1e-4f);
            EXPECT_NEAR(mz / n, least, 1e-3f);
        } else {
            EXPECT_FLOAT_EQ(Display2D.ViewRotation(1, 1), 99.9f);
        }
    }
}

TEST_F(Display2DTest, ResetStyleArgumentAndKeepFlag) {
    LoadSucrose();
    Display2D.Display2DOn = 1;
    Display2D.DeviceRect = {0, 0, 640, 480};
    RecordingGateway gateway;
    struct Case {
        int32_t before, style, after;
    };
    for (const Case& c : {Case{5, 2, 5}, Case{5, 4, 5}, Case{5, 0, 5}, Case{0, 0, 3}, Case{5, 1, 1}, Case{6, 3, 3}}) {
        SCOPED_TRACE(c.style);
        Display2D.CurrentStyle = c.before;
        ResetModelDisplay2D(c.style, 1);
        EXPECT_EQ(Display2D.CurrentStyle, c.after);
        EXPECT_EQ(Display2D.ResetStyle, c.after);
    }
    // Keep flag 1: every item keeps its own style; 0: all get CurrentStyle.
    const int32_t n = Display2D.DisplayAtomCount;
    for (int32_t i = 1; i <= n; ++i) Molcom.McColour(static_cast<std::size_t>(i)) = 1 + i % 8;
    ResetModelDisplay2D(1, 1);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(Molcom.McColour(static_cast<std::size_t>(i)), 1 + i % 8);
    ResetModelDisplay2D(1, 0);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(Molcom.McColour(static_cast<std::size_t>(i)), 1);
    // Colours and radii of the atoms survive a reset.
    const int32_t colour = ItemColour(1);
    EXPECT_EQ(colour, Display2D.ColourBase + CrystalData.speciesZ(ItemSpeciesOf(1)));
}

TEST_F(Display2DTest, NothingDrawnWithoutAtomsOrWithoutADrawingArea) {
    RecordingGateway gateway;
    Display2D.Display2DOn = 1;
    Display2D.DeviceRect = {0, 0, 640, 480};
    ResetModelDisplay2D(3, 0); // no atoms
    EXPECT_TRUE(gateway.calls().empty());
    EXPECT_EQ(Display2D.ViewChange, 0);
    LoadSucrose(); // the model exchange shows the new model
    gateway.clear();
    Display2D.DeviceRect = {0, 0, 0, 0}; // batch run: no graphics area laid out
    ResetModelDisplay2D(3, 0);
    EXPECT_TRUE(Drawing(gateway).empty());
    EXPECT_EQ(Display2D.ViewChange, 1);
    gateway.clear();
    // Display switched off.
    Display2D.Display2DOn = 0;
    Display2D.DeviceRect = {0, 0, 640, 480};
    DrawModel2D(1);
    EXPECT_TRUE(gateway.calls().empty());
}

TEST_F(Display2DTest, QuickWireOutlineAndLabels) {
    LoadSucrose();
    Display2D.Display2DOn = 1;
    Display2D.DeviceRect = {0, 0, 640, 480};
    ResetModelDisplay2D(3, 0);
    RecordingGateway gateway;
    Display2D.QuickRedraw = 1;
    Display2D.LabelMode = 2;
    DrawModel2D(0);
    int lines = 0, texts = 0;
    for (const auto& c : gateway.calls()) {
        lines += c.opcode == GuiOpLine && !TriadLine(c, 480);
        texts += c.opcode == GuiOpTextAbove && c.colour == MessageColours.Word(19);
    }
    int drawable = 0;
    for (int32_t b = 1; b <= Display2D.BondCount - Display2D.ExtraBondCount; ++b) {
        const int32_t i = Molcom.McBonds(1, static_cast<std::size_t>(b)), j = Molcom.McBonds(2, static_cast<std::size_t>(b));
        drawable += !ItemIsHydrogen(i) && !ItemIsHydrogen(j);
    }
    EXPECT_EQ(lines, drawable);
    EXPECT_EQ(texts, 23); // labels of the shown atoms only
}

// "Rods": one shaded stick per drawn bond inside the depth picture, depths
// within the picture's range, and the half width rules.
TEST_F(Display2DTest, RodsInTheDepthPicture) {
    LoadSucrose();
    Display2D.Display2DOn = 1;
    Display2D.DeviceRect = {0, 0, 640, 480};
    ResetModelDisplay2D(3, 0);
    Display2D.CurrentStyle = 2;
    RecordingGateway gateway;
    DrawModel2D(1);
    const auto calls = Drawing(gateway);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().opcode, GuiOpDepthPicture);
    EXPECT_EQ(calls.front().result, 1);
    int sticks = 0, depthEnd = 0;
    for (const auto& c : calls) {
        if (c.opcode == GuiOpShadedStick) {
            ++sticks;
            const int32_t range = c.x[4];
            EXPECT_GE(c.x[2], 0);
            EXPECT_LE(c.x[2], range);
            EXPECT_GE(c.x[3], 0);
            EXPECT_LE(c.x[3], range);
            EXPECT_EQ(c.result % 4, 0) << "half width rounded down to even";
            EXPECT_LE(c.result, 64);
        }
        if (c.opcode == GuiOpDepthPicture && c.result == 0) ++depthEnd;
    }
    int drawable = 0;
    for (int32_t b = 1; b <= Display2D.BondCount - Display2D.ExtraBondCount; ++b) {
        const int32_t i = Molcom.McBonds(1, static_cast<std::size_t>(b)), j = Molcom.McBonds(2, static_cast<std::size_t>(b));
        drawable += !ItemIsHydrogen(i) && !ItemIsHydrogen(j);
    }
    EXPECT_EQ(sticks, drawable);
    EXPECT_EQ(depthEnd, 1);

    // Without bonds every shown atom is a ball of 0.081111096 Å, rounded
    // down to even pixels; a half width above 32 pixels is cut to 32.
    struct Case {
        float scale;
        int32_t radius;
    };
    for (const Case& c : {Case{100, 8}, Case{1000, 32}}) {
        SCOPED_TRACE(c.scale);
        SyntheticList({Vec3f(0, 0, 0), Vec3f(3, 0, 0)}, 0.3f);
        Display2D.PlotScaleX = Display2D.PlotScaleY = c.scale;
        gateway.clear();
        DrawRods2D(1);
        int balls = 0;
        for (const auto& call : gateway.calls())
            if (call.opcode == GuiOpShadedBall) {
                ++balls;
                EXPECT_EQ(call.x[1], c.radius);
            }
        EXPECT_EQ(balls, 2);
    }
}

// "Van der Waals": every shown atom a sphere of its species' contact radius,
// nearest first, lit from the upper left, and the refit keeps every sphere
// inside the drawing area.
TEST_F(Display2DTest, SpheresFitTheArea) {
    LoadSucrose();
    Display2D.Display2DOn = 1;
    Display2D.DeviceRect = {0, 0, 640, 480};
    ResetModelDisplay2D(3, 0);
    Display2D.CurrentStyle = 7;
    RecordingGateway gateway;
    DrawModel2D(1);
    std::vector<RecordingGateway::Call> balls;
    for (const auto& c : gateway.calls())
        if (c.opcode == GuiOpShadedBall) balls.push_back(c);
    ASSERT_EQ(balls.size(), 23u);
    float previous = 1e30f;
    for (const auto& c : balls) {
        EXPECT_EQ(c.x[2], -40);
        EXPECT_EQ(c.y[2], 70);
        const int32_t r = c.x[1];
        EXPECT_GE(c.x[0] - r, 0);
        EXPECT_LE(c.x[0] + r, 640);
        EXPECT_GE(c.y[0] - r, 0);
        EXPECT_LE(c.y[0] + r, 480);
        // Depths run from the nearest down.
        EXPECT_LE(static_cast<float>(c.y[1]), previous);
        previous = static_cast<float>(c.y[1]);
    }
}

// The map box: an unplaced centre goes to the mean atom position, a placed
// one is kept; twelve edges and a 24-point star about the centre.
TEST_F(Display2DTest, MapBoxCentreAndStar) {
    LoadSucrose();
    Display2D.Display2DOn = 1;
    Display2D.DeviceRect = {0, 0, 640, 480};
    ResetModelDisplay2D(3, 0);
    Vec3f mean(0, 0, 0);
    for (int32_t i = 1; i <= Display2D.DisplayAtomCount; ++i) mean = mean + ItemXYZ(i);
    mean = mean * (1.0f / static_cast<float>(Display2D.DisplayAtomCount));
    struct Case {
        std::array<float, 3> centre;
        Vec3f expected;
    };
    for (const Case& c : {Case{{10000, 10000, 10000}, mean}, Case{{1, 2, 3}, Vec3f(1, 2, 3)}}) {
        SCOPED_TRACE(c.centre[0]);
        Display2D.BoxState = 0;
        Display2D.BoxCentre = c.centre;
        RecordingGateway gateway;
        DrawModel2D(0);
        EXPECT_EQ(Display2D.BoxState, 1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(Display2D.BoxCentre[static_cast<std::size_t>(k)], c.expected(k + 1), 1e-4f);
        int edges = 0, stars = 0;
        for (const auto& call : gateway.calls()) {
            edges += call.opcode == GuiOpDottedLine && call.colour == MessageColours.Word(10);
            if (call.opcode == GuiOpPolygon && call.result == 24) {
                ++stars;
                // Arms at least 4 pixels per step: the first point stands R
                // above the centre, the second 4 to its right.
                EXPECT_GE(call.x[1] - call.x[0], 4);
            }
        }
        EXPECT_EQ(edges, 12);
        EXPECT_EQ(stars, 1);
        // The box edge along a is BoxHalfWidth long.
        const int32_t base = Display2D.DisplayAtomCount + Display2D.ExtraPointCount;
        const Vec3f ea = ItemXYZ(base + 1) - ItemXYZ(base + 4);
        EXPECT_NEAR(std::sqrt(ea.dot(ea)), 2.0f, 1e-4f);
    }
    Display2D.BoxState = -1;
}

// Runs a /usr/bin/python3 program and returns its standard output.
std::string RunPython(const std::string& program) {
    const std::string file = ::testing::TempDir() + "/display2d_ref.py";
    {
        std::ofstream out(file);
        out << program;
    }
    FILE* p = popen(("/usr/bin/python3 " + file).c_str(), "r");
    if (p == nullptr) return {};
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    pclose(p);
    return text;
}

// The displacement ellipsoids of sucrose: the principal mean-square
// displacements of U_cart = E⁻¹ / 1.5382² agree with cctbx's conversion of
// the file's U_cif (frame-independent eigenvalues).
TEST_F(Display2DTest, EllipsoidsAgreeWithCctbx) {
    LoadSucrose();
    std::ostringstream program;
    program << "from cctbx import uctbx, adptbx\nimport numpy as np\n";
    char cellText[200];
    std::snprintf(cellText, sizeof cellText, "uc = uctbx.unit_cell((%.6f, %.6f, %.6f, %.6f, %.6f, %.6f))\n",
                  CrystalData.cell(1), CrystalData.cell(2), CrystalData.cell(3), CrystalData.cell(4), CrystalData.cell(5),
                  CrystalData.cell(6));
    program << cellText;
    std::vector<int32_t> aniso;
    for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (Atomi.AtThermalKind(k) != 1) continue;
        aniso.push_back(i);
        // U11 U22 U33 U12 U13 U23 as the file gives them.
        const std::array<float, 6>& uf = sucroseAtoms_[k - 1].Uaniso;
        std::ostringstream line;
        line.precision(9);
        line << "u = adptbx.u_cif_as_u_cart(uc, (" << uf[0] << ", " << uf[1] << ", " << uf[2] << ", " << uf[3] << ", "
             << uf[4] << ", " << uf[5] << ")); "
             << "m = np.array([[u[0],u[3],u[4]],[u[3],u[1],u[5]],[u[4],u[5],u[2]]]); "
             << "print(' '.join('%.8f' % v for v in sorted(np.linalg.eigvalsh(m))))\n";
        program << line.str();
    }
    ASSERT_EQ(aniso.size(), 23u);
    std::istringstream in(RunPython(program.str()));
    for (int32_t atom : aniso) {
        SCOPED_TRACE(atom);
        double ref[3];
        for (double& r : ref) ASSERT_TRUE(in >> r) << "cctbx is needed for this reference";
        Mat3f e;
        std::array<Vec3f, 3> axes;
        ASSERT_TRUE(AtomEllipsoid(atom, e, axes));
        Mat3d ed;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) ed(i, j) = e(i, j);
        const Mat3d u = ed.Inverse();
        double values[3];
        Mat3d vectors;
        SymmetricEigen3(u, values, vectors);
        std::sort(values, values + 3);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(values[k] / (1.5382 * 1.5382), ref[k], 2e-4 * ref[2]);
        // The axes are the principal directions: E turns each into itself.
        for (const Vec3f& a : axes) {
            const Vec3f ea = e * a;
            const float along = ea.dot(a);
            const Vec3f rest = ea - a * along;
            EXPECT_LT(std::sqrt(rest.dot(rest)), 1e-3f * std::fabs(along));
        }
    }
}

// In the "Ellipsoids" style the outline of an atom is the silhouette of its
// ellipsoid: every outline point satisfies the projected quadratic form
// p' (M_xy)⁻¹ p = 1, M = E⁻¹, to within a pixel; an isotropic atom gives a
// circle.
TEST_F(Display2DTest, EllipsoidSilhouettes) {
    LoadSucrose();
    Display2D.Display2DOn = 1;
    Display2D.DeviceRect = {0, 0, 2000, 2000};
    ResetModelDisplay2D(3, 0);
    Display2D.CurrentStyle = 8;
    for (int32_t i = 1; i <= Display2D.DisplayAtomCount; ++i) Molcom.McColour(static_cast<std::size_t>(i)) = 8;
    // One isotropic atom among them: a circle of the isotropic radius.
    const int32_t isotropic = 1;
    Atomi.AtThermalKind(1) = 2;
    Atomi.AtBiso(1) = 3.0f;
    RecordingGateway gateway;
    DrawModel2D(0);
    const float scale = Display2D.PlotScaleX;
    int outlines = 0;
    for (const auto& c : gateway.calls()) {
        if (c.opcode != GuiOpPolygon || c.result != 32) continue;
        ++outlines;
        // The atom whose pixel is the centre of the outline's box.
        int xmin = 1 << 30, xmax = -(1 << 30), ymin = 1 << 30, ymax = -(1 << 30);
        for (int k = 0; k < 32; ++k) {
            xmin = std::min(xmin, c.x[k]);
            xmax = std::max(xmax, c.x[k]);
            ymin = std::min(ymin, c.y[k]);
            ymax = std::max(ymax, c.y[k]);
        }
        int32_t atom = 0;
        for (int32_t i = 1; i <= Display2D.DisplayAtomCount; ++i)
            if (std::abs(Molcom.McPixel(1, static_cast<std::size_t>(i)) - (xmin + xmax) / 2) <= 1 &&
                std::abs(Molcom.McPixel(2, static_cast<std::size_t>(i)) - (ymin + ymax) / 2) <= 1)
                atom = i;
        ASSERT_GT(atom, 0);
        Mat3f e;
        std::array<Vec3f, 3> axes;
        ASSERT_TRUE(AtomEllipsoid(atom, e, axes));
        const Mat3f r = Display2D.ViewRotation;
        const Mat3f ev = r * e * r.Transposed();
        Mat3d ed;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) ed(i, j) = ev(i, j);
        const Mat3d m = ed.Inverse();
        const double det = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
        const double q11 = m(2, 2) / det, q22 = m(1, 1) / det, q12 = -m(1, 2) / det;
        const double cx = Molcom.McPixel(1, static_cast<std::size_t>(atom));
        const double cy = Molcom.McPixel(2, static_cast<std::size_t>(atom));
        for (int k = 0; k < 32; ++k) {
            const double px = (c.x[k] - cx) / scale, py = -(c.y[k] - cy) / scale;
            const double q = q11 * px * px + 2 * q12 * px * py + q22 * py * py;
            const double radial = std::sqrt(px * px + py * py) * scale;
            EXPECT_NEAR(std::sqrt(q), 1.0, 1.5 / radial) << "atom " << atom << " point " << k;
        }
        if (atom == isotropic) {
            const double rIso = std::sqrt(3.0 / 78.956835) * 1.5382 * scale;
            EXPECT_NEAR((xmax - xmin) / 2.0, rIso, 1.0);
            EXPECT_NEAR((ymax - ymin) / 2.0, rIso, 1.0);
        }
    }
    EXPECT_EQ(outlines, 23);
}

// Bond ends on the ellipsoids: each end that is not hydrogen moves along
// the bond (perspective-divided) to the surface of its atom's ellipsoid in
// the view, BondEnd for the first item and BondStart for the second.
TEST_F(Display2DTest, BondEndsOnTheEllipsoidsOfTheirAtoms) {
    LoadSucrose();
    Display2D.Display2DOn = 1;
    Display2D.DeviceRect = {0, 0, 2000, 2000};
    ResetModelDisplay2D(3, 0);
    const auto hydrogen = [](int32_t i) { return CrystalData.speciesZ(ItemSpeciesOf(i)) == 1; };
    // The end point of item a towards item b, computed from the ellipsoid.
    const auto expected = [](int32_t a, int32_t b, float fa, float fb) {
        Mat3f e;
        std::array<Vec3f, 3> axes;
        EXPECT_TRUE(AtomEllipsoid(std::abs(Molcom.McParent(static_cast<std::size_t>(a))), e, axes));
        const Mat3f v = Display2D.ViewRotation;
        const Mat3f ev = v * e * v.Transposed();
        const Vec3f ca = ItemXYZ(a), cb = ItemXYZ(b);
        Vec3f d = cb * (1.0f / fb) - ca * (1.0f / fa);
        d = d * (1.0f / std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3)));
        const float r = 1.0f / std::sqrt((d(1) * (ev * d)(1) + d(2) * (ev * d)(2) + d(3) * (ev * d)(3)));
        return std::array<float, 2>{(ca(1) + r * d(1)) / fa, (ca(2) + r * d(2)) / fa};
    };
    int heavy = 0, withHydrogen = 0;
    for (int32_t k = 1; k <= Display2D.BondCount; ++k) {
        const auto kz = static_cast<std::size_t>(k);
        const int32_t a = Molcom.McBonds(1, kz), b = Molcom.McBonds(2, kz);
        if (a < 1 || b < 1 || a > Display2D.DisplayAtomCount || b > Display2D.DisplayAtomCount) continue;
        if (Molcom.McSymmetry(static_cast<std::size_t>(a)) != 1555 || Molcom.McSymmetry(static_cast<std::size_t>(b)) != 1555) continue;
        if (hydrogen(a)) continue;
        SCOPED_TRACE(k);
        for (const auto& [fa, fb] : {std::pair{1.0f, 1.0f}, std::pair{0.9f, 1.1f}}) {
            Display2D.BondEnd = {-99.0f, -99.0f};
            Display2D.BondStart = {-99.0f, -99.0f};
            BondEndsOnEllipsoids(a, b, fa, fb);
            const auto ea = expected(a, b, fa, fb);
            EXPECT_NEAR(Display2D.BondEnd[0], ea[0], 1e-4f);
            EXPECT_NEAR(Display2D.BondEnd[1], ea[1], 1e-4f);
            if (hydrogen(b)) {
                EXPECT_EQ(Display2D.BondStart[0], -99.0f);
                ++withHydrogen;
            } else {
                const auto eb = expected(b, a, fb, fa);
                EXPECT_NEAR(Display2D.BondStart[0], eb[0], 1e-4f);
                EXPECT_NEAR(Display2D.BondStart[1], eb[1], 1e-4f);
                ++heavy;
            }
        }
    }
    EXPECT_GT(heavy, 20);
    EXPECT_GT(withHydrogen, 0);
}

// "Sticks & Balls": shaded sticks of seven levels in the bond-shade colour;
// a bond to hydrogen is 2/3 as wide; a bond seen end-on, or whose clipped
// end falls inside the nearer atom, is not drawn.
TEST_F(Display2DTest, ShadedSticks) {
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 1;
    CrystalData.speciesZ(2) = 6;
    struct Case {
        const char* what;
        std::vector<Vec3f> at;
        std::vector<float> radius;
        int32_t species2;
        int sticks;
    };
    const std::vector<Case> cases = {
        {"C-C across the screen", {Vec3f(0, 0, 0), Vec3f(1.5f, 0, 0)}, {0.3f, 0.3f}, 2, 1},
        {"C-H across the screen", {Vec3f(0, 0, 0), Vec3f(1.5f, 0, 0)}, {0.3f, 0.3f}, 1, 1},
        {"end-on", {Vec3f(0, 0, 0), Vec3f(0, 0, 1.5f)}, {0.3f, 0.3f}, 2, 0},
        {"clipped inside the nearer atom", {Vec3f(0, 0, 0), Vec3f(1.0f, 0, 0.5f)}, {1.0f, 0.3f}, 2, 0},
    };
    std::map<std::string, int> halfWidth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticList(c.at, 0.3f);
        for (std::size_t i = 1; i <= c.at.size(); ++i) {
            Molcom.McRadius(i) = c.radius[i - 1];
            Molcom.McColour(i) = 4;
            Molcom.McColumn13(i).SetInt(20);
            Molcom.McParent(i) = static_cast<int32_t>(i);
        }
        Display2D.ItemSpecies[1] = c.species2;
        Display2D.HydrogenSpeciesIndex = 1;
        Display2D.ShowHydrogens = 1;
        Display2D.BondCount = 1;
        Molcom.McBonds(1, 1) = 1;
        Molcom.McBonds(2, 1) = 2;
        Molcom.McBonds(3, 1) = 1;
        Display2D.Display2DOn = 1;
        Display2D.CurrentStyle = 4;
        Display2D.DeviceRect = {0, 0, 800, 400};
        Display2D.ViewLimits = {-2, -2, 3, 2};
        RecordingGateway gateway;
        DrawModel2D(2);
        std::vector<RecordingGateway::Call> levels;
        for (const auto& call : gateway.calls())
            if (call.opcode == GuiOpFilledPolygon && call.result == 5) levels.push_back(call);
        ASSERT_EQ(static_cast<int>(levels.size()), 7 * c.sticks);
        if (c.sticks == 0) continue;
        for (const auto& l : levels) EXPECT_EQ(l.colour, MessageColours.Word(18));
        // The widest level first, each narrower than the one before.
        int previous = 1 << 30;
        for (const auto& l : levels) {
            const int width = std::abs(l.y[0] - l.y[3]);
            EXPECT_LE(width, previous);
            previous = width;
        }
        halfWidth[c.what] = std::abs(levels[0].y[0] - levels[0].y[3]);
        // Bonds are restored after the pass.
        EXPECT_EQ(Molcom.McBonds(1, 1), 1);
    }
    const double cc = halfWidth["C-C across the screen"], ch = halfWidth["C-H across the screen"];
    ASSERT_GT(cc, 10);
    EXPECT_NEAR(ch / cc, 2.0 / 3.0, 1.5 / cc);
}

// Equal depths keep their previous drawing order in the depth-ordered pass.
TEST_F(Display2DTest, EqualDepthsKeepTheirOrder) {
    SyntheticList({Vec3f(0, 0, 1), Vec3f(1, 0, 1), Vec3f(2, 0, 0)}, 0.3f);
    Molcom.McOrder(1) = 2;
    Molcom.McOrder(2) = 1;
    Molcom.McOrder(3) = 3;
    DrawDepthOrdered2D(0, 0);
    EXPECT_EQ(Molcom.McOrder(1), 3);
    EXPECT_EQ(Molcom.McOrder(2), 2);
    EXPECT_EQ(Molcom.McOrder(3), 1);
}

// The comparison model moves with the display and is overlaid: matched
// atoms as discs in their element colour (once, however many model atoms
// match them), the others as rings, links dotted.
TEST_F(Display2DTest, ComparisonModelOverlay) {
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 1;
    CrystalData.speciesZ(2) = 6;
    SyntheticList({Vec3f(0, 0, 0), Vec3f(1.5f, 0, 0), Vec3f(3, 0, 0)}, 0.3f);
    auto& d = Display2D;
    d.Display2DOn = 1;
    d.CurrentStyle = 3;
    d.DeviceRect = {0, 0, 600, 300};
    d.DisplayKind = 2;
    d.TestAtomCount = 3;
    d.TestModelXYZ = {Vec3f(0.1f, 0.1f, 0), Vec3f(1.6f, 0.1f, 0), Vec3f(3.1f, 0.1f, 0)};
    d.TestMatch = {2, 2, 0};
    d.TestSpecies = {2, 2, 2};
    d.TestLabels = {"C1", "C2", "C3"};
    d.TestLinks = {{1, 3}};
    d.TestLinkCount = 1;
    d.TestModelShown = 1;
    d.TestLabelsShown = 1;
    FitViewWindow2D();
    // The fit moved the comparison model with the atoms.
    EXPECT_NEAR(d.TestModelXYZ[0](1), 0.1f - 1.5f, 1e-5f);
    RecordingGateway gateway;
    DrawModel2D(1);
    int matched = 0, rings = 0, links = 0, labels = 0;
    const int32_t carbon = d.ColourBase + 6;
    for (const auto& c : gateway.calls()) {
        if (c.opcode == GuiOpFilledCircle && c.result == 6 && c.colour == carbon) {
            if (c.aux == carbon) {
                ++matched;
                EXPECT_EQ(c.x[0] + 3, d.TestModelPixels[1][0]);
            } else if (c.aux == d.BackgroundColour) {
                ++rings;
            }
        }
        links += c.opcode == GuiOpDottedLine && c.colour == MessageColours.Word(13);
        labels += c.opcode == GuiOpTextAbove && c.colour == MessageColours.Word(19);
    }
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(rings, 2);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(labels, 3);
}

// While a new atom is placed by internal coordinates the pass draws the
// construction marks; the torsion mark and arc follow the slope of the
// reference bond; bonds come only from the overlay.
TEST_F(Display2DTest, ConstructionOverlay) {
    SyntheticList({Vec3f(0, 0, 0), Vec3f(1.5f, 0, 0), Vec3f(3, 1, 0), Vec3f(-1, 1, 0.5f)}, 0.3f);
    auto& d = Display2D;
    for (std::size_t i = 1; i <= 4; ++i) Molcom.McColour(i) = 3;
    d.BondCount = 2;
    Molcom.McBonds(1, 1) = 1; Molcom.McBonds(2, 1) = 2; Molcom.McBonds(3, 1) = 1;
    Molcom.McBonds(1, 2) = 2; Molcom.McBonds(2, 2) = 3; Molcom.McBonds(3, 2) = 1;
    d.Display2DOn = 1;
    d.CurrentStyle = 3;
    d.DeviceRect = {0, 0, 600, 300};
    d.ZMatrixMode = 1;
    d.ZRefAtom1 = 2;
    d.ZRefAtom2 = 3;
    FitViewWindow2D();
    struct Case {
        float arcStart;
        int tx, ty; // "T" relative to Q (y before the font term)
        int ax, ay; // ellipse semi-axes
    };
    for (const Case& c : {Case{1.0f, 32, 0, 16, 8}, Case{0.2f, 0, -32, 8, 16}}) {
        SCOPED_TRACE(c.arcStart);
        d.ZArcStart = c.arcStart;
        RecordingGateway gateway;
        DrawModel2D(1);
        const int qx = Molcom.McPixel(1, 2) + (2 * (Molcom.McPixel(1, 3) - Molcom.McPixel(1, 2))) / 3;
        const int qy = Molcom.McPixel(2, 2) + (2 * (Molcom.McPixel(2, 3) - Molcom.McPixel(2, 2))) / 3;
        std::map<std::string, std::pair<int, int>> marks;
        int lines = 0, ellipses = 0;
        for (const auto& call : gateway.calls()) {
            if (call.opcode == GuiOpTextAbove) marks[std::string(call.textView())] = {call.x[0], call.y[0]};
            lines += call.opcode == GuiOpLine && !TriadLine(call, 300);
            if (call.opcode == GuiOpDashedEllipseArc) {
                ++ellipses;
                EXPECT_EQ(call.x[1], 2 * c.ax);
                EXPECT_EQ(call.y[1], 2 * c.ay);
                EXPECT_EQ(call.x[0], qx - c.ax);
            }
        }
        ASSERT_TRUE(marks.count("T") && marks.count("D") && marks.count("B"));
        EXPECT_EQ(marks["T"].first, qx + c.tx);
        EXPECT_EQ(marks["T"].second, qy + c.ty);
        EXPECT_EQ(ellipses, 1);
        EXPECT_EQ(lines, 4); // two bonds as half lines, from the overlay only
    }
    d.ZMatrixMode = -1;
}

TEST(Display2DCell, ReduceIntoCell) {
    struct Case {
        float x;
        float reduced;
        int32_t t;
    };
    for (const Case& c : {Case{1.0f, 1.0f, 0}, Case{0.0f, 0.0f, 0}, Case{1.25f, 0.25f, -1}, Case{-0.25f, 0.75f, 1},
                          Case{2.5f, 0.5f, -2}}) {
        SCOPED_TRACE(c.x);
        Vec3f p(c.x, 0.5f, 0.5f);
        std::array<int32_t, 3> t{0, 0, 0};
        ReduceIntoCell(p, t);
        EXPECT_FLOAT_EQ(p(1), c.reduced);
        EXPECT_EQ(t[0], c.t);
    }
    Display2D.Reset();
    Display2D.PackMargin = {0.1f, 0.1f, 0.1f};
    Vec3f p(1.05f, -0.05f, 1.2f);
    std::array<int32_t, 3> t{0, 0, 0};
    ReduceIntoCellWithMargin(p, t);
    EXPECT_FLOAT_EQ(p(1), 1.05f);
    EXPECT_FLOAT_EQ(p(2), -0.05f);
    EXPECT_NEAR(p(3), 0.2f, 1e-6f);
    EXPECT_EQ(t, (std::array<int32_t, 3>{0, 0, -1}));
    Display2D.Reset();
}

Vec3f Fractional(int32_t atom) {
    const auto k = static_cast<std::size_t>(atom);
    return {Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k)};
}

// Growth and packing of sucrose in P 1 21 1: every item is the image of its
// parent atom under the operator and translation its symmetry code names,
// no two items lie within 0.1 Å, and the items fill the packed range; the
// asymmetric unit comes back with its own bonds.
TEST_F(Display2DTest, GrowAndPackSucrose) {
    LoadSucrose();
    // Bond ranges of the species pairs (H, C, O).
    const auto setRange = [](int i, int j, float lo, float hi) {
        for (auto [a, b] : {std::pair{i, j}, std::pair{j, i}}) {
            const auto k = static_cast<std::size_t>(((b - 1) * kMaxSpecies + (a - 1)) * 2);
            CrystalData.bondLimits[k] = lo;
            CrystalData.bondLimits[k + 1] = hi;
        }
    };
    setRange(1, 2, 0.8f, 1.15f);
    setRange(1, 3, 0.7f, 1.05f);
    setRange(2, 2, 1.4f, 1.65f);
    setRange(2, 3, 1.3f, 1.5f);
    Display2D.DeviceRect = {0, 0, 640, 480};
    ResetModelDisplay2D(3, 0);
    const int32_t asymBonds = Display2D.AsymBondCount;
    const int32_t asymModelBonds = asymBonds - Display2D.ExtraBondCount;
    const int32_t n0 = Display2D.DisplayAtomCount;
    struct Case {
        std::array<int32_t, 3> cells;
        float margin;
    };
    for (const Case& c : {Case{{1, 1, 1}, 0.0f}, Case{{2, 1, 1}, 0.0f}, Case{{1, 1, 1}, 0.2f}, Case{{3, 1, 2}, 0.1f}}) {
        SCOPED_TRACE(c.cells[0] * 10 + c.cells[2]);
        SCOPED_TRACE(c.margin);
        ShowAsymmetricUnit2D(n0);
        Display2D.PackCells = c.cells;
        Display2D.PackMargin = {c.margin, c.margin, c.margin};
        GrowAndPack2D(1, 0);
        const int32_t n = Display2D.DisplayAtomCount;
        ASSERT_GT(n, n0);
        EXPECT_EQ(Display2D.PackedDisplay, 1);
        // Every item is the image its symmetry code names.
        for (int32_t k = 1; k <= n; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            const int32_t code = Molcom.McSymmetry(kk);
            const int32_t o = code / 1000;
            const int32_t t1 = code / 100 % 10 - 5, t2 = code / 10 % 10 - 5, t3 = code % 10 - 5;
            const int32_t p = Molcom.McParent(kk);
            ASSERT_TRUE(o >= 1 && o <= 2 && p >= 1 && p <= n0);
            Vec3f image;
            int32_t match = -1;
            ApplyOperator(o, Fractional(p), image, match);
            const Vec3f want = image + Vec3f(static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3));
            const Vec3f have = Display2D.DisplayFractional[kk - 1];
            for (int a = 1; a <= 3; ++a) EXPECT_NEAR(have(a), want(a), 1e-5f) << "item " << k;
            // Cartesian, turned by the (unit) view rotation and centred by the fit.
            const Vec3f cart = DisplayOrthMatrix() * have -
                               Vec3f(Display2D.ModelCentre2D[0], Display2D.ModelCentre2D[1], 0);
            for (int a = 1; a <= 3; ++a) EXPECT_NEAR(ItemXYZ(k)(a), cart(a), 1e-4f);
        }
        // Every image of every atom inside the packed range is there.
        int inside = 0;
        for (int32_t p = 1; p <= n0; ++p)
            for (int32_t o = 1; o <= 2; ++o)
                for (int i = -3; i <= 3; ++i)
                    for (int j = -3; j <= 3; ++j)
                        for (int l = -3; l <= 3; ++l) {
                            Vec3f image;
                            int32_t match = -1;
                            ApplyOperator(o, Fractional(p), image, match);
                            const Vec3f x = image + Vec3f(static_cast<float>(i), static_cast<float>(j), static_cast<float>(l));
                            bool in = true;
                            for (int a = 1; a <= 3; ++a) {
                                const int32_t cells = c.cells[static_cast<std::size_t>(a - 1)];
                                const float lo = (cells == 3 ? -1.0f : 0.0f) - c.margin + 1e-3f;
                                const float hi = (cells == 1 ? 1.0f : 2.0f) + c.margin - 1e-3f;
                                in = in && x(a) > lo && x(a) < hi;
                            }
                            if (!in) continue;
                            ++inside;
                            bool found = false;
                            for (int32_t k = 1; k <= n && !found; ++k) {
                                const Vec3f v = Display2D.DisplayFractional[static_cast<std::size_t>(k - 1)] - x;
                                found = std::sqrt(v.dot(CrystalData.metricG * v)) < 0.1f;
                            }
                            EXPECT_TRUE(found) << "atom " << p << " operator " << o << " at " << x(1) << " " << x(2) << " " << x(3);
                        }
        EXPECT_GE(n, inside);
        // No two items closer than 0.1 Å.
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = i + 1; j <= n; ++j) {
                const Vec3f v = ItemXYZ(i) - ItemXYZ(j);
                ASSERT_GT(std::sqrt(v.dot(v)), 0.1f) << i << " " << j;
            }
        // The bonds of the packing join atoms within their species' ranges.
        EXPECT_GT(Display2D.BondCount - Display2D.ExtraBondCount, asymModelBonds);
    }
    ShowAsymmetricUnit2D(n0);
    EXPECT_EQ(Display2D.DisplayAtomCount, n0);
    EXPECT_EQ(Display2D.PackedDisplay, 0);
    EXPECT_EQ(Display2D.BondCount, asymBonds);
    for (int32_t i = 1; i <= n0; ++i) EXPECT_EQ(Molcom.McSymmetry(static_cast<std::size_t>(i)), 1555);
}

// Views along a cell axis: the axis points at the viewer and the next edge
// lies along +x; the plane normal of no selected atom leaves every radius
// as it was.
TEST_F(Display2DTest, ViewsAlongCellAxes) {
    LoadSucrose();
    Display2D.DeviceRect = {0, 0, 600, 400};
    Display2D.Display2DOn = 1;
    ResetModelDisplay2D(3, 0);
    const int32_t n = Display2D.DisplayAtomCount;
    struct Case {
        int32_t code;
        int32_t along, next; // corner items (1 a, 2 b, 3 c) relative to n
    };
    for (const Case& c : {Case{4, 1, 2}, Case{5, 2, 3}, Case{6, 3, 1}}) {
        SCOPED_TRACE(c.code);
        OrientAlongAxis2D(c.code);
        const Vec3f o = ItemXYZ(n + 4);
        const Vec3f along = ItemXYZ(n + c.along) - o, next = ItemXYZ(n + c.next) - o;
        const float len = std::sqrt(along.dot(along));
        EXPECT_NEAR(along(3) / len, 1.0f, 1e-4f);
        EXPECT_NEAR(next(2), 0.0f, 1e-3f);
        EXPECT_GT(next(1), 0.0f);
        EXPECT_NEAR(Display2D.ViewRotation.Determinant(), 1.0f, 1e-4f);
        // Distances between atoms are kept by the turns.
        const Vec3f d12 = ItemXYZ(1) - ItemXYZ(2);
        const Vec3f f1 = DisplayOrthMatrix() * Vec3f(Atomi.AtPosition(1, 1), Atomi.AtPosition(2, 1), Atomi.AtPosition(3, 1));
        const Vec3f f2 = DisplayOrthMatrix() * Vec3f(Atomi.AtPosition(1, 2), Atomi.AtPosition(2, 2), Atomi.AtPosition(3, 2));
        const Vec3f e12 = f1 - f2;
        EXPECT_NEAR(std::sqrt(d12.dot(d12)), std::sqrt(e12.dot(e12)), 1e-4f);
    }
    std::vector<float> radii;
    for (int32_t i = 1; i <= n; ++i) radii.push_back(ItemRadius(i));
    const Mat3f before = Display2D.ViewRotation;
    Display2D.SelectionCount = 0;
    OrientAlongAxis2D(7);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(ItemRadius(i), radii[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(Display2D.ViewRotation, before);
    // Three selected atoms: their plane faces the viewer.
    Display2D.SelectionList = {3, 7, 12};
    Display2D.SelectionCount = 3;
    OrientAlongAxis2D(7);
    EXPECT_NEAR(ItemXYZ(3)(3), ItemXYZ(7)(3), 1e-4f);
    EXPECT_NEAR(ItemXYZ(3)(3), ItemXYZ(12)(3), 1e-4f);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(ItemRadius(i), radii[static_cast<std::size_t>(i - 1)]);
}

// A turn about a free axis through two atoms keeps both atoms in place
// relative to each other and turns the rest about the line joining them.
TEST_F(Display2DTest, TurnAboutAFreeAxis) {
    SyntheticList({Vec3f(0, 0, 0), Vec3f(1, 1, 0), Vec3f(1, 0, 0)}, 0.3f);
    Display2D.FreeAxes[0] = ItemXYZ(2) - ItemXYZ(1);
    Display2D.FreeAxisIndex = 1;
    Mat3f m;
    TurnView2D(180, 4, m);
    EXPECT_NEAR(ItemXYZ(2)(1), 1.0f, 1e-5f);
    EXPECT_NEAR(ItemXYZ(2)(2), 1.0f, 1e-5f);
    // (1, 0, 0) mirrored through the line x = y: (0, 1, 0).
    EXPECT_NEAR(ItemXYZ(3)(1), 0.0f, 1e-5f);
    EXPECT_NEAR(ItemXYZ(3)(2), 1.0f, 1e-5f);
    EXPECT_NEAR(ItemXYZ(3)(3), 0.0f, 1e-5f);
    // Zoom mode 7 only copies the window into the limits.
    Display2D.DeviceRect = {0, 0, 100, 100};
    Display2D.ViewWindow = {0, 0, 10, 10};
    ZoomView2D(7, 10);
    EXPECT_EQ(Display2D.ViewLimits, (std::array<float, 4>{0, 0, 10, 10}));
    EXPECT_FLOAT_EQ(Display2D.PlotScaleX, 10.0f);
}

} // namespace
} // namespace vek
