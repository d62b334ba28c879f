#include "platform/SharedArrays.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vek;

TEST(SharedArrays, RegistrationReadsInPlaceAndReleaseHidesTheArray) {
    ClearSharedArrays();
    std::vector<int32_t> labels = {11, 12, 13};
    SetGuiIntColumn(labels.data(), 2, 3);
    EXPECT_EQ(GuiIntColumnValue(2, 1), 11);
    labels[2] = 99; // read in place, not copied
    EXPECT_EQ(GuiIntColumnValue(2, 3), 99);
    EXPECT_EQ(GuiIntColumnValue(2, 4), 0) << "outside the registered extent";
    EXPECT_EQ(GuiIntColumnValue(1, 1), 0) << "slot never registered";

    // Another code only sets the common extent.
    SetGuiIntColumn(nullptr, 7, 2);
    EXPECT_EQ(GuiIntColumns().extent, 2);
    EXPECT_EQ(GuiIntColumnValue(2, 3), 0);

    // Column-major table: element (row, col) at (col-1)*rows + row-1.
    std::vector<int32_t> table = {1, 2, 3, 4, 5, 6}; // 3 rows x 2 columns
    SetGuiIntTable(table.data(), 1, 3, 2);
    EXPECT_EQ(GuiIntTableValue(1, 2, 2), 5);
    EXPECT_EQ(GuiIntTableValue(1, 4, 1), 0);
    SetGuiIntTable(table.data(), 3, 3, 2);
    EXPECT_EQ(GuiIntTable(3).base, nullptr) << "slots other than 1 and 2 do nothing";

    // Release: the core registers a null base before it frees the storage.
    SetGuiIntColumn(nullptr, 2, 0);
    SetGuiIntTable(nullptr, 1, 0, 0);
    EXPECT_EQ(GuiIntColumnValue(2, 1), 0);
    EXPECT_EQ(GuiIntTableValue(1, 1, 1), 0);

    std::vector<char> texts(2 * SharedTextWidth, ' ');
    SetGuiTextColumn(texts.data(), 2);
    EXPECT_EQ(GuiTextColumn(), texts.data());
    EXPECT_EQ(GuiTextColumnCount(), 2);
    SetGuiTextColumn(nullptr, 5);
    EXPECT_EQ(GuiTextColumnCount(), 0);
}
