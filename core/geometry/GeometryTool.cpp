// The geometry tool's requests, the tables between two atom lists, the
// short and long distances report and their text routines.
#include "core/geometry/GeometryTool.h"

#include "core/geometry/GeometryCommon.h"
#include "core/geometry/GeometryContacts.h"
#include "core/geometry/GeometryObjects.h"
#include "core/geometry/GeometryState.h"
#include "core/geometry/GeometryTables.h"

#include "core/crystal/CrystalData.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace vek {

namespace {

using namespace geometry;
using Z = std::size_t;

constexpr float kDegrees = 57.29578f;
constexpr int kPartnerCapacity = 1000;

GeometryStateBlock& S = GeometryState;

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

GeometrySelectionEntry EntryOf(int atom) { return {atom, Label(atom), Position(atom), Su(atom)}; }

// The atoms as an atom list (list 1, or list 2 when list 1 holds atoms
// already and `second` allows it).
void LoadList(const std::vector<int32_t>& atoms, bool second) {
    auto& list = second && !S.Selection.empty() ? S.Selection2 : S.Selection;
    list.clear();
    for (int32_t a : atoms)
        if (a >= 1 && a <= AtomCount())
            list.push_back(EntryOf(a));
}

float SuSumOf(const GeometrySelectionEntry& e) { return e.Su(1) + e.Su(2) + e.Su(3); }

// The label part of a two-list table, cut to c characters.
std::string Cut(const std::string& s, int c) { return s.substr(0, static_cast<Z>(std::max(0, c))); }

} // namespace

std::string MakeNumberedLabel(const std::string& name, float number, std::size_t length) {
    std::string label = name;
    const auto first = label.find_first_not_of(' ');
    label = first == std::string::npos ? std::string() : RightTrimmed(label.substr(first));
    // The F10.0 edit: halves away from zero; a number that does not fit
    // ten characters with its point is written as asterisks.
    if (std::isfinite(number)) {
        const double r = std::round(static_cast<double>(number));
        const std::string digits = std::to_string(static_cast<long long>(r));
        if (std::fabs(r) < 1e15 && digits.size() + 1 <= 10)
            label += digits;
    }
    if (label.size() > length)
        label.resize(length);
    return label;
}

int CleanText(std::string& text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            c = ' ';
    const auto last = text.find_last_not_of(' ');
    return last == std::string::npos ? 1 : static_cast<int>(last) + 1;
}

void AlignOnParenthesis(char pad, std::string& text, int column) {
    auto b = text.find(".(");
    if (b == std::string::npos)
        b = text.find('(');
    const int position = b == std::string::npos ? column : static_cast<int>(b) + 1;
    if (position < column)
        text.insert(0, static_cast<Z>(column - position), pad);
}

void ListSelectionCoordinates(int list) {
    const auto& entries = list == 2 ? S.Selection2 : S.Selection;
    WriteListing(list == 2 ? "Coordinate lista 26" : "Coordinate lista 25");
    for (const auto& e : entries)
        WriteListing((e.Label.empty() ? std::string(" ") : e.Label) + "  " + FormatF(e.Position(1), 10, 5) +
                     FormatF(e.Position(2), 10, 5) + FormatF(e.Position(3), 10, 5));
}

