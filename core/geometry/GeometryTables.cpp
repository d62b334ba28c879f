// Distances and bond angles of the current model and their tables.
#include "core/geometry/GeometryTables.h"

#include "core/geometry/GeometryCommon.h"
#include "core/geometry/GeometryContacts.h"
#include "core/geometry/GeometryObjects.h"
#include "core/model/AtomListSelection.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/ValueSuText.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vek {

namespace {

using namespace geometry;

using Z = std::size_t;
constexpr float kDegrees = 57.29577951308232f;
constexpr int kMaxNeighbours = 999;

// The integer part of a number of a command line, saturated to the 32-bit
// range; 0 for NaN.
int32_t IntegerPart(float x) {
    if (std::isnan(x))
        return 0;
    if (x >= 2147483648.0f)
        return INT32_MAX;
    if (x <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The bonds of the connectivity list as (i, j) pairs.
std::vector<std::pair<int, int>> ConnectivityBonds() {
    std::vector<std::pair<int, int>> bonds;
    const auto& list = Atomi.AtBondList;
    if (!list.allocated() || list.size() < 1)
        return bonds;
    const int64_t count = std::clamp<int64_t>(list(1), 0, (static_cast<int64_t>(list.size()) - 1) / 3);
    for (int64_t k = 1; k <= count; ++k)
        bonds.emplace_back(list(static_cast<Z>(3 * k - 1)), list(static_cast<Z>(3 * k)));
    return bonds;
}

float EntryFlag(std::initializer_list<int> atoms) {
    if (GeometryState.CifSwitch == 0)
        return 3.0f;
    for (int a : atoms)
        if (SuSum(a) == 0.0f)
            return 2.0f;
    return 1.0f;
}

// Common start of the listings: a new saved table when saving, and the
// count of the selected atoms.
GeometryTable* StartTable(int kind) {
    auto& S = GeometryState;
    GeometryTable* table = nullptr;
    if (S.SaveSwitch != 0) {
        S.Saved.push_back({kind, {}});
        table = &S.Saved.back();
        S.TableOptions[1] = 1;
        S.TableOptions[2] = 0;
    }
    S.CentralFlag.resize(static_cast<Z>(AtomCount()), 0);
    S.SelectedCount = static_cast<int32_t>(std::count(S.CentralFlag.begin(), S.CentralFlag.end(), 1));
    return table;
}

} // namespace

float DistanceSuGeom(const Mat3f& g, const Vec3f& p1, const Vec3f& p2, const Vec3f& s1, const Vec3f& s2) {
    const Vec3f d = p2 - p1;
    const float len = std::sqrt(std::max(0.0f, d.dot(g * d)));
    if (len <= 0.0f)
        return 0.0f;
    float v = 0;
    for (int k = 1; k <= 3; ++k) {
        const float e = std::sqrt(std::max(0.0f, g(k, k))) * d(k) / len;
        v += (s1(k) * s1(k) + s2(k) * s2(k)) * g(k, k) * e * e;
    }
    if (v < 1e-6f || v > 1000.0f)
        return 0.0f;
    return std::sqrt(v);
}

float AngleSuGeom(const Mat3f& g, const Vec3f& vertex, const Vec3f& p1, const Vec3f& p2, const Vec3f& sv,
                  const Vec3f& s1, const Vec3f& s2, float angle) {
    const Vec3f u = p1 - vertex, w = vertex - p2;
    const float uu = u.dot(g * u), ww = w.dot(g * w);
    const float sine = std::sin(angle);
    // A straight or zero angle has no defined derivatives: no s.u.
    if (uu <= 0.0f || ww <= 0.0f || std::fabs(sine) < 1e-6f)
        return 0.0f;
    const float nu = std::sqrt(uu), nw = std::sqrt(ww), cosine = std::cos(angle);
    float variance = 0;
    for (int k = 1; k <= 3; ++k) {
        const float gk = std::sqrt(std::max(0.0f, g(k, k)));
        const float e1 = gk * u(k) / nu, e2 = gk * w(k) / nw;
        const float d1 = (e2 + e1 * cosine) / (nu * sine);
        const float d2 = -(e1 + e2 * cosine) / (nw * sine);
        const float dv = -(d1 + d2);
        variance += (d1 * d1 * s1(k) * s1(k) + d2 * d2 * s2(k) * s2(k) + dv * dv * sv(k) * sv(k)) * g(k, k);
    }
    return variance > 0.0f ? std::sqrt(variance) : 0.0f;
}

void DistancesFromConnectivity(float& dmin, float& dmax) {
    auto& S = GeometryState;
    if (dmin == 0.0f)
        dmin = 0.2f;
    if (dmax == 0.0f)
        dmax = 1.7f;
    GeometryTable* table = StartTable(-10);
    const Mat3f& g = CrystalData.metricG;
    const int n = AtomCount();
    const int p = LongestLabel();
    const bool selected = S.SelectedCount > 0;
    if (selected && table == nullptr) {
        WriteListing("");
        WriteListing(" Distances in the limits" + FormatF(dmin, 10, 3) + FormatF(dmax, 10, 3));
        WriteListing("");
    }
    std::vector<std::pair<int, int>> pairs;
    if (selected) {
        for (int j = 1; j <= n; ++j)
            for (int k = j + 1; k <= n; ++k) {
                if (S.CentralFlag[static_cast<Z>(j - 1)] == 0 || S.CentralFlag[static_cast<Z>(k - 1)] == 0)
                    continue;
                const float d = MetricDistance(Position(j), Position(k), g);
                if (d >= dmin && d <= dmax)
                    pairs.emplace_back(j, k);
            }
    } else {
        for (const auto& b : ConnectivityBonds())
            if (b.first >= 1 && b.first <= n && b.second >= 1 && b.second <= n)
                pairs.push_back(b);
    }
    std::string line;
    for (const auto& [i, j] : pairs) {
        const float d = MetricDistance(Position(i), Position(j), g);
        const float su = SuSum(i) > 0 && SuSum(j) > 0 ? DistanceSuGeom(g, Position(i), Position(j), Su(i), Su(j)) : 0.0f;
        if (table != nullptr) {
            table->entries.push_back({i, j, j, d, su, EntryFlag({i, j})});
            continue;
        }
        std::string cell = Padded(Label(i), p) + " - " + Padded(Label(j), p) + " " + ValueSu(d, su, 3, 3, 10, 16);
        cell.resize(40, ' ');
        line += cell;
        if (line.size() >= 80) {
            WriteListing(RightTrimmed(line));
            line.clear();
        }
    }
    if (table != nullptr)
        return;
    if (selected) {
        if (!line.empty())
            WriteListing(RightTrimmed(line));
        if (pairs.empty())
            WriteListing(" Warning: no distance(s) in the limit!");
    } else {
        WriteListing(RightTrimmed(line));
    }
}

void AnglesFromConnectivity(float& dmin, float& dmax) {
    auto& S = GeometryState;
    if (dmin == 0.0f)
        dmin = 0.3f;
    if (dmax == 0.0f)
        dmax = 1.7f;
    GeometryTable* table = StartTable(10);
    const Mat3f& g = CrystalData.metricG;
    const int n = AtomCount();
    const bool selected = S.SelectedCount > 0;
    if (table == nullptr) {
        if (selected) {
            WriteListing("");
            WriteListing(" Angles around atoms in the limits" + FormatF(dmin, 10, 3) + FormatF(dmax, 10, 3));
        } else {
            WriteListing(" Angles from connectivity");
        }
    }
    // Without selection: the bonded atoms are the centres, their bonds the
    // pairs allowed between them.
    std::vector<std::vector<int>> bonded;
    if (!selected) {
        const auto bonds = ConnectivityBonds();
        const int64_t capacity = Atomi.BondWords() / 3;
        if (!bonds.empty() && 2 * static_cast<int64_t>(bonds.size()) <= capacity) {
            bonded.assign(static_cast<Z>(n) + 1, {});
            float lo = 1e30f, hi = 0;
            for (const auto& [i, j] : bonds) {
                if (i < 1 || i > n || j < 1 || j > n)
                    continue;
                const float d = MetricDistance(Position(i), Position(j), g);
                lo = std::min(lo, d);
                hi = std::max(hi, d);
                for (int a : {i, j}) {
                    if (S.CentralFlag[static_cast<Z>(a - 1)] != 10) {
                        S.CentralFlag[static_cast<Z>(a - 1)] = 10;
                        ++S.SelectedCount;
                    }
                }
                bonded[static_cast<Z>(i)].push_back(j);
                bonded[static_cast<Z>(j)].push_back(i);
            }
            if (hi > 0) {
                dmin = lo;
                dmax = hi;
            }
        }
    }
    const int p = std::max(6, LongestLabel());
    for (int c = 1; c <= n; ++c) {
        const int fc = S.CentralFlag[static_cast<Z>(c - 1)];
        if (fc == 0)
            continue;
        struct Neighbour {
            int atom;
            float d, su;
        };
        std::vector<Neighbour> near;
        for (int i = 1; i <= n && static_cast<int>(near.size()) < kMaxNeighbours; ++i) {
            const int fi = S.CentralFlag[static_cast<Z>(i - 1)];
            if (i == c || fi == 0)
                continue;
            const float d = MetricDistance(Position(c), Position(i), g);
            if (d < dmin || d > dmax)
                continue;
            if (fc == 10 && fi == 10 && !bonded.empty()) {
                const auto& list = bonded[static_cast<Z>(c)];
                if (std::find(list.begin(), list.end(), i) == list.end())
                    continue;
            }
            const float su = SuSum(c) > 1e-5f && SuSum(i) > 1e-5f ? DistanceSuGeom(g, Position(c), Position(i), Su(c), Su(i)) : -1.0f;
            near.push_back({i, d, su});
        }
        if (near.size() < 2)
            continue;
        if (table == nullptr)
            WriteListing("Angles around " + Padded(Label(c), 6) + " (there are " + std::to_string(near.size()) +
                         " atoms in the limits)");
        for (Z f = 0; f < near.size(); ++f) {
            std::string cell = Padded(Label(near[f].atom), p) + " * " +
                               ValueSu(near[f].d, std::max(0.0f, near[f].su), 3, 3, 10, 16);
            cell.resize(20, ' ');
            if (f == 0) {
                if (table == nullptr)
                    WriteListing(RightTrimmed(cell));
                continue;
            }
            std::string field(130, ' ');
            int placed = 0;
            for (Z i = 0; i < f; ++i) {
                const int a = near[i].atom, b = near[f].atom;
                const float angle = MetricAngle(Position(a), Position(c), Position(b), g);
                const bool su = S.SuSwitch > 0 && SuSum(a) > 1e-5f && SuSum(b) > 1e-5f && SuSum(c) > 1e-5f;
                const float sigma = su ? AngleSuGeom(g, Position(c), Position(a), Position(b), Su(c), Su(a), Su(b), angle) : 0.0f;
                if (table != nullptr) {
                    table->entries.push_back({a, c, b, angle * kDegrees, sigma * kDegrees, EntryFlag({a, c, b})});
                    continue;
                }
                std::string buffer(40, ' ');
                FormatValueSu(angle * kDegrees, sigma * kDegrees, 1, 1, 1, false, buffer, 7);
                field.replace(static_cast<Z>(10 * placed), 10, buffer.substr(0, 10));
                if (++placed == 5) {
                    WriteListing(RightTrimmed(cell + "  * " + field));
                    field.assign(130, ' ');
                    placed = 0;
                }
            }
            if (table == nullptr && placed > 0)
                WriteListing(RightTrimmed(cell + "  * " + field));
        }
    }
}

void WriteGeometryTables() {
    auto& S = GeometryState;
    const bool cif = S.CifSwitch != 0;
    int columns = S.TableOptions[0];
    if (columns < 1 || columns > 2)
        columns = cif ? 1 : 2;
    // A single-precision value carries no more than 9 digits, and beyond
    // 18 the powers of ten of the value-and-s.u. text overflow: the s.u.
    // digits and the decimals asked for by "tabl" stop at 9.
    constexpr int kMostDigits = 9;
    const int suDigits = S.TableOptions[1] == 0 ? 1 : std::min(S.TableOptions[1], kMostDigits);
    int decimals = 3;
    if (S.TableOptions[2] > 0) {
        decimals = std::min(S.TableOptions[2], kMostDigits);
        S.TableOptions[2] = 1;
    }
    const bool fixedDecimals = S.TableOptions[2] > 0;
    const int p = LongestLabel();
    const std::string between = cif ? "   " : " - ";
    const std::string afterValue = cif ? "   . " : "     ";
    auto flagText = [&](float flag) -> std::string {
        if (!cif)
            return "     ";
        switch (static_cast<int>(std::lround(flag))) {
        case 1: return "  yes";
        case 2: return "   no";
        default: return "     ";
        }
    };
    // The CIF loops go to the CIF file (the listing when none is open).
    auto out = [&](const std::string& text) {
        if (S.CifFile != nullptr) {
            std::fputs(text.c_str(), S.CifFile);
            std::fputc('\n', S.CifFile);
        } else {
            WriteListing(text);
        }
    };
    for (const GeometryTable& t : S.Saved) {
        const int n = static_cast<int>(t.entries.size());
        if (n <= 0)
            continue;
        const bool lengths = t.kind == -10;
        const int rows = std::min(n, 50 * columns);
        columns = cif ? 1 : (lengths || 3 * p < 22 ? 2 : 1);
        std::vector<std::string> entries;
        for (const GeometryEntry& e : t.entries) {
            const std::string value =
                ValueSu(e.value, e.su, decimals, lengths ? 3 : 1, 8, 16, suDigits, fixedDecimals).substr(0, 10);
            std::string text = Padded(Label(e.atom1), p) + between + Padded(Label(e.atom2), p);
            if (lengths) {
                text += "  " + value + afterValue + afterValue;
            } else {
                text += (cif ? between : std::string("   ")) + Padded(Label(e.atom3), p) + "  " + value + afterValue +
                        afterValue + afterValue;
            }
            entries.push_back(text + flagText(e.flag));
        }
        for (int first = 0; first < n; first += rows) {
            if (first == 0 && cif) {
                const std::vector<const char*> loop =
                    lengths ? std::vector<const char*>{"_geom_bond_atom_site_label_1", "_geom_bond_atom_site_label_2",
                                                       "_geom_bond_distance", "_geom_bond_site_symmetry_1",
                                                       "_geom_bond_site_symmetry_2", "_geom_bond_publ_flag"}
                            : std::vector<const char*>{"_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2",
                                                       "_geom_angle_atom_site_label_3", "_geom_angle",
                                                       "_geom_angle_site_symmetry_1", "_geom_angle_site_symmetry_2",
                                                       "_geom_angle_site_symmetry_3", "_geom_angle_publ_flag"};
                out("  ");
                out("  ");
                out("loop_");
                for (const char* item : loop)
                    out(item);
                out("");
            } else if (first == 0) {
                WriteListing(" " + std::string(78, '-'));
                WriteListing("");
                WriteListing(lengths ? " Table   . Bond lengths (A) with e.s.d.'s in parentheses"
                                     : " Table    . Bond angles   with e.s.d.'s in parentheses");
                WriteListing("");
            } else if (!cif) {
                WriteListing("");
                WriteListing(std::string(10, ' ') + "continuing..........");
                WriteListing("");
            }
            const int last = std::min(n, first + rows);
            if (cif) {
                for (int e = first; e < last; ++e)
                    out(RightTrimmed(entries[static_cast<Z>(e)]));
                continue;
            }
            for (int e = first; e < last; e += columns) {
                std::string line = Padded(entries[static_cast<Z>(e)], 40).substr(0, 40);
                if (columns == 2 && e + 1 < last)
                    line += "  " + Padded(entries[static_cast<Z>(e + 1)], 40).substr(0, 40);
                WriteListing(RightTrimmed(line));
            }
        }
    }
    S.Saved.clear();
    S.TableOptions[0] = columns;
}

namespace {

// The CIF file of the tables: the project's binary file name with the
// letters behind the "." of ".bin" replaced by "cif" (struct.bin gives
// struct.cif); a name without ".bin" gets ".cif" appended.
std::string CifNameOf(const std::string& binary) {
    std::string name = RightTrimmed(binary);
    const auto first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first);
    if (name.empty())
        return name;
    const auto dot = name.find(".bin");
    return dot == std::string::npos ? name + ".cif" : name.substr(0, dot + 1) + "cif";
}

} // namespace

namespace {

// Every entry of the geometry lines: the s.u. signs from their seeds, the
// switches and table options off, nothing saved, nothing selected.
void StartGeometry() {
    auto& S = GeometryState;
    ResetSignGenerator();
    S.SuSwitch = 1;
    S.TableOptions = {0, 0, 0};
    S.SaveSwitch = 0;
    S.CifSwitch = 0;
    S.Saved.clear();
    S.CentralFlag.assign(static_cast<Z>(AtomCount()), 0);
    S.SelectedCount = 0;
    S.Selection.clear();
    S.SelectedLines.clear();
    S.SelectedPlanes.clear();
}

} // namespace

void RunGeometryMode(int32_t mode, int32_t& status) {
    auto& S = GeometryState;
    status = 0;
    StartGeometry();
    if (mode != 1 && mode != 2)
        return;
    S.SaveSwitch = 1;
    S.CifSwitch = 1;
    S.TableOptions[0] = 1;
    float lo = 0, hi = 0;
    if (mode == 1)
        DistancesFromConnectivity(lo, hi);
    else
        AnglesFromConnectivity(lo, hi);
    WriteGeometryTables();
    S.SaveSwitch = 0;
}

void RunGeometryLines(const std::vector<std::string>& lines, int32_t& status) {
    auto& S = GeometryState;
    status = 0;
    WriteListing(" " + std::string(78, '-'));
    WriteListing("");
    WriteListing(" Geometry  calculations");
    WriteListing("");
    StartGeometry();
    const int n = AtomCount();
    auto clearSelection = [&] {
        S.CentralFlag.assign(static_cast<Z>(n), 0);
        S.SelectedCount = 0;
        S.Selection.clear();
        S.SelectedLines.clear();
        S.SelectedPlanes.clear();
    };
    // Each warning names the line it answers: its number among the lines
    // and its text.
    int lineNumber = 0;
    std::string lineText;
    auto where = [&] { WriteListing(" Geometry line " + std::to_string(lineNumber) + ": " + lineText); };
    auto warning = [&] {
        WriteListing(" Warning! (PirnGeom) Give correct information!");
        where();
    };
    auto ier = [&] {
        WriteListing(" Warning! (PirnGeom) ier:" + FormatI(status, 5));
        where();
    };
    auto closeCif = [&] {
        if (S.CifFile != nullptr) {
            std::fclose(S.CifFile);
            S.CifFile = nullptr;
        }
    };
    auto endOfSection = [&] {
        if (S.SaveSwitch == 0 && S.CifSwitch == 0) {
            WriteListing(" " + std::string(78, '-'));
        } else {
            WriteGeometryTables();
            S.SaveSwitch = 0;
        }
        closeCif();
    };
    auto numbers = [](const std::string& rest) {
        std::istringstream in(rest);
        std::vector<float> v;
        std::string word;
        while (in >> word) {
            char* end = nullptr;
            const float x = std::strtof(word.c_str(), &end);
            if (end == word.c_str() || *end != '\0')
                return std::vector<float>{}; // a non-numeric character: the defaults stay
            v.push_back(x);
        }
        return v;
    };
    // The object named by the second word of a "line" or "plan" line
    // (1-based), 0 when none has that name.
    auto objectNamed = [](const std::string& name, const auto& objects) {
        for (Z k = 0; k < objects.size(); ++k)
            if (RightTrimmed(objects[k].Name) == name)
                return static_cast<int32_t>(k + 1);
        return int32_t{0};
    };
    auto choose = [](std::vector<int32_t>& chosen, int32_t k) {
        if (chosen.size() < 2)
            chosen.push_back(k);
        else
            chosen[1] = k;
    };
    bool keepSelection = false;
    for (std::string raw : lines) {
        if (!keepSelection)
            clearSelection();
        keepSelection = false;
        raw = raw.substr(0, 80);
        ++lineNumber;
        lineText = RightTrimmed(raw);
        for (char& ch : raw)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (raw.find_first_not_of(' ') == std::string::npos)
            continue;
        if (raw.compare(0, 4, "abor") == 0) {
            closeCif();
            return;
        }
        if (raw.compare(0, 3, "end") == 0 || raw.compare(0, 2, "##") == 0) {
            endOfSection();
            return;
        }
        if (raw.compare(0, 1, "?") == 0 || raw.compare(0, 4, "help") == 0) {
            // The help text, then the lines end here.
            ShowHelpSection("geometry");
            closeCif();
            return;
        }
        const std::string line = raw.substr(raw.find_first_not_of(' '));
        const auto cut = line.find(' ');
        const std::string word = line.substr(0, cut);
        std::string rest = cut == std::string::npos ? std::string() : line.substr(cut + 1);
        const auto restStart = rest.find_first_not_of(' ');
        rest = restStart == std::string::npos ? std::string() : RightTrimmed(rest.substr(restStart));
        const bool restEmpty = rest.empty();
        // Second word (16 characters kept) and the rest (60) of an object
        // line.
        const auto nameCut = rest.find(' ');
        const std::string name = rest.substr(0, std::min<Z>(nameCut, 16));
        std::string comment;
        if (nameCut != std::string::npos) {
            const auto c = rest.find_first_not_of(' ', nameCut);
            if (c != std::string::npos)
                comment = rest.substr(c, 60);
        }
        if (comment.empty())
            comment = " ";
        const Z sel = S.Selection.size();
        auto is = [&](const char* key, Z length) { return word.compare(0, length, key) == 0 && word.size() >= length; };
        if (is("atom", 4)) {
            std::fill(S.CentralFlag.begin(), S.CentralFlag.end(), 0);
            if (restEmpty) {
                std::fill(S.CentralFlag.begin(), S.CentralFlag.end(), 1);
            } else {
                std::string text = rest;
                int32_t listStatus = 0;
                SelectAtoms(text, 0, listStatus, S.CentralFlag);
                S.CentralFlag.resize(static_cast<Z>(n));
                if (listStatus != 0) {
                    // The code stays in the caller's status.
                    status = listStatus;
                    ier();
                    keepSelection = true;
                    continue;
                }
            }
            for (int i = 1; i <= n; ++i)
                if (S.CentralFlag[static_cast<Z>(i - 1)] == 1)
                    S.Selection.push_back({i, Label(i), Position(i), Su(i)});
            S.SelectedCount = static_cast<int32_t>(std::count(S.CentralFlag.begin(), S.CentralFlag.end(), 1));
            keepSelection = true;
        } else if (is("line", 4) || is("plan", 4)) {
            const bool lineWord = is("line", 4);
            const int32_t k = lineWord ? objectNamed(name, S.Lines) : objectNamed(name, S.Planes);
            keepSelection = true;
            if (restEmpty || k == 0) {
                ier();
                continue;
            }
            choose(lineWord ? S.SelectedLines : S.SelectedPlanes, k);
        } else if (is("p3p", 3) || is("pnr", 3) || is("pqm", 3) || is("rqm", 3)) {
            const bool plane = !is("rqm", 3);
            const bool full = plane ? S.Planes.size() >= static_cast<Z>(kGeometryObjectCapacity)
                                    : S.Lines.size() >= static_cast<Z>(kGeometryObjectCapacity);
            // Each needs its atoms (three for a plane through atoms, two
            // for a line) and room for one more object; "pnr" a chosen line.
            if (sel == 0 || full || (is("p3p", 3) && sel < 3) || (is("rqm", 3) && sel < 2) ||
                (is("pnr", 3) && S.SelectedLines.empty())) {
                warning();
                continue;
            }
            if (is("p3p", 3))
                PlaneThroughThreeAtoms(name, comment, 0);
            else if (is("pnr", 3))
                PlaneNormalToLine(name, comment);
            else if (is("pqm", 3))
                LeastSquaresPlane(name, comment, 0);
            else
                LeastSquaresLine(name, comment);
        } else if (is("prz", 3) || is("tor", 3)) {
            if (sel == 0) {
                warning();
                continue;
            }
            if (is("prz", 3))
                ProjectionPlot();
            else
                TorsionChain();
        } else if (is("app", 3)) {
            if (S.SelectedPlanes.size() < 2) {
                warning();
                continue;
            }
            PlanePlaneAngle();
        } else if (is("arp", 3)) {
            if (S.SelectedPlanes.empty() || S.SelectedLines.empty()) {
                warning();
                continue;
            }
            LinePlaneAngle();
        } else if (is("all", 3)) {
            if (S.SelectedLines.size() < 2) {
                warning();
                continue;
            }
            LineLineAngle();
        } else if (is("dpa", 3) || is("dra", 3)) {
            const bool plane = is("dpa", 3);
            if (sel == 0 || (plane ? S.SelectedPlanes.empty() : S.SelectedLines.empty())) {
                warning();
                continue;
            }
            if (plane)
                AtomPlaneDistances();
            else
                AtomLineDistances();
        } else if (is("pm", 2)) {
            if (sel == 0) {
                warning();
                continue;
            }
            Vec3f point, su;
            MeanPoint(std::string(16, ' '), point, su);
        } else if (is("angl", 4) || is("dist", 4)) {
            const std::vector<float> v = numbers(rest);
            float lo = v.size() >= 1 ? v[0] : 0.2f, hi = v.size() >= 2 ? v[1] : 1.7f;
            if (is("dist", 4))
                DistancesFromConnectivity(lo, hi);
            else
                AnglesFromConnectivity(lo, hi);
        } else if (is("rese", 4)) {
            ResetGeometryObjects();
        } else if (is("show", 4)) {
            for (int k = 1; k <= static_cast<int>(S.Lines.size()); ++k)
                ShowLine(k);
            for (int k = 1; k <= static_cast<int>(S.Planes.size()); ++k)
                ShowPlane(k, 1);
        } else if (is("save", 4)) {
            if (S.SaveSwitch == 0) {
                S.Saved.clear();
                S.SaveSwitch = 1;
            }
        } else if (is("tabl", 4)) {
            if (S.SaveSwitch == 0) {
                warning();
                continue;
            }
            const std::vector<float> v = numbers(rest);
            for (Z k = 0; k < std::min<Z>(3, v.size()); ++k)
                S.TableOptions[k] = IntegerPart(v[k]);
            WriteGeometryTables();
            S.SaveSwitch = 0;
        } else if (is("cif", 3)) {
            S.Saved.clear();
            if (S.CifFile == nullptr) {
                S.CifFileName = CifNameOf(S.ProjectBinaryName);
                S.CifFile = S.CifFileName.empty() ? nullptr : std::fopen(S.CifFileName.c_str(), "w");
                if (S.CifFile == nullptr) {
                    status = -1;
                    WriteListing(" geom error:" + FormatI(status, 5));
                    return;
                }
            }
            S.CifSwitch = 1;
            S.SaveSwitch = 1;
            S.TableOptions[0] = 1;
        } else if (is("calc", 4)) {
            const std::vector<float> v = numbers(rest);
            if (sel != 2 || v.size() != 1) {
                warning();
                continue;
            }
            PointBetweenAtoms(v[0]);
        } else if (is("short", 5) || is("any", 3) || is("long", 4)) {
            const std::vector<float> v = numbers(rest);
            S.ContactLimits = {0, 0, 0, 0};
            for (Z k = 0; k < std::min<Z>(4, v.size()); ++k)
                S.ContactLimits[k] = v[k];
            const int32_t kind = is("short", 5) ? -1 : is("any", 3) ? 0 : 1;
            DistanceAngleReport(kind, 1, kind == 1 ? 0 : 1, 1);
        } else if (word == "end") {
            endOfSection();
            return;
        } else {
            warning();
        }
    }
    // The lines ended without "end": the section ends here.
    endOfSection();
}

void GeometrySection(const std::vector<std::string>& records, int32_t& status) {
    std::vector<std::string> lines;
    for (const std::string& record : records) {
        std::string line = record.substr(0, std::min<Z>(record.size(), 80));
        for (char& ch : line)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const auto first = line.find_first_not_of(' ');
        lines.push_back(first == std::string::npos ? std::string() : line.substr(first));
    }
    lines.emplace_back("end");
    RunGeometryLines(lines, status);
}

} // namespace vek
