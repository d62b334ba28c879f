#include "gui/workbench/CellEntry.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vek {

namespace {
const char* const kCellKeys[6] = {"a:", "b:", "c:", "alpha:", "beta:", "gamma:"};

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
} // namespace

std::string CrystalFamilyOf(int n) {
    static const struct {
        int from;
        const char* name;
    } families[] = {{195, "Cubic"}, {143, "Hexagonal"}, {75, "Tetragonal"}, {16, "Orthorombic"}, {3, "Monoclinic"},
                    {1, "Triclinic"}};
    for (const auto& f : families)
        if (n >= f.from) return f.name;
    return {};
}

CellEntryPlan PlanCellEntries(int n, const int d[3]) {
    CellEntryPlan p;
    const std::string family = CrystalFamilyOf(n);
    auto& t = p.fixedText;
    if (family == "Monoclinic") {
        if (d[0] == d[1]) p.uniqueAxis = 'c';
        else if (d[0] == d[2]) p.uniqueAxis = 'b';
        else p.uniqueAxis = 'a';
        if (p.uniqueAxis != 'a') t[3] = "90";
        if (p.uniqueAxis != 'b') t[4] = "90";
        if (p.uniqueAxis != 'c') t[5] = "90";
    } else if (family == "Orthorombic") {
        t[3] = t[4] = t[5] = "90";
    } else if (family == "Tetragonal") {
        t[1] = " = a";
        t[3] = t[4] = t[5] = "90";
    } else if (family == "Hexagonal") {
        t[1] = " = a";
        t[3] = t[4] = "90";
        t[5] = "120";
    } else if (family == "Cubic") {
        t[1] = t[2] = " = a";
        t[3] = t[4] = t[5] = "90";
    }
    char text[96];
    if (p.uniqueAxis)
        std::snprintf(text, sizeof text, "Crystal family: %s, Spacegroup number: %d, unique axis %c", family.c_str(), n,
                      p.uniqueAxis);
    else
        std::snprintf(text, sizeof text, "Crystal family: %s, Spacegroup number: %d", family.c_str(), n);
    p.message = text;
    return p;
}

int ValidateCellTexts(const std::array<std::string, 6>& texts, std::array<float, 6>& values, std::string& message) {
    for (int i = 0; i < 6; ++i) {
        const std::string t = Trim(texts[static_cast<std::size_t>(i)]);
        if (t.empty()) {
            message = std::string("You must specify a value for ") + kCellKeys[i];
            return -5;
        }
        float v = 0.0f;
        if (t.find('=') != std::string::npos && i > 0) {
            v = values[0];
        } else {
            errno = 0;
            char* end = nullptr;
            v = std::strtof(t.c_str(), &end);
            if (end == t.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
                message = std::string("The value of ") + kCellKeys[i] + " is not a number: " + t;
                return -6;
            }
        }
        if (i < 3 && !(v > 0.0f)) {
            message = std::string("The length ") + kCellKeys[i] + " must be greater than 0";
            return -6;
        }
        if (i >= 3 && !(v > 0.0f && v < 180.0f)) {
            message = std::string("The angle ") + kCellKeys[i] + " must lie between 0 and 180 degrees";
            return -6;
        }
        values[static_cast<std::size_t>(i)] = v;
    }
    return 0;
}

} // namespace vek