void TwoListDistances(int lists, int kind) {
    S.Verbosity = 0;
    const char* title = kind == -1 ? "Bond angles calculation"
                                   : kind == 0 ? "Bond distances calculation" : "Bond distances & angles calculation";
    WriteListing("");
    WriteListing(std::string(" ") + title);
    WriteListing(" (Distances without limit)");
    ShowStatus(title);
    if (lists == 1)
        S.Selection2 = S.Selection;
    int c = 0;
    for (auto& e : S.Selection) {
        e.Label = Upper(e.Label);
        c = std::max(c, static_cast<int>(e.Label.size()));
    }
    for (auto& e : S.Selection2) {
        e.Label = Upper(e.Label);
        if (lists == 2)
            c = std::max(c, static_cast<int>(e.Label.size()));
    }
    auto angleHeader = [] {
        WriteListing("");
        WriteListing("    atom(k)---------atom(i)------atom(j)     angle(s.u.)");
        WriteListing("");
    };
    if (kind == -1) {
        angleHeader();
    } else {
        WriteListing("");
        WriteListing("  atom(i)-(j)          dist(s.u.)");
        WriteListing("");
        if (kind == 1)
            angleHeader();
    }
    const Mat3f& g = CrystalData.metricG;
    const bool once = lists == 1 && kind == 0;
    const Z n = S.Selection.size();
    for (Z i = 0; i < (once && n > 0 ? n - 1 : n); ++i) {
        const auto& centre = S.Selection[i];
        struct Partner {
            Z index;
            float distance;
        };
        std::vector<Partner> partners;
        bool full = false;
        for (Z j = once ? i + 1 : 0; j < S.Selection2.size(); ++j) {
            const auto& other = S.Selection2[j];
            const float d = MetricDistance(centre.Position, other.Position, g);
            if (d < 0.1f)
                continue;
            if (kind != 0) {
                if (static_cast<int>(partners.size()) < kPartnerCapacity)
                    partners.push_back({j, d});
                else
                    full = true;
            }
            if (kind == 0 || (kind == 1 && lists != 2)) {
                const float su = SuSumOf(centre) > 0 && SuSumOf(other) > 0
                                     ? DistanceSuGeom(g, centre.Position, other.Position, centre.Su, other.Su)
                                     : 0.0f;
                std::string line = Padded(Cut(centre.Label, c), c) + " -";
                const std::string partner = Cut(other.Label, c);
                line = Padded(line, c + 2) + partner;
                line = Padded(line, std::max(c + static_cast<int>(partner.size()) + 8, 20));
                WriteListing("    " + RightTrimmed(line + ValueSuTrimmed(d, su, 3)));
            }
        }
        if (full)
            WriteListing(" More than " + std::to_string(kPartnerCapacity) + " partners of " + centre.Label +
                         ": the angles take the first " + std::to_string(kPartnerCapacity) + ".");
        if (kind == 0 || partners.size() < 2)
            continue;
        for (Z a = 0; a < partners.size(); ++a)
            for (Z b = a + 1; b < partners.size(); ++b) {
                const auto& pa = S.Selection2[partners[a].index];
                const auto& pb = S.Selection2[partners[b].index];
                const Vec3f diff = pa.Position - pb.Position;
                if (std::fabs(diff(1)) <= 1e-5f || std::fabs(diff(2)) <= 1e-5f || std::fabs(diff(3)) <= 1e-5f)
                    continue;
                const float angle = MetricAngle(pa.Position, centre.Position, pb.Position, g);
                const bool su = SuSumOf(pa) > 0 && SuSumOf(pb) > 0 && SuSumOf(centre) > 0;
                const float sigma =
                    su ? AngleSuGeom(g, centre.Position, pa.Position, pb.Position, centre.Su, pa.Su, pb.Su, angle) : 0.0f;
                std::string line = Cut(pa.Label, c);
                line = Padded(line, static_cast<int>(line.size()) + 2) + "-";
                line = Padded(line, static_cast<int>(line.size()) + 2) + Cut(centre.Label, c);
                line = Padded(line, static_cast<int>(line.size()) + 2) + "-";
                line = Padded(line, static_cast<int>(line.size()) + 2) + Cut(pb.Label, c);
                line = Padded(line, std::max(static_cast<int>(line.size()) + 8, 30));
                WriteListing("    " + RightTrimmed(line + ValueSuTrimmed(angle * kDegrees, sigma * kDegrees, 1)));
            }
    }
    WriteListing("");
}

namespace {

// Group and single-atom listings: the labels ten a line, 8 characters
// each.
void WriteLabelsTenALine(const std::vector<int32_t>& atoms) {
    std::string line;
    int placed = 0;
    for (int32_t a : atoms) {
        line += Padded(Label(a).substr(0, 8), 8);
        if (++placed == 10) {
            WriteListing(RightTrimmed(line));
            line.clear();
            placed = 0;
        }
    }
    if (placed > 0)
        WriteListing(RightTrimmed(line));
}

std::string ThreeDigits(float number) {
    return FormatI(static_cast<long long>(std::lround(std::isfinite(number) ? std::clamp(number, -99.0f, 999.0f) : 0.0f)), 3);
}

// The operand of a distance, angle or plane request: a plane or line
// chosen by its name, a barycentre, a group or a single atom loaded as an
// atom list.
void TakeOperand(float kind, float number, const float* xyz, bool planesAndGroups) {
    const int k = static_cast<int>(std::lround(std::isfinite(kind) ? std::clamp(kind, -1.0f, 9.0f) : 0.0f));
    auto choose = [](std::vector<int32_t>& chosen, int32_t index) {
        if (chosen.size() < 2)
            chosen.push_back(index);
        else
            chosen[1] = index;
    };
    if (k == 1 && planesAndGroups) {
        const std::string name = MakeNumberedLabel("P", number);
        for (Z p = 0; p < S.Planes.size(); ++p)
            if (RightTrimmed(S.Planes[p].Name) == name) {
                choose(S.SelectedPlanes, static_cast<int32_t>(p + 1));
                break;
            }
    } else if (k == 2) {
        const std::string name = MakeNumberedLabel("L", number);
        for (Z l = 0; l < S.Lines.size(); ++l)
            if (RightTrimmed(S.Lines[l].Name) == name) {
                choose(S.SelectedLines, static_cast<int32_t>(l + 1));
                break;
            }
    } else if (k == 3) {
        const GeometrySelectionEntry pseudo{0, MakeNumberedLabel("B", number), {xyz[0], xyz[1], xyz[2]}, {}};
        (S.Selection.empty() ? S.Selection : S.Selection2) = {pseudo};
    } else if (k == 4 && planesAndGroups) {
        const auto g = std::lround(std::isfinite(number) ? number : 0.0f);
        for (const auto& group : S.Groups)
            if (group.Number == g) {
                S.PickedAtoms = group.Atoms;
                LoadList(group.Atoms, true);
                break;
            }
    } else if (k == 5) {
        const auto s = std::lround(std::isfinite(number) ? number : 0.0f);
        if (s >= 1 && s <= static_cast<long>(S.SingleAtoms.size())) {
            S.PickedAtoms = {S.SingleAtoms[static_cast<Z>(s - 1)]};
            LoadList(S.PickedAtoms, true);
        }
    }
}

} // namespace

