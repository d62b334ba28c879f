// The services the run driver installs for the graphics area: the 2D
// redraw's geometric objects are the restraint marks of the active list.
#include <gtest/gtest.h>

#include <vector>

#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/fourier/RestraintMarks.h"
#include "core/model/Display2D.h"
#include "core/refine/Restraints.h"
#include "core/run/RunDriver.h"
#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"

namespace vek {
namespace {

TEST(GraphicsAreaServices, TheRedrawsGeometricObjectsAreTheRestraintMarks) {
    Display2DHooks.Reset();
    RestraintList.Reset();
    MessageColours.Reset();
    MessageColours.Word(RestraintColourWord) = 385;
    // A run before may have turned the graphics off and left the display and
    // its arrays of another size.
    RunFlags.Reset();
    Display2D.Reset();
    Molcom.McPixel.Release();
    Molcom.McXyz.Release();
    Molcom.McRadius.Release();
    Molcom.McOrder.Release();
    Display2D.DisplayAtomCount = 3;
    Display2D.CurrentStyle = 1;
    AtomCounts.AtomCount = 3;
    Molcom.McPixel.Allocate(3, 3);
    Molcom.McXyz.Allocate(3, 3);
    Molcom.McRadius.Allocate(3, 1.0f);
    Molcom.McOrder.Allocate(3);
    for (std::size_t i = 1; i <= 3; ++i) {
        Molcom.McPixel(1, i) = 100 * static_cast<int32_t>(i);
        Molcom.McPixel(2, i) = 10 * static_cast<int32_t>(i);
        Molcom.McXyz(3, i) = -static_cast<float>(i);
        Molcom.McOrder(i) = static_cast<int32_t>(i);
    }
    // One distance restraint between atoms 1 and 3.
    const std::vector<float> record = {1, 2, 0.01f, 1.5f, 1, 3};
    for (std::size_t k = 0; k < record.size(); ++k) RestraintList.W(k + 1) = record[k];
    RestraintList.RecordCount = 1;

    ASSERT_FALSE(Display2DHooks.DrawGeometryObjects2D);
    InstallGraphicsAreaServices();
    ASSERT_TRUE(Display2DHooks.DrawGeometryObjects2D);
    {
        RecordingGateway gateway;
        Display2DHooks.DrawGeometryObjects2D();
        ASSERT_EQ(gateway.opcodes(), (std::vector<int32_t>{3}));
        const auto& line = gateway.calls()[0];
        EXPECT_EQ(line.x[0], 100);
        EXPECT_EQ(line.x[1], 300);
        EXPECT_EQ(line.y[1], 30);
        EXPECT_EQ(line.colour, 385);
    }
    // The drawing order is sorted by depth, nearest last.
    EXPECT_EQ(Molcom.McOrder(1), 3);
    EXPECT_EQ(Molcom.McOrder(3), 1);

    Molcom.McPixel.Release();
    Molcom.McXyz.Release();
    Molcom.McRadius.Release();
    Molcom.McOrder.Release();
    Display2D.Reset();
    Display2DHooks.Reset();
    AtomCounts.Reset();
    RestraintList.Reset();
    MessageColours.Reset();
}

} // namespace
} // namespace vek
