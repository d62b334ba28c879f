#include "core/model/Picking2D.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ZubiModel.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/Display2D.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace vek {

Pick2DBlock Pick2D;
Pick2DServicesBlock Pick2DServices;

namespace {

using Z = std::size_t;

constexpr int32_t kMaxSelection = 10000;

bool HaveList() { return Molcom.Exists() && Display2D.DisplayAtomCount >= 1; }
int32_t ItemCount() { return std::min(Display2D.DisplayAtomCount, Molcom.MolcomCapacity); }
bool IsAtomItem(int32_t i) { return i >= 1 && i <= ItemCount(); }

std::string LabelOf(int32_t i, std::size_t width = 16) {
    if (i < 1 || Z(i) > Molcom.McLabel.size()) return {};
    std::string s(Trimmed(Molcom.McLabel.Get(Z(i)).substr(0, width)));
    return s;
}
std::string F(const char* format, float v) { return FortranWrite(format, {v}); }

void SetStatusText(const std::string& text) { Pick2D.StatusLine = Padded(text, 120); }

Vec3f Cross(const Vec3f& a, const Vec3f& b) {
    return {a(2) * b(3) - a(3) * b(2), a(3) * b(1) - a(1) * b(3), a(1) * b(2) - a(2) * b(1)};
}

float Distance(int32_t a, int32_t b) {
    const Vec3f d = ItemXYZ(a) - ItemXYZ(b);
    return std::sqrt(d.dot(d));
}

// The picks in use (at most the list's length).
int32_t PickCount() {
    auto& d = Display2D;
    return std::clamp(d.SelectionCount, 0, static_cast<int32_t>(d.SelectionList.size()));
}
int32_t Pick(int32_t k) { return Display2D.SelectionList[Z(k - 1)]; }

int32_t ItemAtomicNumber(int32_t i) {
    const int32_t s = ItemSpeciesOf(i);
    return s >= 1 && s <= CrystalData.nSpecies && s <= kMaxSpecies ? CrystalData.speciesZ(s) : 0;
}

// The nearest shown atom whose position (atom or label anchor) lies within
// its pixel radius of (x, y).
int32_t NearestItem(int32_t x, int32_t y, bool labels, int32_t& px, int32_t& py) {
    auto& d = Display2D;
    const int32_t last = std::min(d.DisplayAtomCount + d.ExtraPointCount, Molcom.MolcomCapacity);
    int32_t best = 0;
    float bestDistance = 9999.0f;
    for (int32_t p = last; p >= 1; --p) {
        const int32_t i = Molcom.McOrder(Z(p));
        if (!IsAtomItem(i) || Molcom.McRadius(Z(i)) <= 0 || ItemIsHiddenHydrogen(i)) continue;
        const int32_t ix = labels ? Molcom.McLabelAnchor(1, Z(i)) : Molcom.McPixel(1, Z(i));
        const int32_t iy = labels ? Molcom.McLabelAnchor(2, Z(i)) : Molcom.McPixel(2, Z(i));
        const float dx = static_cast<float>(x - ix), dy = static_cast<float>(y - iy);
        const auto dist = static_cast<float>(Nint2D(std::sqrt(dx * dx + dy * dy)));
        if (dist <= static_cast<float>(Molcom.McPixel(3, Z(i))) && dist <= bestDistance) {
            bestDistance = dist;
            best = i;
            px = ix;
            py = iy;
        }
    }
    return best;
}

int32_t PickAt(int32_t& x, int32_t& y, bool labels) {
    auto& d = Display2D;
    if (!HaveList()) return -1;
    if (d.SelectionCount == 0) SetStatusText("");
    int32_t px = x, py = y;
    const int32_t item = NearestItem(x, y, labels, px, py);
    if (item == 0) return -1;
    if (Pick2D.PickFilter > 0) {
        const int32_t z = ItemAtomicNumber(item);
        if (z < 6 || z > 8) return -1;
    }
    const int32_t n = PickCount();
    for (int32_t k = 1; k <= n; ++k) {
        if (Pick2D.PickRule == 1 && Pick(k) == item) return -1;
        if (Pick2D.PickRule == 2 && IsAtomItem(Pick(k)) && Molcom.McParent(Z(Pick(k))) == Molcom.McParent(Z(item)))
            return -1;
    }
    if (n >= kMaxSelection) return -1;
    d.SelectionList.resize(Z(n));
    d.SelectionList.push_back(item);
    d.SelectionCount = n + 1;
    if (d.PickMarkList.size() < Z(kMaxSelection)) d.PickMarkList.push_back(item);
    x = px;
    y = py;
    std::string text;
    for (int32_t k = std::max(1, d.SelectionCount - 11); k <= d.SelectionCount; ++k) text += LabelOf(Pick(k)) + ", ";
    SetStatusText(text);
    return 0;
}

// Deletes item i (and every item of its parent atom) into the line of
// deleted labels, written to the listing 13 labels at a time.
struct DeletedLabels {
    explicit DeletedLabels(bool blank) : leadingBlank(blank) {}
    bool leadingBlank; // the picked atoms' lines start with a blank, the polygon's do not
    std::string line;
    int count = 0;
    bool headerWritten = false;
    void Add(const std::string& label) {
        if (count == 13) Flush();
        line += Padded(label.substr(0, std::min<Z>(5, label.size())), 6);
        ++count;
    }
    void Flush() {
        if (count == 0) return;
        if (!headerWritten) {
            WriteListing("");
            WriteListing(" The following Atom(s) has been deleted :");
            headerWritten = true;
        }
        WriteListing((leadingBlank ? " " : "") + std::string(Trimmed(line)));
        line.clear();
        count = 0;
    }
};

void MarkDeleted(int32_t i, DeletedLabels& labels) {
    const float r = Molcom.McRadius(Z(i));
    if (r <= -10.0f) return;
    const float marked = -(std::fabs(r) + 10.0f);
    const int32_t parent = Molcom.McParent(Z(i));
    for (int32_t j = 1; j <= ItemCount(); ++j)
        if (j == i || (parent >= 1 && Molcom.McParent(Z(j)) == parent)) Molcom.McRadius(Z(j)) = marked;
    labels.Add(LabelOf(i));
}

// The bonds at a deleted item are deleted with it.
void DeleteBondsAt(int32_t i) {
    auto& d = Display2D;
    const int32_t regular = std::min(d.BondCount - d.ExtraBondCount, Molcom.MolcomCapacity2);
    for (int32_t b = 1; b <= regular; ++b) {
        const int32_t k = Molcom.McBonds(3, Z(b));
        if (k > 0 && (Molcom.McBonds(1, Z(b)) == i || Molcom.McBonds(2, Z(b)) == i)) Molcom.McBonds(3, Z(b)) = -k - 10;
    }
}

std::string CountText(int32_t n, const char* format, const char* none, const char* some) {
    return n == 0 ? std::string(none) : FortranWrite(format, {n}) + some;
}

} // namespace

