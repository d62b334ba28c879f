// The program-wide state of the geometric calculations: the switches of a
// geometry section, the saved distance and angle tables, the selection of
// atoms, lines and planes, the named planes and lines that live from one
// section to the next, and the random signs of the s.u. estimates.
#pragma once

#include "core/util/Matrix3.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vek {

// One saved distance (i, j, j) or angle (neighbour, centre, neighbour)
// with its value, s.u. and publication flag (1 every atom has s.u.s, 2 not,
// 3 outside CIF output).
struct GeometryEntry {
    int32_t atom1 = 0, atom2 = 0, atom3 = 0;
    float value = 0, su = 0, flag = 3;
};
// A saved table: kind -10 bond lengths, 10 bond angles.
struct GeometryTable {
    int32_t kind = 0;
    std::vector<GeometryEntry> entries;
};

// A selected atom: its number in the model, label, fractional position
// and the s.u.s of the position.
struct GeometrySelectionEntry {
    int32_t Atom = 0;
    std::string Label;
    Vec3f Position, Su;
};

// A named plane a x + b y + c z = d: (a, b, c) the reciprocal components
// of the unit normal, d in Å, so that a x + b y + c z - d is the signed
// distance of a fractional point from the plane.
struct GeometryPlane {
    std::string Name;    // 16
    std::string Comment; // 60
    std::array<float, 4> Coef{}, CoefSu{};
};
// A named line x = xg + u tau: centre xg (fractional), direction u
// (fractional components of a vector of 1 Å).
struct GeometryLine {
    std::string Name;    // 16
    std::string Comment; // 60
    Vec3f Centre, CentreSu, Direction, DirectionSu;
};

inline constexpr int kGeometryObjectCapacity = 100;

struct GeometryStateBlock {
    int32_t SuSwitch = 1;
    int32_t SaveSwitch = 0;
    int32_t CifSwitch = 0;
    std::array<int32_t, 3> TableOptions{};
    // Per-atom selection flags (1 selected by "atom", 10 bonded atoms of
    // an "angl" without selection) and their count.
    int32_t SelectedCount = 0;
    std::vector<int32_t> CentralFlag;
    std::vector<GeometryTable> Saved;
    // The selection of the next computation: atoms in the order the
    // "atom" lines gave them, up to two lines and two planes (1-based
    // object numbers).
    std::vector<GeometrySelectionEntry> Selection;
    std::vector<int32_t> SelectedLines, SelectedPlanes;
    // The second atom list of the geometry tool.
    std::vector<GeometrySelectionEntry> Selection2;
    // The geometry tool's picked atoms and its stored objects: groups
    // (number and atoms, in the order they were defined) and single atoms.
    std::vector<int32_t> PickedAtoms;
    struct Group {
        int32_t Number = 0;
        std::vector<int32_t> Atoms;
    };
    std::vector<Group> Groups;
    std::vector<int32_t> SingleAtoms;
    // The installation's help file and its switch: the help text is shown
    // only while the switch is negative.
    std::string HelpFileName;
    int32_t HelpSwitch = 0;
    // The report file the geometry tool appends to.
    std::string ReportFileName = "tmp.tmp";
    // Named objects, kept until "rese".
    std::vector<GeometryPlane> Planes;
    std::vector<GeometryLine> Lines;
    // The three values of the sign generator, oldest first.
    std::array<double, 3> SignState{32007779.0, 23717810.0, 52636370.0};
    int32_t Verbosity = 0;
    // Minimum and maximum bond distance and angle-leg distance of the
    // contact report (0: its defaults).
    std::array<float, 4> ContactLimits{};
    // The last result of a command, for the geometry tool (60 characters).
    std::string ResultText;
    // The project's binary file name, whose ".bin" becomes ".cif" for the
    // tables of "cif"; the open CIF file.
    std::string ProjectBinaryName;
    std::string CifFileName;
    std::FILE* CifFile = nullptr;
    void Reset();
};
extern GeometryStateBlock GeometryState;

} // namespace vek
