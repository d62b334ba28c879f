// The atoms of the current model as the geometric calculations read them,
// the texts of their listings, and the state of the geometry module.
#include "core/geometry/GeometryCommon.h"

#include "core/geometry/GeometryState.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/model/ValueSuText.h"
#include "core/util/Listing.h"

#include <algorithm>

namespace vek {

GeometryStateBlock GeometryState;

void GeometryStateBlock::Reset() {
    if (CifFile != nullptr)
        std::fclose(CifFile);
    *this = GeometryStateBlock{};
}

namespace geometry {

using Z = std::size_t;

int AtomCount() {
    return Atomi.Exists() ? std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(Atomi.Columns()))) : 0;
}

Vec3f Position(int i) {
    const Z c = static_cast<Z>(i);
    return {Atomi.AtPosition(1, c), Atomi.AtPosition(2, c), Atomi.AtPosition(3, c)};
}

Vec3f Su(int i) {
    if (!Atomi.AtXyzSu.allocated() || static_cast<Z>(i) > Atomi.AtXyzSu.cols())
        return {};
    const Z c = static_cast<Z>(i);
    return {Atomi.AtXyzSu(1, c), Atomi.AtXyzSu(2, c), Atomi.AtXyzSu(3, c)};
}

float SuSum(int i) {
    const Vec3f s = Su(i);
    return s(1) + s(2) + s(3);
}

std::string Label(int i) {
    std::string s(Atomi.AtLabel.Get(static_cast<Z>(i)));
    const auto last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
    const auto first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

int LongestLabel() {
    int p = 0;
    for (int i = 1; i <= AtomCount(); ++i)
        p = std::max(p, static_cast<int>(Label(i).size()));
    return p;
}

std::string Padded(std::string s, int width) {
    if (static_cast<int>(s.size()) < width)
        s.resize(static_cast<Z>(width), ' ');
    return s;
}

std::string RightTrimmed(std::string s) {
    const auto last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
    return s;
}

std::string ValueSu(float value, float su, int decimals, int decimalsWithoutSu, int column, int width,
                    int significantDigits, bool fixedDecimals) {
    std::string buffer(40, ' ');
    FormatValueSu(value, su, decimals, decimalsWithoutSu, std::max(1, significantDigits), fixedDecimals, buffer, column);
    const auto first = buffer.find_first_not_of(' ');
    std::string text = first == std::string::npos ? std::string() : buffer.substr(first);
    text.resize(static_cast<Z>(width), ' ');
    return text;
}

std::string ValueSuTrimmed(float value, float su, int decimals) {
    return RightTrimmed(ValueSu(value, su, decimals, decimals, 16, 30));
}

void WriteLabelChain(const std::vector<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels) {
        if (text.empty()) {
            text = label;
        } else if (text.size() >= 61) {
            WriteListing(" " + text);
            text = label;
        } else {
            text += "-" + label;
        }
    }
    WriteListing(" " + text);
}

void WriteSelectionHeading() {
    std::vector<std::string> labels;
    for (const auto& e : GeometryState.Selection)
        labels.push_back(e.Label);
    WriteLabelChain(labels);
}

} // namespace geometry
} // namespace vek