void ClearPicks2D() {
    Display2D.SelectionList.clear();
    Display2D.SelectionCount = 0;
    Display2D.PickMarkList.clear();
}

int32_t PickAtom2D(int32_t& x, int32_t& y) { return PickAt(x, y, false); }
int32_t PickLabel2D(int32_t& x, int32_t& y) { return PickAt(x, y, true); }

std::string SymmetryPositionText2D(int32_t code) {
    if (code == 1555) return "(asymmetric)";
    std::string text = "(" + std::string(Trimmed(OperatorTextOf(code / 1000))) + ")";
    const int32_t t = code % 1000;
    if (t > 0)
        text += "+(" + FortranWrite("(I2,A,I2,A,I2)", {t / 100 - 5, ",", (t % 100) / 10 - 5, ",", t % 10 - 5}) + ")";
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

void ShowClosestAtom2D(int32_t mode) {
    auto& d = Display2D;
    auto& p = Pick2D;
    SetStatusText("");
    p.NeighbourWithinLimit = 1;
    const int32_t picks = PickCount();
    // A display grown here for the neighbours in adjacent cells is cut back.
    const bool packed = d.PackedDisplay != 0;
    const int32_t asym = d.AsymAtomCount;
    auto finish = [&] {
        if (!packed && d.DisplayAtomCount > asym) ShowAsymmetricUnit2D(asym);
        if (!packed) d.PackedDisplay = 0;
    };
    if (picks == 0) {
        SetStatusText(" Sorry ....   no selection !");
        return finish();
    }
    if (picks == 2) {
        const std::string l1 = LabelOf(Pick(1));
        SetStatusText(" Distance " + (l1.empty() ? std::string(" ") : l1) + "- " + LabelOf(Pick(2)) + " = " +
                      F("(F7.4)", Distance(Pick(1), Pick(2))));
        ShowStatus(Trimmed(p.StatusLine));
        return finish();
    }
    if (picks > 2) return finish();

    const int32_t b = Pick(1);
    const int32_t parentB = Molcom.McParent(Z(b));
    p.NeighbourDistances.clear();
    if (!packed) GrowAndPack2D(1, 1);
    // After the growth the picked atom is the item of its parent atom.
    const int32_t centre = b <= ItemCount() ? b : parentB;
    std::vector<int32_t> items;
    float closest = 99999.9f;
    int32_t closestItem = 0;
    for (int32_t j = 1; j <= ItemCount(); ++j) {
        if (j == centre || std::fabs(Molcom.McRadius(Z(j))) >= 5.0f) continue;
        const float dist = Distance(centre, j);
        if (dist <= p.DistanceLimit) {
            p.NeighbourDistances.push_back(dist);
            items.push_back(j);
        } else if (dist < closest) {
            closest = dist;
            closestItem = j;
        }
    }
    p.ReportLimit = p.DistanceLimit;
    if (items.empty()) {
        p.NeighbourWithinLimit = 0;
        p.NeighbourDistances = {closest};
        if (closestItem) items = {closestItem};
    }
    // Ascending distances, equal ones in their order.
    std::vector<Z> order(items.size());
    for (Z k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](Z a, Z c) { return p.NeighbourDistances[a] < p.NeighbourDistances[c]; });
    std::vector<int32_t> sortedItems;
    std::vector<float> sortedDistances;
    for (Z k : order) {
        sortedItems.push_back(items[k]);
        sortedDistances.push_back(p.NeighbourDistances[k]);
    }
    if (items.empty()) sortedDistances = p.NeighbourDistances;
    p.NeighbourDistances = sortedDistances;
    d.SelectionList = sortedItems;
    d.SelectionCount = static_cast<int32_t>(sortedItems.size());

    if (mode == 3) {
        // The occupancy test of the polyhedron completion.
        if (!sortedItems.empty() && sortedDistances[0] < 0.6f) {
            const int32_t first = sortedItems[0];
            d.SelectionList = {-first, Molcom.McParent(Z(first)), Nint2D(10000.0f * sortedDistances[0])};
            d.SelectionCount = 3;
        }
        return finish();
    }

    const bool within = p.NeighbourWithinLimit != 0;
    p.ReportLines.clear();
    const std::string limit = F("(F6.3)", p.ReportLimit);
    if (!within) {
        p.ReportLines.push_back("No atoms below " + limit);
        p.ReportLines.push_back("Closest atom:");
    } else {
        p.ReportLines.push_back("Distance(s) from " + LabelOf(centre, 8) +
                                SymmetryPositionText2D(Molcom.McSymmetry(Z(centre))));
        p.ReportLines.push_back("below " + limit);
    }
    for (Z k = 0; k < sortedItems.size(); ++k)
        p.ReportLines.push_back(F("(F7.4)", sortedDistances[k]) + "  " + LabelOf(sortedItems[k], 8) + "  " +
                                SymmetryPositionText2D(Molcom.McSymmetry(Z(sortedItems[k]))));
    std::vector<int32_t> parents;
    for (int32_t j : sortedItems) parents.push_back(Molcom.McParent(Z(j)));
    finish();
    const int32_t shownCentre = centre <= ItemCount() ? centre : parentB;
    if (d.LabelMode == 0) {
        d.SelectedLabelList = {shownCentre};
        d.SelectedLabelList.insert(d.SelectedLabelList.end(), parents.begin(), parents.end());
        d.PickMarkList.clear();
    }
    DrawModel2D(0);
    if (IsAtomItem(shownCentre))
        DrawDashedCircle(Molcom.McPixel(1, Z(shownCentre)), Molcom.McPixel(2, Z(shownCentre)),
                         static_cast<int32_t>(p.DistanceLimit * d.PlotScaleX), d.ForegroundColour);
    if (Pick2DServices.ShowTextWindow) Pick2DServices.ShowTextWindow("Distances", p.ReportLines);
    if (d.LabelMode != 0) DrawModel2D(0);
    else d.SelectedLabelList.clear();
    d.PolygonX.clear();
    d.PolygonY.clear();
}

