// Element table and the reader of the element configuration file.
#include "core/crystal/ElementTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/util/Text.h"

namespace vek {

ElementTableBlock ElementTable;

namespace {

const int kDefaultOx[104] = {1, 0, 1, 2, 3, 4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 4, -1, 0, 1, 2, 3, 4, 5, 6, 4, 3,
                             3, 2, 2, 2, 3, 4, 3, 6, -1, 2, 1, 2, 3, 4, 5, 6, 7, 3, 3, 2, 1, 2, 3, 4, 3, 6,
                             -1, 4, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 5, 6, 4, 4, 3, 2,
                             3, 2, 3, 2, 3, 2, -1, 0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4};
const int kHighestOx[108] = {1, 0, 1, 2, 3, 4, 5, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 2, 1, 2, 3, 4, 5, 6, 7, 6, 5,
                             4, 4, 2, 3, 4, 5, 6, 7, 2, 1, 2, 3, 4, 5, 6, 7, 8, 6, 6, 4, 2, 3, 4, 5, 6, 7, 8,
                             1, 2, 3, 4, 4, 4, 3, 3, 3, 3, 4, 4, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 8, 6, 5, 4, 3,
                             4, 5, 6, 7, 6, 1, 2, 3, 4, 5, 6, 7, 8, 7, 8, 4, 4, 4, 3, 3, 3, 3, 4, 5, 6, 7, 8};
const float kElectroneg[103] = {
    2.2f,  0,     0.98f, 1.57f, 2.04f, 2.55f, 3.04f, 3.44f, 3.98f, 0,     0.93f, 1.31f, 1.61f, 1.9f,  2.19f,
    2.58f, 3.16f, 0,     0.82f, 1.31f, 1.36f, 1.54f, 1.63f, 1.66f, 1.55f, 1.83f, 1.88f, 1.91f, 1.9f,  1.65f,
    1.81f, 2.01f, 2.18f, 2.55f, 2.96f, 3,     0.82f, 0.95f, 1.22f, 1.33f, 1.6f,  2.16f, 1.9f,  2.2f,  2.28f,
    2.2f,  1.93f, 1.69f, 1.78f, 1.96f, 2.05f, 2.1f,  2.66f, 2.6f,  0.96f, 0.98f, 1.1f,  1.12f, 1.13f, 1.14f,
    1.13f, 1.17f, 1.2f,  1.2f,  1.1f,  1.22f, 1.23f, 1.24f, 1.25f, 1.1f,  1.27f, 1.3f,  1.5f,  2.36f, 1.9f,
    2.2f,  2.2f,  2.28f, 2.54f, 2,     1.62f, 1.87f, 2.02f, 2,     2.2f,  2.2f,  0.7f,  0.92f, 1.1f,  1.3f,
    1.5f,  1.38f, 1.36f, 1.28f, 1.13f, 1.28f, 1.3f,  1.28f, 1.3f,  1.3f,  1.3f,  1.3f,  1.3f};
const float kAtomicVolume[100] = {
    5.08f, 10,    22.6f, 36,    13.24f, 13.87f, 11.8f, 11.39f, 11.17f, 20,    26,    36,    39.6f, 37.3f, 29.5f,
    25.2f, 25.8f, 30,    36,    45,     42,     27.3f, 24,     28.1f,  31.9f, 30.4f, 29.4f, 26,    26.9f, 39,
    37.8f, 41.6f, 36.4f, 30.3f, 32.7f,  40,     42,    47,     44,     27,    37,    38,    38,    37.3f, 31.2f,
    35,    35,    51,    55,    52.8f,  48,     46.7f, 46.2f,  45,     46,    66,    58,    54,    57,    50,
    55,    50,    53,    56,    45,     50,     42,    54,     49,     59,    35,    40,    43,    38.8f, 42.7f,
    41.9f, 34.3f, 38,    43,    38,     54,     52,    60,     50,     55,    60,    70,    60,    74,    56,
    60,    58,    45,    70,    17,     70,     70,    70,     70,     70};


// Blank-separated numbers of a text; false when a word is not a number.
bool Numbers(const std::string& s, std::vector<double>& out) {
    out.clear();
    std::size_t p = 0;
    while (true) {
        p = s.find_first_not_of(' ', p);
        if (p == std::string::npos) return true;
        const std::size_t e = s.find(' ', p);
        const std::string w = s.substr(p, e == std::string::npos ? std::string::npos : e - p);
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        if (end == w.c_str() || *end != '\0') return false;
        out.push_back(v);
        if (e == std::string::npos) return true;
        p = e;
    }
}

std::string Printable(std::string line) {
    if (line.size() > 200) line.resize(200);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    return line;
}

std::string FirstWord(std::string& line) {
    const std::size_t b = line.find_first_not_of(' ');
    if (b == std::string::npos) {
        line.clear();
        return "";
    }
    const std::size_t e = line.find(' ', b);
    std::string w = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    line = e == std::string::npos ? std::string() : line.substr(e);
    return w;
}

void SetPeakEntry(ElementRecord& q) {
    q = ElementRecord{};
    q.symbol = Padded("Q", 8);
}

} // namespace

int ReadElementConfiguration(const std::string& path) {
    ElementTable.Reset();
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "Cannot open: %s\nMessage: %s\n", std::string(Trimmed(path)).c_str(), "file not found or not readable");
        return -1;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    std::size_t i = 2;
    while (i < lines.size() && !lines[i].empty() && lines[i][0] == '#') ++i;
    std::vector<ElementRecord> entries(1);
    entries.reserve(220);
    std::array<int, 112> byNumber{};
    auto fail = [&](std::size_t lineIndex) {
        std::fprintf(stderr, "Error on reading line %zu in configuration file %s\n", lineIndex + 1,
                     std::string(Trimmed(path)).c_str());
        ElementTable.Reset();
        return -1;
    };
    static const int kCounts[9] = {4, 6, 3, 3, 3, 6, 3, 1, 0};
    while (i < lines.size()) {
        ElementRecord r;
        const int position = static_cast<int>(entries.size());
        for (int b = 0; b < 9 && i < lines.size(); ++b, ++i) {
            std::string line = Printable(lines[i]);
            const std::string word = FirstWord(line);
            if (b == 8) {
                r.name = Padded(std::string(Trimmed(line.substr(std::min(line.size(), line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '))))), 20);
                continue;
            }
            std::vector<double> v;
            if (!Numbers(line, v) || static_cast<int>(v.size()) != kCounts[b]) return fail(i);
            switch (b) {
            case 0: {
                std::string sym = word.substr(0, 8);
                if (!sym.empty()) sym[0] = UpperCaseCharOf(sym[0]);
                r.symbol = Padded(sym, 8);
                r.atomicNumber = static_cast<int32_t>(v[0]);
                // An atomic number outside the index has no place in the table.
                if (r.atomicNumber < 0 || r.atomicNumber > 111) return fail(i);
                r.mass = static_cast<float>(v[1]);
                r.covalentRadius = static_cast<float>(v[2]);
                r.contactRadius = static_cast<float>(v[3]);
                if (byNumber[static_cast<std::size_t>(r.atomicNumber)] == 0) byNumber[static_cast<std::size_t>(r.atomicNumber)] = position;
                break;
            }
            case 1:
            case 5: {
                auto& A = b == 1 ? r.xrayA : r.electronA;
                auto& B = b == 1 ? r.xrayB : r.electronB;
                for (int k = 0; k < 3; ++k) {
                    A[static_cast<std::size_t>(k)] = static_cast<float>(v[static_cast<std::size_t>(2 * k)]);
                    B[static_cast<std::size_t>(k)] = static_cast<float>(v[static_cast<std::size_t>(2 * k + 1)]);
                }
                break;
            }
            case 2:
                r.xrayA[3] = static_cast<float>(v[0]);
                r.xrayB[3] = static_cast<float>(v[1]);
                r.xrayC = static_cast<float>(v[2]);
                break;
            case 6:
                r.electronA[3] = static_cast<float>(v[0]);
                r.electronB[3] = static_cast<float>(v[1]);
                r.electronC = static_cast<float>(v[2]);
                break;
            case 3:
            case 4: {
                auto& d = b == 3 ? r.dispersion1 : r.dispersion2;
                for (int k = 0; k < 3; ++k) d[static_cast<std::size_t>(k)] = static_cast<float>(v[static_cast<std::size_t>(k)]);
                break;
            }
            case 7: r.neutronLength = static_cast<float>(v[0]); break;
            default: break;
            }
        }
        r.charge = ChargeFromSymbol(r.symbol);
        r.tableIndex = position;
        entries.push_back(r);
    }
    SetPeakEntry(entries[0]);
    ElementTable.entries = std::move(entries);
    ElementTable.count = static_cast<int>(ElementTable.entries.size()) - 1;
    ElementTable.byNumber = byNumber;
    return 0;
}

int ElementListSize(const std::vector<ElementRecord>& list) { return static_cast<int>(list.size()); }

void ResizeElementList(std::vector<ElementRecord>& list, int n) {
    if (n <= 0) {
        list.clear();
        list.shrink_to_fit();
        return;
    }
    list.resize(static_cast<std::size_t>(n));
}

ElementRecord ElementRecordOfPosition(int p) {
    if (p < 1 || p > ElementTable.count) return ElementRecord{};
    return ElementTable.entries[static_cast<std::size_t>(p)];
}

ElementRecord ElementRecordOfSymbol(std::string_view symbol) { return ElementRecordOfPosition(FindElementBySymbol(symbol)); }

ElementRecord ElementRecordOfNumber(int z) {
    if (z < 1 || z > 111) return ElementRecord{};
    return ElementRecordOfPosition(ElementTable.byNumber[static_cast<std::size_t>(z)]);
}

float ElementRadius(int z) {
    if (z < 0 || z > 111) return 0.f;
    const int p = ElementTable.byNumber[static_cast<std::size_t>(z)];
    return p > 0 && p <= ElementTable.count ? ElementTable.entries[static_cast<std::size_t>(p)].contactRadius : 0.f;
}

int FindElementBySymbol(std::string_view symbol) {
    for (int p = 1; p <= ElementTable.count; ++p)
        if (SameTextNoCase(ElementTable.entries[static_cast<std::size_t>(p)].symbol, symbol)) return p;
    return 0;
}

std::vector<int> FindElementsBySymbols(const std::vector<std::string>& symbols) {
    std::vector<int> r;
    for (const auto& s : symbols) r.push_back(FindElementBySymbol(s));
    return r;
}

int ElementNumberBySymbol(std::string_view symbol) { return ElementNumberOfEntry(FindElementBySymbol(symbol)); }

std::vector<int> ElementNumbersBySymbols(const std::vector<std::string>& symbols) {
    std::vector<int> r;
    for (const auto& s : symbols) r.push_back(ElementNumberBySymbol(s));
    return r;
}

int ElementNumberOfEntry(int p) {
    if (p < 1 || p > ElementTable.count) return 0;
    return ElementTable.entries[static_cast<std::size_t>(p)].atomicNumber;
}

int ElementNumberOfRecord(const ElementRecord& r) { return ElementNumberOfEntry(r.tableIndex); }

std::string ElementSymbol(int p) {
    if (p < 1 || p > ElementTable.count) return std::string(8, ' ');
    return ElementTable.entries[static_cast<std::size_t>(p)].symbol;
}

int FindElementByNumberAndCharge(int z, int q) {
    if (q == 0) return z >= 0 && z <= 111 ? ElementTable.byNumber[static_cast<std::size_t>(z)] : 0;
    int best = 0, bound = 1000;
    for (int p = 1; p <= ElementTable.count; ++p) {
        const auto& e = ElementTable.entries[static_cast<std::size_t>(p)];
        if (e.atomicNumber != z) continue;
        if (e.charge == q) return p;
        if (std::abs(e.charge - q) < bound) {
            bound = std::abs(e.charge - q);
            best = p;
        }
    }
    return best;
}

int ChargeFromSymbol(std::string_view text) {
    int letters = 0, magnitude = 0, sign = 1;
    bool digit = false, signSeen = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\0') continue;
        if (IsLetter(c)) {
            if (letters == 2 || digit || signSeen) return 0;
            ++letters;
        } else if (IsDigit(c)) {
            if (letters == 0) return 0;
            magnitude = c - '0';
            digit = true;
        } else if (c == '+' || c == '-') {
            if (letters == 0) return 0;
            signSeen = true;
            if (c == '-') sign = -1;
        } else {
            return 0;
        }
    }
    return sign * magnitude;
}

int ParseIonSymbol(std::string_view text, int* atomicNumber) {
    std::string letters;
    int count = 0;
    bool digit = false, signSeen = false, bad = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\0') continue;
        if (IsLetter(c)) {
            if (count == 2 || digit || signSeen) bad = true;
            else {
                letters += c;
                ++count;
            }
        } else if (IsDigit(c)) {
            if (count == 0) bad = true;
            digit = true;
        } else if (c == '+' || c == '-') {
            if (count == 0) bad = true;
            signSeen = true;
        } else
            bad = true;
    }
    if (bad) {
        if (atomicNumber) *atomicNumber = 0;
        return 0;
    }
    if (atomicNumber) {
        *atomicNumber = 0;
        for (int p = 1; p <= ElementTable.count && !letters.empty(); ++p) {
            const std::string& s = ElementTable.entries[static_cast<std::size_t>(p)].symbol;
            if (s.size() >= letters.size() && SameTextNoCase(s.substr(0, letters.size()), letters) &&
                (s.size() == letters.size() || !IsLetter(s[letters.size()]))) {
                *atomicNumber = ElementTable.entries[static_cast<std::size_t>(p)].atomicNumber;
                break;
            }
        }
    }
    return ChargeFromSymbol(text);
}

int FindElementForIon(std::string_view text) {
    if (LastNonBlank(text) >= 5) return 0;
    if (const int p = FindElementBySymbol(text)) return p;
    int z = 0;
    const int q = ParseIonSymbol(text, &z);
    return FindElementByNumberAndCharge(z, q);
}

int FindElementForLabel(std::string_view label) {
    const std::size_t b = label.find_first_not_of(' ');
    if (b == std::string_view::npos) return 0;
    const std::string_view t = Trimmed(label.substr(b));
    for (std::size_t k = std::min<std::size_t>(4, t.size()); k >= 1; --k)
        if (const int p = FindElementBySymbol(t.substr(0, k))) return p;
    return 0;
}

int DefaultOxidationState(int z) {
    if (z < 1) return 0;
    if (z >= 105) return 3;
    return kDefaultOx[z - 1];
}

int HighestOxidationState(int z) {
    if (z < 1) return 0;
    if (z >= 109) return 3;
    return kHighestOx[z - 1];
}

float Electronegativity(int z) {
    if (z < 1) return 0.f;
    if (z > 103) return 1.3f;
    return kElectroneg[z - 1];
}

float AtomicVolume(int z) {
    if (z < 1) return 0.f;
    if (z > 100) return 70.f;
    return kAtomicVolume[z - 1];
}

float ElementMassSum(const std::vector<int>& positions, const std::vector<float>& weights) {
    float s = 0;
    for (std::size_t k = 0; k < positions.size() && k < weights.size(); ++k)
        if (positions[k] > 0) s += ElementRecordOfPosition(positions[k]).mass * weights[k];
    return s;
}

float AtomicVolumeSum(const std::vector<int>& positions, const std::vector<float>& weights) {
    float s = 0;
    for (std::size_t k = 0; k < positions.size() && k < weights.size(); ++k)
        s += AtomicVolume(ElementNumberOfEntry(positions[k])) * weights[k];
    return s;
}

int CountEqualValues(const std::vector<int>& values, int value) {
    int n = 0;
    for (int v : values) n += v == value ? 1 : 0;
    return n;
}

bool ElementRecordsEqual(const ElementRecord& a, const ElementRecord& b) {
    return a.symbol == b.symbol && a.countInCell == b.countInCell;
}

bool ContentListsEqual(const std::vector<ElementRecord>& a, const std::vector<ElementRecord>& b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (const auto& x : a) {
        bool f = false;
        for (const auto& y : b) f = f || ElementRecordsEqual(x, y);
        if (!f) return false;
    }
    return true;
}

} // namespace vek
