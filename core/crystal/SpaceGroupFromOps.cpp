// Space groups from operators and symbols, and cell completion by crystal system.
#include "core/crystal/SpaceGroupFromOps.h"

#include <cmath>

#include "core/crystal/OperatorText.h"
#include "core/crystal/SpaceGroupDerived.h"
#include "core/crystal/SymInfo.h"
#include "core/util/Text.h"

namespace vek {

void SetFromOperatorsFull(SpaceGroupRecord& g, const std::vector<SymOp>& ops, std::string_view hm, std::string_view hall,
                          int number, std::string_view system) {
    g.SetP1();
    g.standard = false;
    const int n = std::min<int>(static_cast<int>(ops.size()), kRecordMaxOps);
    g.numOps = g.numPrimOps = n;
    for (int k = 1; k <= n; ++k) {
        g.ops(k) = ops[static_cast<std::size_t>(k - 1)];
        g.opText(k) = SpaceGroupRecord::Padded40(OperatorToText(g.ops(k)));
    }
    SpaceGroupRecord scratch;
    bool found = false;
    if (Trimmed(hall).empty()) g.hall = SpaceGroupRecord::Padded40("Unknown");
    else {
        g.hall = SpaceGroupRecord::Padded40(hall);
        SymInfoLookupBySymbol(scratch, hall, found);
    }
    if (Trimmed(hm).empty()) g.hm = SpaceGroupRecord::Padded40("Unknown");
    else {
        g.hm = SpaceGroupRecord::Padded40(hm);
        if (!found) SymInfoLookupBySymbol(scratch, hm, found);
    }
    if (found) {
        g.number = scratch.number;
        g.crystalSystem = scratch.crystalSystem;
        return;
    }
    if (number >= 1) g.number = number;
    int sys = 0;
    for (int i = 1; i <= 7; ++i)
        if (Trimmed(system) == CrystalSystemNames[i]) sys = i;
    if (sys == 0) sys = CrystalSystemOfNumber(g.number);
    if (sys != 0) g.crystalSystem = sys;
}

void SpaceGroupRecord::SetFromOperators(const std::vector<SymOp>& list, std::string_view hmSymbol, std::string_view hallSymbol) {
    SetFromOperatorsFull(*this, list, hmSymbol, hallSymbol, 0, "");
}

SpaceGroupRecord NewSpaceGroup(std::optional<std::string_view> symbol, std::optional<int> number, std::optional<int> setting) {
    SpaceGroupRecord g;
    g.SetUnknown();
    bool found = false;
    if (symbol) {
        SymInfoLookupBySymbol(g, *symbol, found);
        if (g.number != 0) return g;
    }
    if (number) {
        int s = setting.value_or(1);
        SymInfoLookupByNumber(g, *number, s, found);
        if (g.number != 0) return g;
    }
    g.SetP1();
    g.standard = false;
    return g;
}

namespace {
bool OperatorsAgree(const SpaceGroupRecord& scratch, const SpaceGroupRecord& g) {
    if (scratch.numOps == 0 || scratch.numOps != g.numOps) return false;
    for (int i = 1; i <= scratch.numOps; ++i) {
        bool f = false;
        for (int j = 1; j <= g.numOps && !f; ++j) f = SameOperator(scratch.ops(i), g.ops(j));
        if (!f) return false;
    }
    return true;
}
} // namespace

ERROR_TYPE CheckSymbolsAgainstOperators(const SpaceGroupRecord& g, std::string_view hall, std::string_view hm) {
    ERROR_TYPE e;
    if (!Trimmed(hm).empty() && SameTextNoCaseNoBlanks(hm, g.hm)) return e;
    SpaceGroupRecord scratch;
    bool found = false;
    if (!Trimmed(hall).empty()) {
        if (SameTextNoCaseNoBlanks(hall, g.hall)) return e;
        SymInfoLookupBySymbol(scratch, hall, found);
        if (found && !OperatorsAgree(scratch, g)) {
            e.SetWarning("Hall symbol '" + std::string(Trimmed(hall)) + "' and symmetry operators are inconsistent");
            return e;
        }
    }
    if (Trimmed(hm).empty()) return e;
    SymInfoLookupBySymbol(scratch, hm, found);
    if (!found || OperatorsAgree(scratch, g)) return e;
    const std::string foundHm(Trimmed(scratch.hm));
    if (foundHm.find(':') != std::string::npos && hm.find(':') == std::string_view::npos) {
        std::string other = foundHm;
        const char* pairs[4][2] = {{":1", ":2"}, {":2", ":1"}, {":R", ":H"}, {":H", ":R"}};
        bool swapped = false;
        for (const auto& pr : pairs) {
            const std::size_t p = other.find(pr[0]);
            if (p != std::string::npos) {
                other.replace(p, 2, pr[1]);
                swapped = true;
                break;
            }
        }
        if (swapped) {
            SymInfoLookupBySymbol(scratch, other, found);
            if (found && OperatorsAgree(scratch, g)) return e;
        } else {
            return e;
        }
    }
    e.SetWarning("Symbol '" + std::string(Trimmed(hm)) + "' and symmetry operators are inconsistent");
    return e;
}

bool IsHexagonalCell(const std::array<float, 6>& c, float tol) {
    return std::fabs(c[0] - c[1]) + std::fabs(c[3] - 90) + std::fabs(c[4] - 90) + std::fabs(c[5] - 120) < tol;
}

bool IsRhombohedralCell(const std::array<float, 6>& c, float tol) {
    return std::fabs(c[0] - c[2]) + std::fabs(c[1] - c[2]) + std::fabs(c[3] - c[5]) + std::fabs(c[4] - c[5]) < tol;
}

namespace {

void MonoclinicFromOp(const Mat3f& r, std::array<float, 6>& c) {
    if (r(1, 1) == r(2, 2)) c[3] = c[4] = 90;
    else if (r(1, 1) == r(3, 3)) c[3] = c[5] = 90;
    else if (r(2, 2) == r(3, 3)) c[4] = c[5] = 90;
}

void Trigonal(std::array<float, 6>& c) {
    bool given[6];
    int m = 0;
    for (int i = 0; i < 6; ++i) {
        given[i] = c[static_cast<std::size_t>(i)] > 0;
        m += given[i] ? 1 : 0;
    }
    if (m <= 1) return;
    float sum = 0;
    int terms = 0;
    if (given[0] && given[1]) { sum += std::fabs(c[0] - c[1]); ++terms; }
    if (given[3]) { sum += std::fabs(c[3] - 90); ++terms; }
    if (given[4]) { sum += std::fabs(c[4] - 90); ++terms; }
    if (given[5]) { sum += std::fabs(c[5] - 120); ++terms; }
    if (given[2] && (given[0] || given[1]) && (m == 2 || (terms > 0 && sum < 0.01f))) {
        if (given[0]) c[1] = c[0];
        else c[0] = c[1];
        c[3] = c[4] = 90;
        c[5] = 120;
        return;
    }
    const bool length = given[0] || given[1] || given[2];
    const bool angle = given[3] || given[4] || given[5];
    if (!length || !angle) return;
    float rs = 0;
    int pairs = 0;
    const int idx[6][2] = {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}};
    for (const auto& p : idx)
        if (given[p[0]] && given[p[1]]) {
            rs += std::fabs(c[static_cast<std::size_t>(p[0])] - c[static_cast<std::size_t>(p[1])]);
            ++pairs;
        }
    if (m == 2 || (pairs > 0 && rs < 0.01f)) {
        const float a = given[0] ? c[0] : given[1] ? c[1] : c[2];
        const float al = given[3] ? c[3] : given[4] ? c[4] : c[5];
        c[0] = c[1] = c[2] = a;
        c[3] = c[4] = c[5] = al;
    }
}

} // namespace