void MeasureAngle2D(int32_t mode, float& angle) {
    if (PickCount() != 3) return;
    const int32_t a = Pick(1), b = Pick(2), c = Pick(3);
    const Vec3f u = ItemXYZ(a) - ItemXYZ(b), v = ItemXYZ(c) - ItemXYZ(b);
    Display2D.FreeAxes[0] = u;
    Display2D.FreeAxes[1] = v;
    const float cosine =
        std::clamp(u.dot(v) / (std::sqrt(u.dot(u)) * std::sqrt(v.dot(v))), -0.999999f, 0.999999f);
    angle = std::acos(cosine) * 57.29578f;
    Pick2D.LastAngle = angle;
    if (mode != 1) return;
    SetStatusText(" Angle " + LabelOf(a, 8) + "- " + LabelOf(b, 8) + "- " + LabelOf(c, 8) + " = " +
                  F("(F6.1)", angle));
    ShowStatus(Trimmed(Pick2D.StatusLine));
}

void MeasureTorsion2D() {
    if (PickCount() < 4) return;
    const Vec3f p1 = ItemXYZ(Pick(1)), p2 = ItemXYZ(Pick(2)), p3 = ItemXYZ(Pick(3)), p4 = ItemXYZ(Pick(4));
    const Vec3f b1 = p2 - p1, b2 = p3 - p2, b3 = p4 - p3;
    const Vec3f p = Cross(b1, b2), q = Cross(b2, b3);
    auto& axes = Display2D.FreeAxes;
    axes[0] = b1, axes[1] = b2, axes[2] = b3, axes[3] = p, axes[4] = q, axes[5] = Cross(p, q);
    auto len = [](const Vec3f& v) { return std::sqrt(v.dot(v)); };
    auto sine = [&](const Vec3f& u, const Vec3f& v) {
        return std::sin(std::acos(std::clamp(u.dot(v) / (len(u) * len(v)), -0.999999f, 0.999999f)));
    };
    const float s1 = sine(b1, b2), s2 = sine(b2, b3);
    const float c = std::clamp(p.dot(q) / (len(b1) * len(b2) * len(b2) * len(b3) * s1 * s2), -0.999999f, 0.999999f);
    float t = std::acos(c) * 57.29578f;
    if (b1.dot(q) < 0) t = -t;
    Pick2D.LastTorsion = t;
    SetStatusText(" Torsion angle " + LabelOf(Pick(1), 8) + "- " + LabelOf(Pick(2), 8) + "- " + LabelOf(Pick(3), 8) +
                  "- " + LabelOf(Pick(4), 8) + " =" + F("(F6.1)", t));
    ShowStatus(Trimmed(Pick2D.StatusLine));
}

