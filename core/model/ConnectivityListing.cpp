// Connectivity listings.
#include "core/model/ConnectivityListing.h"

#include "core/model/AtomLabels.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <cmath>

namespace vek {

namespace {

std::string Cell(std::string text) {
    text = text.substr(0, 10);
    return Padded(text, 10);
}

std::string AtomText(const std::vector<std::string>& labels, int32_t i) {
    const std::string label = i >= 1 && static_cast<std::size_t>(i) <= labels.size() ? labels[static_cast<std::size_t>(i - 1)] : "";
    return std::string(Trimmed(TextWithNumber(label, i)));
}

std::string LabelCell(const std::vector<std::string>& labels, int32_t i) {
    const std::string label = i >= 1 && static_cast<std::size_t>(i) <= labels.size() ? labels[static_cast<std::size_t>(i - 1)] : "";
    return label.substr(0, std::min<std::size_t>(label.size(), 10));
}

std::string Dashes() { return "  " + std::string(50, '-'); }

std::vector<int> Shown(const std::vector<int>* mask, std::size_t columns) {
    std::vector<int> shown(columns, 1);
    if (mask)
        for (std::size_t k = 0; k < columns && k < mask->size(); ++k) shown[k] = (*mask)[k];
    return shown;
}

} // namespace

std::string FormatRealFree(const std::vector<int>& shown, const std::vector<int>& kinds, const std::vector<long>& ints,
                           const std::vector<double>& reals, const std::vector<std::string>& texts, int unit) {
    std::string row;
    bool any = false;
    for (std::size_t c = 0; c < shown.size(); ++c) {
        if (shown[c] == 0 || c >= kinds.size()) continue;
        const int kind = kinds[c];
        if (kind == 1 && c < ints.size()) {
            row += Cell(std::to_string(ints[c]));
        } else if (kind == 3 && c < texts.size()) {
            const std::string t(Trimmed(texts[c].substr(0, std::min<std::size_t>(texts[c].size(), 10))));
            const std::size_t l = t.size();
            const std::size_t lead = l >= 1 && l <= 8 ? (10 - l) / 2 : 0;
            row += Cell(std::string(lead, ' ') + t);
        } else if (kind >= 20 && c < reals.size()) {
            const int d = kind % 20;
            const double v = reals[c];
            std::string f = std::fabs(v) >= 999999.5 ? FormatES(v, 14, d) : FormatF(v, 14, d);
            const std::size_t first = f.find_first_not_of(' ');
            row += Cell(first == std::string::npos ? std::string() : f.substr(first));
        } else {
            continue;
        }
        any = true;
    }
    if (any) WriteRecord(unit, row);
    return row;
}

void PrintConnectivity(const std::vector<std::string>& labels, const ConnectivitySections& s, int unit) {
    auto line = [&](const std::string& text) { WriteRecord(unit, text); };
    if (s.Iconn) {
        line("");
        line(Dashes());
        line(std::string(25, ' ') + "ICONN table");
        line("");
        line("  " + std::string("  bond                    ICONN(3)"));
        line(Dashes());
        const int32_t count = IconnCount(*s.Iconn);
        for (int32_t k = 1; k <= count && static_cast<std::size_t>(3 * k) < s.Iconn->size(); ++k) {
            const auto base = static_cast<std::size_t>(3 * k - 2);
            std::string text = "    " + AtomText(labels, (*s.Iconn)[base]) + "-" + AtomText(labels, (*s.Iconn)[base + 1]);
            if (text.size() < 39) text.resize(39, ' ');
            line(text + std::to_string((*s.Iconn)[base + 2]));
        }
    }
    if (s.Table) {
        line("");
        line(Dashes());
        line(std::string(15, ' ') + "Table of connectivity");
        line("");
        line("  " + std::string("  atom          bonds           with atom(s)"));
        line(Dashes());
        for (std::size_t k = 0; k < s.Table->size(); ++k) {
            const NeighbourList& e = (*s.Table)[k];
            std::string neighbours;
            for (int32_t m = 0; m < e.Count && static_cast<std::size_t>(m) < e.Neighbours.size(); ++m) {
                if (m > 0) neighbours += ",";
                neighbours += AtomText(labels, e.Neighbours[static_cast<std::size_t>(m)]);
            }
            neighbours = neighbours.substr(0, std::min<std::size_t>(neighbours.size(), 1000));
            std::string text = "    " + AtomText(labels, static_cast<int32_t>(k + 1));
            if (text.size() < 21) text.resize(21, ' ');
            line(text + std::to_string(e.Count) + std::string(10, ' ') + neighbours);
        }
    }
    if (s.Bonds && !s.Bonds->empty()) {
        const std::vector<int> kinds{1, 3, 3, 23};
        const std::vector<int> shown = Shown(s.Mask, kinds.size());
        FormatRealFree(shown, {3, 3, 3, 3}, {}, {}, {"Number  ", "Atom 1  ", "Atom 2  ", "Distance"}, unit);
        for (std::size_t k = 0; k < s.Bonds->size(); ++k) {
            const BondRecord& b = (*s.Bonds)[k];
            FormatRealFree(shown, kinds, {static_cast<long>(k + 1), 0, 0, 0}, {0, 0, 0, b.Length},
                           {"", LabelCell(labels, b.Atom1), LabelCell(labels, b.Atom2), ""}, unit);
        }
    }
    if (s.Angles) {
        const std::vector<int> kinds{1, 3, 3, 3, 22};
        const std::vector<int> shown = Shown(s.Mask, kinds.size());
        FormatRealFree(shown, {3, 3, 3, 3, 3}, {}, {}, {"Number", "Atom 1", "Atom 2", "Atom 3", "Angle "}, unit);
        for (std::size_t k = 0; k < s.Angles->size(); ++k) {
            const BondAngle& e = (*s.Angles)[k];
            FormatRealFree(shown, kinds, {static_cast<long>(k + 1), 0, 0, 0, 0}, {0, 0, 0, 0, e.Angle},
                           {"", LabelCell(labels, e.Atom1), LabelCell(labels, e.Centre), LabelCell(labels, e.Atom3), ""}, unit);
        }
    }
    if (s.Torsions) {
        const std::vector<int> kinds{1, 3, 3, 3, 3, 22};
        const std::vector<int> shown = Shown(s.Mask, kinds.size());
        FormatRealFree(shown, {3, 3, 3, 3, 3, 3}, {}, {}, {"Number", "Atom 1", "Atom 2", "Atom 3", "Atom 4", "Angle "}, unit);
        for (std::size_t k = 0; k < s.Torsions->size(); ++k) {
            const Torsion& t = (*s.Torsions)[k];
            FormatRealFree(shown, kinds, {static_cast<long>(k + 1), 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, t.Angle},
                           {"", LabelCell(labels, t.Atom1), LabelCell(labels, t.Atom2), LabelCell(labels, t.Atom3),
                            LabelCell(labels, t.Atom4), ""},
                           unit);
        }
    }
}

} // namespace vek
