// Turning the 2D display by dragging the mouse.
#include "core/model/DragRotation2D.h"

#include "core/model/Display2D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

class DragRotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Display2D = Display2DBlock{};
        Display2D.DeviceHeight = 360; // 2 pixels per degree
        Display2D.CurrentStyle = 4;
        Display2D.LabelMode = 2;
        DragRotation2D.Reset();
    }
    void Start(int mode) {
        auto& s = DragRotation2D;
        s.Active = 1;
        s.StartX = 100;
        s.StartY = 100;
        s.Mode = mode;
        s.SavedStyle = Display2D.CurrentStyle;
        s.SavedLabelMode = Display2D.LabelMode;
        s.LastAngle = 0;
    }
    static void ExpectRotation(const Mat3f& m, const Mat3f& e) {
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m(i, j), e(i, j), 1e-5f) << i << "," << j;
    }
};

TEST_F(DragRotationTest, TheViewFollowsTheDragFromItsStart) {
    Start(1);
    // At the start point or under one degree: nothing.
    DragRotate2D(100, 100);
    DragRotate2D(101, 100);
    ExpectRotation(Display2D.ViewRotation, Mat3f::Identity());
    // Along x by 60 pixels: 30 degrees about the screen's vertical axis.
    DragRotate2D(160, 100);
    const float c = std::cos(30.0f / 57.295776f), s = std::sin(30.0f / 57.295776f);
    ExpectRotation(Display2D.ViewRotation, Mat3f::FromRows(c, 0, s, 0, 1, 0, -s, 0, c));
    EXPECT_EQ(Display2D.CurrentStyle, DragRotation2D.FastStyle);
    // Further along: the total, not the sum of steps.
    DragRotate2D(180, 100);
    const float c2 = std::cos(40.0f / 57.295776f), s2 = std::sin(40.0f / 57.295776f);
    ExpectRotation(Display2D.ViewRotation, Mat3f::FromRows(c2, 0, s2, 0, 1, 0, -s2, 0, c2));
    // Across to y and back to the start: the orientation at the start.
    DragRotate2D(100, 160);
    ExpectRotation(Display2D.ViewRotation, Mat3f::FromRows(1, 0, 0, 0, c, -s, 0, s, c));
    DragRotate2D(100, 102); // one degree about x
    DragRotate2D(100, 100); // no movement: stays at one degree
    DragRotation2D.Active = 0;
    DragRotate2D(0, 0);
    EXPECT_EQ(Display2D.CurrentStyle, 4);
    EXPECT_EQ(Display2D.LabelMode, 2);
    EXPECT_EQ(DragRotation2D.Rotated, 0);
}

TEST_F(DragRotationTest, ScreenNormalModeAndAReleaseWithoutATurn) {
    Start(2);
    DragRotate2D(190, 40); // 45 degrees from dx alone, about z
    const float c = std::cos(45.0f / 57.295776f), s = std::sin(45.0f / 57.295776f);
    ExpectRotation(Display2D.ViewRotation, Mat3f::FromRows(c, -s, 0, s, c, 0, 0, 0, 1));
    // Back near the start: one degree left (the start point itself turns nothing).
    DragRotate2D(102, 40);
    const float c1 = std::cos(1.0f / 57.295776f), s1 = std::sin(1.0f / 57.295776f);
    ExpectRotation(Display2D.ViewRotation, Mat3f::FromRows(c1, -s1, 0, s1, c1, 0, 0, 0, 1));
    // A release after a drag that never moved: no restore.
    DragRotation2D.Reset();
    Display2D.CurrentStyle = 7;
    DragRotate2D(5, 5);
    EXPECT_EQ(Display2D.CurrentStyle, 7);
}

} // namespace
} // namespace vek