int32_t PointInPolygon2D(const std::vector<int32_t>& px, const std::vector<int32_t>& py, int32_t x, int32_t y,
                         int32_t n) {
    n = std::min<int32_t>(n, static_cast<int32_t>(std::min(px.size(), py.size())));
    if (n < 2) return 0;
    int left = 0, right = 0;
    const auto X = static_cast<double>(x), Y = static_cast<double>(y);
    for (int32_t k = 0; k + 1 < n; ++k) {
        const double xk = px[Z(k)], yk = py[Z(k)], xk1 = px[Z(k + 1)], yk1 = py[Z(k + 1)];
        if (Y == yk1 || (yk - Y) / (Y - yk1) < 0) continue;
        const double xc = std::fabs(yk1 - yk) > 1e-5 ? xk + (Y - yk) * (xk1 - xk) / (yk1 - yk) : xk;
        if (xc < X) ++left;
        else if (xc > X) ++right;
    }
    return -(left % 2) - (right % 2);
}

void PolygonAction2D(int32_t& action) {
    auto& d = Display2D;
    auto& p = Pick2D;
    if (!HaveList()) {
        action = 0;
        return;
    }
    if (action == 4) {
        for (int32_t i = 1; i <= ItemCount(); ++i) {
            float& r = Molcom.McRadius(Z(i));
            if (r > -10.0f) r = std::fabs(r);
        }
        ClearStatus();
        return;
    }
    SetStatusText("");
    std::vector<int32_t> x, y;
    const Z limit = std::min({d.PolygonX.size(), d.PolygonY.size(), Z(99)});
    for (Z k = 0; k < limit && d.PolygonX[k] >= 0; ++k) {
        if (!x.empty() && x.back() == d.PolygonX[k] && y.back() == d.PolygonY[k]) continue;
        x.push_back(d.PolygonX[k]);
        y.push_back(d.PolygonY[k]);
    }
    const auto n = static_cast<int32_t>(x.size());
    p.PolygonVertexCount = n;
    if (n < 4) {
        SetStatusText("No polygon !!!!");
        ShowMessage("Warning", "No polygon !!!!", 7);
        action = 0;
        return;
    }
    // Vertex heights at least 3 pixels apart (the first and its closing
    // copy stay where they are).
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t v = 0; v < n - 1; ++v)
            for (int32_t w = v + 1; w < n - 1; ++w)
                if (std::abs(y[Z(v)] - y[Z(w)]) <= 2) {
                    --y[Z(w)];
                    changed = true;
                }
    }
    std::vector<int32_t> candidates, inside;
    const int32_t last = std::min(d.DisplayAtomCount + d.ExtraPointCount, Molcom.MolcomCapacity);
    for (int32_t q = last; q >= 1; --q) {
        const int32_t i = Molcom.McOrder(Z(q));
        if (!IsAtomItem(i) || Molcom.McRadius(Z(i)) < 0) continue;
        candidates.push_back(i);
        const int32_t X = Molcom.McPixel(1, Z(i)), Y = Molcom.McPixel(2, Z(i));
        if (PointInPolygon2D(x, y, X, Y, n) == -2 || PointInPolygon2D(x, y, X, Y - 1, n) == -2) inside.push_back(i);
    }
    if (inside.empty()) {
        ShowMessage("WARNING !", "No atom selected !", 7);
        action = -action;
        return;
    }
    int32_t count = 0;
    DeletedLabels deleted(false);
    int32_t colour = 0, colourMode = 0;
    if (action == 5) {
        ShowStatus("Select the new color ...");
        if (Pick2DServices.ChooseColour) Pick2DServices.ChooseColour(colour, colourMode);
    }
    for (int32_t i : inside) {
        float& r = Molcom.McRadius(Z(i));
        switch (action) {
        case 1:
            if (r <= -10.0f) break; // already deleted as the copy of an earlier one
            MarkDeleted(i, deleted);
            ++count;
            break;
        case 2:
            r = -std::fabs(r);
            ++count;
            break;
        case 3:
            ++count;
            break;
        case 5:
            if (colourMode == 1) {
                const int32_t z = ItemAtomicNumber(i);
                Molcom.McColumn13(Z(i)).SetInt(z > 0 ? d.ColourBase + z : d.ForegroundColour);
            } else if (colour > 0) {
                Molcom.McColumn13(Z(i)).SetInt(colour);
            }
            ++count;
            break;
        default:
            break;
        }
    }
    if (action == 3) {
        count = 0;
        for (int32_t i : candidates)
            if (std::find(inside.begin(), inside.end(), i) == inside.end()) {
                Molcom.McRadius(Z(i)) = -std::fabs(Molcom.McRadius(Z(i)));
                ++count;
            }
    }
    switch (action) {
    case 1:
        SetStatusText(CountText(count, "(I4)", " No Atom deleted !", " Atom(s) has been deleted !"));
        deleted.Flush();
        break;
    case 2:
    case 3:
        SetStatusText(CountText(count, "(I4)", " No Atom hidden  !", " Atom(s) has been hidden  !"));
        break;
    case 5:
        SetStatusText(CountText(count, "(I4)", " No Atom changed !", " Atom(s) has been changed !"));
        break;
    default:
        break;
    }
    ShowStatus(Trimmed(p.StatusLine));
}