void GeometryToolRequest(int32_t code, std::array<float, 16>& data, std::array<float, 8>& extra, int32_t& status) {
    status = 0;
    // The picked atoms up to the first 0.
    std::vector<int32_t> picked;
    for (int32_t a : S.PickedAtoms) {
        if (a == 0 || picked.size() >= 1000)
            break;
        picked.push_back(a);
    }
    S.SelectedPlanes.clear();
    S.SelectedLines.clear();
    S.CentralFlag.assign(static_cast<Z>(AtomCount()), 0);
    // The request's listing goes to a scratch file that is appended to
    // the report file afterwards; a report file that cannot be opened
    // stops the request before anything is done.
    if (std::FILE* report = std::fopen(S.ReportFileName.c_str(), "a"); report != nullptr) {
        std::fclose(report);
    } else {
        ShowMessage("ERROR", " Open error, code =" + FormatI(-1, 5) + " file is " + S.ReportFileName, 7);
        status = -1;
        return;
    }
    std::FILE* scratch = std::tmpfile();
    if (scratch == nullptr) {
        ShowMessage("ERROR", " Open error, code =" + FormatI(-1, 5) + " file is " + S.ReportFileName, 7);
        status = -1;
        return;
    }
    constexpr int kReportUnit = 31;
    std::FILE* keptReport = UnitStream(kReportUnit);
    const int keptOutput = UnitNumbers.Output;
    AttachUnit(kReportUnit, scratch);
    UnitNumbers.Output = kReportUnit;
    auto refuse = [&](const std::string& text) {
        ShowStatus(text);
        WriteListing(text.substr(0, 35));
        status = -1;
    };
    auto loadPicked = [&] { LoadList(picked, false); };
    // The coefficients and s.u.s of a plane the request added; false when
    // it added none.
    auto handBackPlane = [&](std::size_t before) {
        if (S.Planes.size() == before)
            return false;
        const GeometryPlane& p = S.Planes.back();
        for (Z k = 0; k < 4; ++k) {
            data[k] = p.Coef[k];
            extra[k] = p.CoefSu[k];
        }
        return true;
    };
    switch (code) {
    case 1: {
        loadPicked();
        const Z before = S.Planes.size();
        LeastSquaresPlane(MakeNumberedLabel("P", data[0]), " ", 1);
        // No plane came of the atoms: nothing to hand back.
        if (!handBackPlane(before))
            refuse("Warning: Increase the number of atoms!");
        break;
    }
    case 2: {
        if (picked.size() < 2) {
            refuse("Warning: Increase the number of atoms!");
            break;
        }
        loadPicked();
        const Z before = S.Lines.size();
        LeastSquaresLine(MakeNumberedLabel("L", data[0]), " ");
        if (S.Lines.size() == before) {
            refuse("Warning: Increase the number of atoms!");
            break;
        }
        const GeometryLine& l = S.Lines.back();
        for (int k = 1; k <= 3; ++k) {
            data[static_cast<Z>(k - 1)] = l.Centre(k);
            extra[static_cast<Z>(k - 1)] = l.CentreSu(k);
            data[static_cast<Z>(k + 2)] = l.Direction(k);
            extra[static_cast<Z>(k + 2)] = l.DirectionSu(k);
        }
        break;
    }
    case 3: {
        loadPicked();
        Vec3f point, su;
        MeanPoint(MakeNumberedLabel("B", data[0]), point, su);
        for (int k = 1; k <= 3; ++k) {
            data[static_cast<Z>(k - 1)] = point(k);
            extra[static_cast<Z>(k - 1)] = su(k);
        }
        data[3] = extra[3] = 0;
        break;
    }
    case 4: {
        WriteListing("");
        WriteListing("Group of atoms: G" + ThreeDigits(data[0]) + " defined by the following atoms:");
        WriteLabelsTenALine(picked);
        S.Groups.push_back({static_cast<int32_t>(std::lround(std::isfinite(data[0]) ? data[0] : 0.0f)), picked});
        data[0] = static_cast<float>(picked.size());
        break;
    }
    case 5: {
        WriteListing("");
        WriteListing("Single atom: S" + ThreeDigits(data[0]) + " defined by the atom:");
        WriteLabelsTenALine(picked);
        if (!picked.empty()) {
            S.SingleAtoms.push_back(picked.front());
            data[0] = static_cast<float>(picked.front());
        }
        break;
    }
    case 11:
    case 12: {
        S.Selection.clear();
        S.Selection2.clear();
        TakeOperand(data[0], data[1], &data[2], true);
        TakeOperand(data[8], data[9], &data[10], true);
        if (code == 11) {
            if (S.Selection.empty())
                refuse("Warning: Operation not allowed!");
            else if (S.SelectedPlanes.size() == 1)
                AtomPlaneDistances();
            else if (S.SelectedLines.size() == 1)
                AtomLineDistances();
            else
                TwoListDistances(S.Selection2.empty() ? 1 : 2, 0);
        } else {
            if (S.SelectedPlanes.size() == 2)
                PlanePlaneAngle();
            else if (S.SelectedLines.size() == 2)
                LineLineAngle();
            else if (S.SelectedPlanes.size() == 1 && S.SelectedLines.size() == 1)
                LinePlaneAngle();
            else if (S.Selection.empty() && S.Selection2.empty())
                refuse("Warning: Operation not allowed!");
            else
                TwoListDistances(S.Selection2.empty() ? 1 : 2, -1);
        }
        break;
    }
    case 13: {
        S.Selection.clear();
        S.Selection2.clear();
        TakeOperand(data[0], data[1], &data[2], false);
        TakeOperand(data[8], data[9], &data[10], false);
        if (!S.Selection.empty() && !S.SelectedLines.empty()) {
            const Z before = S.Planes.size();
            PlaneNormalToLine(MakeNumberedLabel("P", data[0]), " ");
            handBackPlane(before);
        }
        break;
    }
    case 14: {
        if (std::lround(std::isfinite(data[0]) ? data[0] : 0.0f) != 4) {
            refuse("Warning: Operation not allowed!");
            break;
        }
        const auto g = std::lround(std::isfinite(data[1]) ? data[1] : 0.0f);
        for (Z k = 0; k < S.Groups.size(); ++k)
            if (S.Groups[k].Number == g) {
                data[2] = static_cast<float>(k + 1);
                S.PickedAtoms = S.Groups[k].Atoms;
                S.Selection.clear();
                LoadList(S.Groups[k].Atoms, false);
                TorsionChain();
                break;
            }
        break;
    }
    default:
        break;
    }
    UnitNumbers.Output = keptOutput;
    AttachUnit(kReportUnit, keptReport);
    // The report file keeps every request: its lines, then the new ones,
    // 80 characters each.
    std::vector<std::string> lines;
    {
        std::ifstream in(S.ReportFileName);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, 80));
    }
    std::rewind(scratch);
    std::string line;
    for (int ch; (ch = std::fgetc(scratch)) != EOF;) {
        if (ch == '\n') {
            lines.push_back(line.substr(0, 80));
            line.clear();
        } else {
            line += static_cast<char>(ch);
        }
    }
    std::fclose(scratch);
    std::FILE* out = std::fopen(S.ReportFileName.c_str(), "w");
    if (out == nullptr) {
        ShowMessage("ERROR", " Open error, code =" + FormatI(-1, 5) + " file is " + S.ReportFileName, 7);
        return;
    }
    for (const std::string& l : lines) {
        std::fputs(l.c_str(), out);
        std::fputc('\n', out);
    }
    std::fclose(out);
}

void ShortLongDistances(int kind) {
    int32_t status = 0;
    RunGeometryMode(-1, status);
    S.ContactLimits = {0, 0, 0, 0};
    S.CentralFlag.assign(static_cast<Z>(AtomCount()), 1);
    if (kind == 1) {
        WriteListing(" Short distances");
        DistanceAngleReport(-1, 1, 1, 1);
    } else {
        WriteListing(" Long distances");
        DistanceAngleReport(1, 1, 0, 1);
    }
}

} // namespace vek
