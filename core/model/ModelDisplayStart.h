// The starting values a new model display gives the contour settings of the
// graphics area. The contour settings live above the structure model, so
// InitModelDisplay hands the values over through ModelDisplayServices; the
// layer that owns the settings installs the service at the core's start.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace vek {

struct ContourStartValues {
    int32_t LevelCount = 15;
    int32_t SlotCount = 5;
    std::array<int32_t, 5> SlotOn{0, 0, 1, 0, 0};
    std::array<float, 15> Levels{};
    std::array<int32_t, 5> SlotColour{};   // the display's palette slots 1..5
    int32_t ContourPointCount = 0;
    // Axis (1 a, 2 b, 3 c) along which the world box spans the fewest Å;
    // 0 when no axis spans less than 9999 Å: the settings keep their axis.
    int32_t SectionAxis = 0;
    int32_t FirstSection = 0, LastSection = 0;
    // The world box (fractional): xmin, xmax, ymin, ymax, zmin, zmax, with
    // its middle and extent.
    std::array<float, 6> Limits{0, 1, 0, 1, 0, 1};
    std::array<float, 3> BoxCentre{0.5f, 0.5f, 0.5f}, BoxSize{1, 1, 1};
    int32_t ModelMode = 0;
    int32_t GridOn = 0;
    int32_t WhicLimit = 1;                  // limits rule: the asymmetric unit
    int32_t DisplayOriented = 0;
    int32_t ContourMapReady = 0;
    std::array<int32_t, 3> CellCount{1, 1, 1}, FirstCell{0, 0, 0};
    // Room the point list keeps after the iso-lines for the box corners,
    // the cell corners and the cell replicas: the iso-line capacity is the
    // list size less this.
    int32_t OutlineRoom = 40;
};

struct ModelDisplayServicesBlock {
    // Gives the contour settings their starting values; unset: the values
    // are computed and go nowhere.
    std::function<void(const ContourStartValues&)> StartContourSettings;
    void Reset() { *this = ModelDisplayServicesBlock{}; }
};
extern ModelDisplayServicesBlock ModelDisplayServices;

// The starting values of the current display: slot colours from the
// display's palette slots, the world box from the model extent that the
// display list stored (the unit cell on an axis without one) and the
// section axis of the thinnest box by the working cell's edges.
ContourStartValues ModelDisplayContourStart();

} // namespace vek