void DeletePickedAtoms2D() {
    SetStatusText("");
    DeletedLabels deleted(true);
    int32_t count = 0;
    for (int32_t k = 1; k <= PickCount(); ++k) {
        const int32_t i = Pick(k);
        if (!IsAtomItem(i) || Molcom.McRadius(Z(i)) <= -10.0f) continue;
        MarkDeleted(i, deleted);
        DeleteBondsAt(i);
        ++count;
    }
    SetStatusText(CountText(count, "(I3)", " No Atom deleted !", " Atom(s) has been deleted !"));
    ShowStatus(Trimmed(Pick2D.StatusLine));
    deleted.Flush();
}

int32_t EditBonds2D(int32_t action, int32_t asymCount, int32_t bondClass) {
    auto& d = Display2D;
    SetStatusText("");
    int32_t n = 0;
    if (!Molcom.Exists()) return 0;
    auto regular = [&] { return d.BondCount - d.ExtraBondCount; };
    if (action == 3) {
        for (int32_t b = 1; b <= std::min(d.BondCount, Molcom.MolcomCapacity2); ++b)
            if (Molcom.McBonds(3, Z(b)) == 3) {
                Molcom.McBonds(3, Z(b)) = -1;
                ++n;
            }
    } else {
        const int32_t picks = PickCount();
        for (int32_t k = 1; k + 1 <= picks; k += 2) {
            const int32_t i = Pick(k), j = Pick(k + 1);
            if (i == j) continue;
            int32_t row = 0;
            for (int32_t b = 1; b <= regular() && !row; ++b) {
                const int32_t bi = Molcom.McBonds(1, Z(b)), bj = Molcom.McBonds(2, Z(b));
                if ((bi == i && bj == j) || (bi == j && bj == i)) row = b;
            }
            if (row) {
                int32_t& kind = Molcom.McBonds(3, Z(row));
                if (action == 1) {
                    if (kind == -1) kind = 2;
                } else {
                    kind = -1;
                    ++n;
                }
                continue;
            }
            if (action != 1) continue;
            const int32_t capacity = std::min(d.BondCapacity > 0 ? d.BondCapacity : Molcom.MolcomCapacity2,
                                              Molcom.MolcomCapacity2);
            if (d.BondCount >= capacity) break;
            // The extra rows after the regular ones move up by one.
            for (int32_t b = d.BondCount; b > regular(); --b)
                for (int c = 1; c <= 3; ++c) Molcom.McBonds(Z(c), Z(b + 1)) = Molcom.McBonds(Z(c), Z(b));
            const int32_t r = regular() + 1;
            Molcom.McBonds(1, Z(r)) = i;
            Molcom.McBonds(2, Z(r)) = j;
            Molcom.McBonds(3, Z(r)) = bondClass + 2;
            ++d.BondCount;
            ++n;
        }
    }
    SetStatusText(FortranWrite("(I4)", {n}) +
                  (action == 1 ? "  bond(s) have been added  " : "  bond(s) have been deleted"));
    if (d.DisplayAtomCount == asymCount) {
        for (int32_t b = 1; b <= std::min(d.BondCount, Molcom.MolcomCapacity2); ++b)
            for (int c = 1; c <= 3; ++c) Molcom.McColumn9(Z(c), Z(b)).SetInt(Molcom.McBonds(Z(c), Z(b)));
        d.AsymBondCount = d.BondCount;
    }
    DrawModel2D(0);
    StoreDisplayBondsInModel2D();
    ShowStatus(Trimmed(Pick2D.StatusLine));
    return n;
}

