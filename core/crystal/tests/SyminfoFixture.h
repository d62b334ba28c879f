// A plain reader of syminfo.lib for the tests: each entry's number, xHM
// symbol, Hall symbol and operators, kept independent of the library code.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vektest {

struct SyminfoOp {
    vek::Mat3i r;
    vek::Vec3i t24; // translation in 1/24, reduced to 0..23
};

struct SyminfoEntry {
    int number = 0;
    std::string xhm, hall, old;
    std::vector<std::string> symops, cenops;
};

inline std::string SyminfoPath() {
    if (const char* s = std::getenv("SYMINFO")) return s;
    return "/usr/share/ccp4/syminfo.lib";
}

inline std::string Quoted(const std::string& line) {
    const auto a = line.find('\'');
    if (a == std::string::npos) return "";
    const auto b = line.find('\'', a + 1);
    return line.substr(a + 1, b - a - 1);
}

inline std::vector<SyminfoEntry> ReadSyminfo() {
    std::vector<SyminfoEntry> out;
    std::ifstream in(SyminfoPath());
    std::string line;
    SyminfoEntry cur;
    while (std::getline(in, line)) {
        if (line.rfind("begin_spacegroup", 0) == 0) cur = SyminfoEntry{};
        else if (line.rfind("number", 0) == 0) cur.number = std::atoi(line.c_str() + 6);
        else if (line.rfind("symbol xHM", 0) == 0) cur.xhm = Quoted(line);
        else if (line.rfind("symbol Hall", 0) == 0) cur.hall = Quoted(line);
        else if (line.rfind("symbol old", 0) == 0) cur.old = Quoted(line);
        else if (line.rfind("symop", 0) == 0) cur.symops.push_back(line.substr(6));
        else if (line.rfind("cenop", 0) == 0) cur.cenops.push_back(line.substr(6));
        else if (line.rfind("end_spacegroup", 0) == 0) out.push_back(cur);
    }
    return out;
}

inline int Mod24(int v) { return ((v % 24) + 24) % 24; }

// "x-y,-y+1/2,-z+5/6" -> matrix and 24ths.
inline SyminfoOp ParseTriplet(const std::string& s) {
    SyminfoOp op;
    int row = 1, sign = 1;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ',') { ++row; sign = 1; ++i; }
        else if (c == '+') { sign = 1; ++i; }
        else if (c == '-') { sign = -1; ++i; }
        else if (c == 'x' || c == 'X') { op.r(row, 1) = sign; sign = 1; ++i; }
        else if (c == 'y' || c == 'Y') { op.r(row, 2) = sign; sign = 1; ++i; }
        else if (c == 'z' || c == 'Z') { op.r(row, 3) = sign; sign = 1; ++i; }
        else if (c >= '0' && c <= '9') {
            int num = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') num = num * 10 + (s[i++] - '0');
            int den = 1;
            if (i < s.size() && s[i] == '/') {
                ++i;
                den = 0;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') den = den * 10 + (s[i++] - '0');
            }
            op.t24(row) = Mod24(op.t24(row) + sign * num * 24 / den);
            sign = 1;
        } else ++i;
    }
    return op;
}

// The full list: symops times cenops.
inline std::vector<SyminfoOp> FullGroup(const SyminfoEntry& e) {
    std::vector<SyminfoOp> g;
    for (const auto& c : e.cenops) {
        const SyminfoOp cv = ParseTriplet(c);
        for (const auto& s : e.symops) {
            SyminfoOp o = ParseTriplet(s);
            for (int k = 1; k <= 3; ++k) o.t24(k) = Mod24(o.t24(k) + cv.t24(k));
            g.push_back(o);
        }
    }
    return g;
}

inline bool SameSet(const std::vector<SyminfoOp>& a, const std::vector<SyminfoOp>& b) {
    if (a.size() != b.size()) return false;
    for (const auto& x : a) {
        bool f = false;
        for (const auto& y : b)
            if (x.r == y.r && x.t24 == y.t24) { f = true; break; }
        if (!f) return false;
    }
    return true;
}

// True when b equals a after a change of origin by some s on the 1/24 grid:
// (R, t) -> (R, t + R s - s).
inline bool SameUpToOrigin(const std::vector<SyminfoOp>& a, const std::vector<SyminfoOp>& b, vek::Vec3i* found = nullptr) {
    if (a.size() != b.size()) return false;
    std::vector<SyminfoOp> s(a.size());
    for (int x = 0; x < 24; ++x)
        for (int y = 0; y < 24; ++y)
            for (int z = 0; z < 24; ++z) {
                const vek::Vec3i sh(x, y, z);
                for (std::size_t k = 0; k < a.size(); ++k) {
                    s[k].r = a[k].r;
                    const vek::Vec3i rs = a[k].r * sh;
                    for (int i = 1; i <= 3; ++i) s[k].t24(i) = Mod24(a[k].t24(i) + rs(i) - sh(i));
                }
                if (SameSet(s, b)) {
                    if (found) *found = sh;
                    return true;
                }
            }
    return false;
}

} // namespace vektest