void CompleteCellForSystem(int system, std::array<float, 6>& c, const std::vector<SymOp>* ops) {
    switch (system) {
    case 2:
        if (ops && ops->size() >= 2) MonoclinicFromOp((*ops)[1].r, c);
        else if (!ops) {
            if (c[3] > 0) c[4] = c[5] = 90;
            else if (c[4] > 0) c[3] = c[5] = 90;
            else if (c[5] > 0) c[3] = c[4] = 90;
        }
        break;
    case 3: c[3] = c[4] = c[5] = 90; break;
    case 4: c[1] = c[0]; c[3] = c[4] = c[5] = 90; break;
    case 5: Trigonal(c); break;
    case 6:
        if (c[0] > 0) c[1] = c[0];
        else c[0] = c[1];
        c[3] = c[4] = 90;
        c[5] = 120;
        break;
    case 7: c[1] = c[2] = c[0]; c[3] = c[4] = c[5] = 90; break;
    default: break;
    }
}

void CompleteCellFromSymmetry(const SpaceGroupRecord& g, std::array<float, 6>& cell) {
    if (g.crystalSystem == 2) {
        if (g.numOps >= 2) MonoclinicFromOp(g.ops(2).r, cell);
        return;
    }
    CompleteCellForSystem(g.crystalSystem, cell);
}

void CellConstraintCodes(const SpaceGroupRecord& g, const std::array<float, 6>& cell, std::array<int, 6>& codes, int& status) {
    status = 0;
    switch (g.crystalSystem) {
    case 3: codes = {0, 0, 0, -90, -90, -90}; break;
    case 4: codes = {0, -1, 0, -90, -90, -90}; break;
    case 6: codes = {0, -1, 0, -90, -90, -120}; break;
    case 7: codes = {0, -1, -1, -90, -90, -90}; break;
    case 2:
        codes[0] = codes[1] = codes[2] = 0;
        if (g.standard && g.numOps >= 2) {
            const Mat3f& r = g.ops(2).r;
            if (r(1, 1) == r(2, 2)) { codes[3] = -90; codes[4] = -90; codes[5] = 0; }
            else if (r(1, 1) == r(3, 3)) { codes[3] = -90; codes[5] = -90; codes[4] = 0; }
            else if (r(2, 2) == r(3, 3)) { codes[4] = -90; codes[5] = -90; codes[3] = 0; }
        } else {
            for (int k = 3; k < 6; ++k) codes[static_cast<std::size_t>(k)] = std::fabs(cell[static_cast<std::size_t>(k)] - 90) <= 0.01f ? -90 : 0;
        }
        break;
    case 5:
        if (IsHexagonalCell(cell, 0.01f)) codes = {0, -1, 0, -90, -90, -120};
        else if (IsRhombohedralCell(cell, 0.01f)) codes = {0, -1, -1, 0, -1, -1};
        else {
            codes = {0, 0, 0, 0, 0, 0};
            status = 1;
        }
        break;
    default: codes = {0, 0, 0, 0, 0, 0}; break;
    }
}

} // namespace vek