bool StoreDisplayBondsInModel2D() {
    auto& d = Display2D;
    auto& list = Atomi.AtBondList;
    if (!Molcom.Exists() || !list.allocated() || list.size() < 1) return false;
    // With symmetry copies shown the display's items are not model atoms.
    if (d.DisplayAtomCount != d.AsymAtomCount) return false;
    const int32_t n = std::min({d.DisplayAtomCount, AtomCounts.AtomCount, Molcom.MolcomCapacity});
    const int32_t regular = std::clamp(d.BondCount - d.ExtraBondCount, 0, Molcom.MolcomCapacity2);
    auto key = [](int32_t i, int32_t j) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(std::min(i, j))) << 32) |
               static_cast<uint32_t>(std::max(i, j));
    };
    // The kind of the first display row of each pair of model atoms.
    std::unordered_map<uint64_t, int32_t> shown;
    for (int32_t b = 1; b <= regular; ++b) {
        const int32_t i = Molcom.McBonds(1, Z(b)), j = Molcom.McBonds(2, Z(b));
        if (i >= 1 && j >= 1 && i <= n && j <= n) shown.emplace(key(i, j), Molcom.McBonds(3, Z(b)));
    }
    std::vector<std::array<int32_t, 3>> kept;
    std::unordered_set<uint64_t> done;
    const int32_t stored = std::max(0, list(1));
    for (int32_t b = 1; b <= stored && Z(3 * b + 1) <= list.size(); ++b) {
        std::array<int32_t, 3> row{list(Z(3 * b - 1)), list(Z(3 * b)), list(Z(3 * b + 1))};
        const auto it = shown.find(key(row[0], row[1]));
        if (it != shown.end()) {
            done.insert(it->first);
            // Deleted on the display: the bond leaves the model (a bond the
            // model already keeps as deleted stays as it is).
            if (it->second < 0 && row[2] >= 0) continue;
            // Drawn again: a bond the model kept as deleted is a bond again.
            if (it->second >= 1 && row[2] < 0) row[2] = 1;
        }
        kept.push_back(row);
    }
    // Bonds drawn by the user; hydrogen bonds (kind 3) are no bonds of the
    // model and stay on the display.
    for (int32_t b = 1; b <= regular; ++b) {
        const int32_t i = Molcom.McBonds(1, Z(b)), j = Molcom.McBonds(2, Z(b)), kind = Molcom.McBonds(3, Z(b));
        if (i < 1 || j < 1 || i > n || j > n || (kind != 1 && kind != 2)) continue;
        if (!done.insert(key(i, j)).second) continue;
        kept.push_back({i, j, 1});
    }
    const Z room = (list.size() - 1) / 3;
    if (kept.size() > room) {
        WriteListing(" " + std::to_string(kept.size() - room) + " bonds do not fit into the bond list of the model");
        kept.resize(room);
    }
    list(1) = static_cast<int32_t>(kept.size());
    for (Z k = 1; k <= kept.size(); ++k)
        for (Z w = 1; w <= 3; ++w) list(3 * k - 2 + w) = kept[k - 1][w - 1];
    PackBondCoordinates();
    if (HasCurrentModelRecord()) ModelArrayAccess(0, 100, "", 0, {});
    return true;
}

