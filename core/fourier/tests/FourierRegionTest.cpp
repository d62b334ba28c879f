// Region option 1 of the Fourier command: the centre of the 2D display's
// window taken back into the cell through the display's turns, anchored
// on the first atom.
#include <gtest/gtest.h>

#include <cmath>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/fourier/FourierProcedure.h"
#include "core/model/Display2D.h"

namespace vek {
namespace {

TEST(FourierRegion, DisplayCentreGoesBackThroughTheTurnsIntoTheCell) {
    float cell[13] = {8, 9, 10, 90, 105, 90};
    SetCell(cell);
    AtomCounts.Reset();
    AtomCounts.AtomCapacity = 20;
    AllocAtomi(1);
    AtomCounts.AtomCount = 1;
    const Vec3f f(0.2f, 0.3f, 0.4f);
    for (int k = 1; k <= 3; ++k) Atomi.AtPosition(static_cast<std::size_t>(k), 1) = f(k);
    Molcom = MolcomSet{};
    AllocMolcom(1);
    ASSERT_TRUE(Molcom.Exists());
    Display2D = Display2DBlock{};
    Display2D.DisplayAtomCount = 1;
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    struct Case {
        Mat3f turn;
    } cases[] = {{Mat3f::Identity()}, {Mat3f::FromRows(c, -s, 0, s, c, 0, 0, 0, 1)}, {Mat3f::FromRows(1, 0, 0, 0, c, -s, 0, s, c)}};
    for (const Case& k : cases) {
        Display2D.ViewRotation = k.turn;
        // The atom as the display shows it: turned and moved by the centring.
        const Vec3f shown = k.turn * (DisplayOrthMatrix() * f);
        const Vec3f moved(shown(1) - 3.0f, shown(2) + 1.5f, shown(3) + 0.25f);
        SetItemXYZ(1, moved);
        // A window centred 1 Å right of the atom, in the display plane (z 0).
        Display2D.ViewWindow = {moved(1) + 1.0f - 5.0f, moved(2) - 4.0f, moved(1) + 1.0f + 5.0f, moved(2) + 4.0f};
        Vec3f centre;
        ASSERT_TRUE(DisplayCentreInCell(centre));
        const Vec3f expected = DisplayFracMatrix() * (k.turn.Transposed() * Vec3f(1.0f, 0.0f, -moved(3)));
        for (int a = 1; a <= 3; ++a) EXPECT_NEAR(centre(a), f(a) + expected(a), 1e-5f) << a;
    }
    // No model on the display: no centre.
    Display2D.DisplayAtomCount = 0;
    Vec3f centre;
    EXPECT_FALSE(DisplayCentreInCell(centre));
    AllocMolcom(2);
    Display2D = Display2DBlock{};
    AllocAtomi(2);
    AtomCounts.Reset();
}

} // namespace
} // namespace vek