bool HasCurrentModelRecord() {
    return CurrentModel >= 1 && Z(CurrentModel) <= ZubiModel.ModelRecords.size() &&
           ZubiModel.ModelAtomCount.allocated() && Z(CurrentModel) <= ZubiModel.ModelAtomCount.size() &&
           ZubiModel.Record(CurrentModel).Allocated();
}

void FindAtom2D(const std::string& name) {
    std::string buffer = Padded(name.substr(0, std::min<Z>(16, name.size())), 16);
    buffer.erase(std::remove(buffer.begin(), buffer.end(), ' '), buffer.end());
    if (buffer.empty()) return;
    for (char& c : buffer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    buffer[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[0])));
    bool found = false;
    if (Molcom.Exists()) {
        const int32_t colour = 1 - std::clamp(Display2D.BackgroundColour, 0, 1);
        for (int32_t i = 1; i <= ItemCount(); ++i) {
            if (Trimmed(Molcom.McLabel.Get(Z(i))) != buffer) continue;
            const int32_t x = Molcom.McPixel(1, Z(i)), y = Molcom.McPixel(2, Z(i));
            DrawLine(x - 6, y, x + 6, y, colour);
            DrawLine(x, y - 6, x, y + 6, colour);
            RefreshPlot();
            found = true;
        }
    }
    if (!found) ShowMessage("Finding Atoms", "Atom " + std::string(Trimmed(name)) + " does not exist !!!", 7);
}

namespace {

// The labels in 6-character fields, 20 to a line, each line after a blank.
void ListLabels(const std::vector<std::string>& labels) {
    std::string line;
    int k = 0;
    for (const std::string& l : labels) {
        line += Padded(l.substr(0, std::min<Z>(6, l.size())), 6);
        if (++k == 20) {
            WriteListing(" " + std::string(Trimmed(line)));
            line.clear();
            k = 0;
        }
    }
    if (k > 0) WriteListing(" " + std::string(Trimmed(line)));
}

bool InModelArrays(int32_t atom) {
    return atom >= 1 && atom <= AtomCounts.AtomCount && Atomi.AtCode.allocated() && Z(atom) <= Atomi.AtCode.size();
}

} // namespace

void UpdateLabelCounters() {
    AtomLabelCounters.Reset();
    if (!Atomi.AtCode.allocated()) return;
    for (int32_t i = 1; i <= AtomCounts.AtomCount && Z(i) <= Atomi.AtCode.size(); ++i) {
        const int32_t s = std::abs(Atomi.AtCode(Z(i))) / 10000;
        if (s < 1 || s > kMaxSpecies) continue;
        AtomLabelCounters(s) = std::max(AtomLabelCounters(s), Atomi.AtLabelNumber(Z(i)));
        // A label number the model never recorded still counts.
        const std::string label(Trimmed(Atomi.AtLabel.Get(Z(i))));
        Z start = label.size();
        while (start > 0 && std::isdigit(static_cast<unsigned char>(label[start - 1]))) --start;
        if (start < label.size() && label.size() - start <= 6)
            AtomLabelCounters(s) = std::max(AtomLabelCounters(s), std::stoi(label.substr(start)));
    }
}

bool ChangeSpecies2D(int32_t s) {
    auto& d = Display2D;
    if (s < 1 || s > CrystalData.nSpecies || s > kMaxSpecies || !HaveList()) return false;
    UpdateLabelCounters();
    SetStatusText("");
    const int32_t picks = PickCount();
    std::vector<std::string> oldLabels, newLabels;
    for (int32_t k = 1; k <= picks; ++k) oldLabels.push_back(LabelOf(Pick(k)));
    if (picks > 1) {
        WriteListing(" The following atoms :");
        ListLabels(oldLabels);
    }
    const float r = CrystalData.speciesCovRadius(s);
    const int32_t colour = d.ColourBase + CrystalData.speciesZ(s);
    for (int32_t k = 1; k <= picks; ++k) {
        const int32_t item = Pick(k);
        if (!IsAtomItem(item)) continue;
        const int32_t parent = Molcom.McParent(Z(item)) >= 1 ? Molcom.McParent(Z(item)) : item;
        std::string label;
        if (InModelArrays(parent)) {
            int32_t& code = Atomi.AtCode(Z(parent));
            code = code % 10000 + 10000 * s;
            label = std::string(16, ' ');
            MakeAtomLabel(parent, 0, s, label);
            Atomi.AtLabel.Set(Z(parent), label);
        } else {
            continue;
        }
        newLabels.push_back(std::string(Trimmed(label)));
        if (picks == 1) {
            const std::string head = Padded(" Atom " + Padded(oldLabels[0], 5) + " has been reLabelled  ", 33);
            SetStatusText(head + " as   " + Padded(std::string(Trimmed(label)), 5) + " !");
            WriteListing(Trimmed(Pick2D.StatusLine));
        }
        // The picked item and every item of the same atom.
        const float shown = r / 3.0f;
        for (int32_t j = 1; j <= ItemCount(); ++j) {
            if (j != item && Molcom.McParent(Z(j)) != parent) continue;
            Molcom.McColumn13(Z(j)).SetInt(colour);
            Molcom.McLabel.Set(Z(j), label);
            if (Z(j) <= d.ItemSpecies.size()) d.ItemSpecies[Z(j - 1)] = s;
            float& radius = Molcom.McRadius(Z(j));
            if (radius > -10.0f) radius = radius < 0 ? -shown : shown;
        }
    }
    if (picks > 1) {
        SetStatusText(FortranWrite("(I3)", {picks}) + " atoms have been relabelled");
        WriteListing(" have been relabelled as :");
        ListLabels(newLabels);
    }
    StoreCurrentModel();
    ShowStatus(Trimmed(Pick2D.StatusLine));
    return true;
}

} // namespace vek
