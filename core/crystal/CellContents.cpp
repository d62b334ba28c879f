// Cell contents and chemical formulae.
#include "core/crystal/CellContents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

ContentList CellContent;

int FindContentEntry(const ContentList& list, int z) {
    for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k].atomicNumber == z) return static_cast<int>(k) + 1;
    return 0;
}

void AddContentEntry(ContentList& list, int z, const float* count, const float* factor, bool* added) {
    if (added) *added = false;
    if (FindContentEntry(list, z) != 0) return;
    ElementRecord r = ElementRecordOfNumber(z);
    if (count) r.countInCell = *count;
    if (factor && *factor > 0) r.countInCell *= *factor;
    list.push_back(r);
    if (added) *added = true;
}

void AssignElementList(ContentList& target, const ContentList& source) { target = source; }

void MergeElementLists(ContentList& target, const ContentList& source) {
    const ContentList before = target;
    for (const auto& s : source) {
        bool present = false;
        for (const auto& t : before) present = present || t.tableIndex == s.tableIndex;
        if (!present) target.push_back(s);
    }
}

void ContentFromAtomElements(ContentList& list, const std::vector<int>& positions) {
    list.clear();
    for (int p = 1; p <= ElementTable.count; ++p) {
        const int c = static_cast<int>(std::count(positions.begin(), positions.end(), p));
        if (c == 0) continue;
        ElementRecord r = ElementTable.entries[static_cast<std::size_t>(p)];
        r.countInCell = static_cast<float>(c);
        list.push_back(r);
    }
}

int ElementHistogram(const std::vector<int>& positions, std::vector<int>* counts, std::vector<int>* which) {
    if (counts) counts->clear();
    if (which) which->clear();
    int distinct = 0;
    for (int p = 1; p <= ElementTable.count; ++p) {
        const int c = static_cast<int>(std::count(positions.begin(), positions.end(), p));
        if (c == 0) continue;
        ++distinct;
        if (counts) counts->push_back(c);
        if (which) which->push_back(p);
    }
    return distinct;
}

namespace {

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }

enum class Prev { None, Letter, Digit, Point, Sign, Blank };

char Closing(char c) { return c == '(' ? ')' : c == '[' ? ']' : '}'; }

} // namespace

void FormulaCounts(std::string_view textIn, std::vector<float>& counts, int& status) {
    status = 0;
    const std::string_view text = Trimmed(textIn);
    counts.assign(static_cast<std::size_t>(ElementTable.count) + 1, 0.f);
    std::string sym, num;
    int symStart = 0;
    bool signSeen = false;
    Prev prev = Prev::None;
    auto close = [&]() -> bool {
        if (symStart == 0) return true;
        float c = 1.f;
        if (!num.empty() && num != ".") c = static_cast<float>(std::atof(num.c_str()));
        if (sym.size() > 4) {
            status = symStart;
            return false;
        }
        const int p = FindElementForIon(sym);
        if (p == 0) {
            status = symStart;
            return false;
        }
        counts[static_cast<std::size_t>(p)] += c;
        symStart = 0;
        sym.clear();
        num.clear();
        signSeen = false;
        return true;
    };
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        const char ch = text[static_cast<std::size_t>(i)];
        const int pos = i + 1;
        if (IsLetter(ch)) {
            bool start = symStart == 0;
            if (!start) {
                const int letters = static_cast<int>(std::count_if(sym.begin(), sym.end(), [](char c) { return IsLetter(c); }));
                if (letters >= 2 || !num.empty() || signSeen) start = true;
                else if (prev != Prev::Letter) start = true;
                else if (IsLowerLetter(ch)) start = false;
                else {
                    const bool nextLetter = i + 1 < n && IsLetter(text[static_cast<std::size_t>(i + 1)]);
                    start = nextLetter || FindElementForIon(std::string(1, ch)) != 0;
                }
            }
            if (start) {
                if (!close()) return;
                symStart = pos;
            }
            if (sym.size() < 10) sym += ch;
            prev = Prev::Letter;
        } else if (IsDigit(ch) || ch == '.') {
            if (symStart == 0 || (!num.empty() && (prev == Prev::Blank || num.size() >= 10)) ||
                (ch == '.' && prev == Prev::Point) || (ch == '.' && num.find('.') != std::string::npos)) {
                status = pos;
                return;
            }
            num += ch;
            prev = ch == '.' ? Prev::Point : Prev::Digit;
        } else if (ch == '+' || ch == '-') {
            if (symStart == 0 || signSeen) {
                status = pos;
                return;
            }
            sym += num;
            sym += ch;
            if (sym.size() > 10) {
                status = symStart;
                return;
            }
            num.clear();
            signSeen = true;
            prev = Prev::Sign;
        } else if (IsBlankChar(ch)) {
            prev = Prev::Blank;
        } else if (ch == '(' || ch == '[' || ch == '{') {
            const char cl = Closing(ch);
            int depth = 0, end = -1;
            for (int j = i; j < n; ++j) {
                if (text[static_cast<std::size_t>(j)] == ch) ++depth;
                else if (text[static_cast<std::size_t>(j)] == cl && --depth == 0) {
                    end = j;
                    break;
                }
            }
            if (end < 0) {
                status = pos;
                return;
            }
            std::vector<float> inner;
            int st = 0;
            FormulaCounts(text.substr(static_cast<std::size_t>(i + 1), static_cast<std::size_t>(end - i - 1)), inner, st);
            if (st != 0) {
                status = pos + st;
                return;
            }
            int j = end + 1;
            while (j < n && IsBlankChar(text[static_cast<std::size_t>(j)])) ++j;
            std::string mult;
            while (j < n && (IsDigit(text[static_cast<std::size_t>(j)]) || text[static_cast<std::size_t>(j)] == '.' ||
                             (text[static_cast<std::size_t>(j)] == '-' && mult.empty())))
                mult += text[static_cast<std::size_t>(j++)];
            float factor = 1.f;
            if (!mult.empty() && mult != "-" && mult != ".") {
                factor = static_cast<float>(std::atof(mult.c_str()));
                i = j - 1;
            } else {
                i = end;
            }
            for (std::size_t k = 1; k < counts.size() && k < inner.size(); ++k) counts[k] += inner[k] * factor;
            prev = Prev::None;
        } else {
            status = pos;
            return;
        }
    }
    close();
}

void ParseFormula(std::string_view text, int& status, ContentList* list, std::string* formula) {
    if (list) list->clear();
    std::vector<float> counts;
    FormulaCounts(text, counts, status);
    if (status != 0) return;
    ContentList built;
    for (int p = 1; p <= ElementTable.count; ++p)
        if (counts[static_cast<std::size_t>(p)] > 0) {
            ElementRecord r = ElementTable.entries[static_cast<std::size_t>(p)];
            r.countInCell = counts[static_cast<std::size_t>(p)];
            built.push_back(r);
        }
    if (formula) {
        if (built.empty()) *formula = std::string(formula->size(), ' ');
        else {
            std::vector<std::string> s;
            std::vector<float> c;
            for (const auto& r : built) {
                s.push_back(std::string(Trimmed(r.symbol)));
                c.push_back(r.countInCell);
            }
            FormulaText(s, c, *formula, 1, false, false, formula->empty() ? 256 : formula->size());
        }
    }
    if (list) *list = built;
}

void FormulaText(const std::vector<std::string>& symbols, const std::vector<float>& counts, std::string& text, int style,
                 bool ordering, bool omitOne, std::size_t length) {
    const std::size_t n = std::min(symbols.size(), counts.size());
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    if (ordering) {
        bool hasC = false, hasH = false;
        for (std::size_t k = 0; k < n; ++k) {
            hasC = hasC || SameTextNoCase(Trimmed(symbols[k]), "C");
            hasH = hasH || SameTextNoCase(Trimmed(symbols[k]), "H");
        }
        std::vector<float> key(n);
        for (std::size_t k = 0; k < n; ++k) {
            const int z = ElementNumberBySymbol(symbols[k]);
            if (hasC && hasH)
                key[k] = SameTextNoCase(Trimmed(symbols[k]), "C") ? 100.f
                         : SameTextNoCase(Trimmed(symbols[k]), "H") ? 99.f
                                                                     : Electronegativity(z);
            else
                key[k] = static_cast<float>(z);
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key[a] > key[b]; });
    }
    std::string out;
    for (std::size_t k : order) {
        const float c = counts[k];
        if (c == 0) continue;
        const long K = std::lround(c);
        std::string ct;
        char buf[32];
        if (std::fabs(static_cast<float>(K) - c) > 0.05f || K == 0) {
            std::snprintf(buf, sizeof buf, "%.2f", c);
            ct = buf;
        } else if (K == 1 && omitOne) {
            ct = "";
        } else {
            ct = std::to_string(K);
        }
        if (ct.size() > 10) ct.resize(10);
        const std::string sym(Trimmed(symbols[k]));
        const std::string piece = style == 1 ? " " + sym + " " + ct : " " + sym + ct;
        if (out.size() + piece.size() > length) break;
        out += piece;
    }
    const std::size_t b = out.find_first_not_of(' ');
    out = b == std::string::npos ? std::string() : out.substr(b);
    text = Padded(out, length);
}

void FormulaTextOfList(const ContentList& list, std::string& text, int style, bool ordering, bool omitOne) {
    const std::size_t length = text.empty() ? 256 : text.size();
    if (list.empty()) {
        text = std::string(length, ' ');
        return;
    }
    std::vector<std::string> s;
    std::vector<float> c;
    for (const auto& r : list) {
        s.push_back(std::string(Trimmed(r.symbol)));
        c.push_back(r.countInCell);
    }
    FormulaText(s, c, text, style, ordering, omitOne, length);
}

void FormulaTextOfSymbols(const std::vector<std::string>& symbols, std::string& text, int style, bool ordering, bool omitOne) {
    std::vector<int> pos;
    for (const auto& s : symbols)
        if (const int p = FindElementBySymbol(s)) pos.push_back(p);
    ContentList list;
    ContentFromAtomElements(list, pos);
    FormulaTextOfList(list, text, style, ordering, omitOne);
}

bool ElementsOfSymbolsPresent(const std::vector<int>& numbers, const std::vector<std::string>& symbols) {
    for (const auto& s : symbols)
        if (std::find(numbers.begin(), numbers.end(), ElementNumberBySymbol(s)) == numbers.end()) return false;
    return true;
}

void CellContentToCommon(const ContentList& list) {
    auto& D = CrystalData;
    const int n = std::min<int>(static_cast<int>(list.size()), 18);
    D.nSpecies = n;
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return list[static_cast<std::size_t>(a)].atomicNumber < list[static_cast<std::size_t>(b)].atomicNumber; });
    CurrentPhase = 0;
    CrystalPhaseRecord& R = CrystalPhases[0];
    R.speciesValue.fill(0);
    R.xrayFallback.fill(0);
    int nh = 0;
    for (int k = 1; k <= n; ++k) {
        const ElementRecord& e = list[static_cast<std::size_t>(order[static_cast<std::size_t>(k - 1)])];
        const std::size_t s = static_cast<std::size_t>(k - 1);
        D.speciesZ(k) = e.atomicNumber;
        D.speciesSymbol(k) = Padded(e.symbol, 4).substr(0, 4);
        std::memcpy(&D.speciesSymbolWord(k), D.speciesSymbol(k).data(), 4);
        D.speciesCovRadius(k) = e.covalentRadius;
        D.speciesContactRadius(k) = e.contactRadius;
        std::array<float, 4> a{}, b{};
        float c = 0;
        if (D.radiationKind == 0) {
            a = e.xrayA;
            b = e.xrayB;
            c = e.xrayC;
        } else if (D.radiationKind == 1) {
            c = e.neutronLength;
        } else {
            a = e.electronA;
            b = e.electronB;
            c = e.electronC;
        }
        D.speciesA(k) = a;
        D.speciesB(k) = b;
        D.speciesC(k) = c;
        D.speciesValue(k) = e.speciesValue;
        D.speciesInCell(k) = static_cast<int32_t>(std::lround(e.countInCell));
        D.speciesName(k) = Padded(e.name, 12).substr(0, 12);
        R.atomicNumber[s] = e.atomicNumber;
        R.countInCell[s] = D.speciesInCell(k);
        R.speciesSymbol[s] = D.speciesSymbol(k);
        R.speciesName[s] = D.speciesName(k);
        R.mass[s] = e.mass;
        R.covalentRadius[s] = e.covalentRadius;
        R.contactRadius[s] = e.contactRadius;
        R.scatA[s] = a;
        R.scatB[s] = b;
        R.scatC[s] = c;
        R.speciesValue[s] = e.speciesValue;
        R.fPrime[0][s] = e.dispersion1[0];
        R.fDoublePrime[0][s] = e.dispersion1[1];
        R.dispersionThird[s] = e.dispersion1[2];
        if (D.radiationKind == 2) {
            float sum = c;
            for (std::size_t q = 0; q < 4; ++q) sum += std::fabs(a[q]) + std::fabs(b[q]);
            if (sum < 0.1f) {
                R.scatA[s] = e.xrayA;
                R.scatB[s] = e.xrayB;
                R.scatC[s] = e.xrayC;
                R.xrayFallback[s] = 1;
            }
        }
        if (e.atomicNumber > 1) nh += R.countInCell[s];
    }
    D.nonHydrogenTotal = nh;
    R.nonHydrogenAtoms = nh;
    R.speciesCount = n;
}

void CellContentFromCommon(ContentList& list) {
    const auto& D = CrystalData;
    list.clear();
    for (int k = 1; k <= D.nSpecies; ++k) {
        ElementRecord r;
        r.atomicNumber = D.speciesZ(k);
        r.symbol = Padded(Trimmed(D.speciesSymbol(k)), 8);
        r.covalentRadius = D.speciesCovRadius(k);
        r.contactRadius = D.speciesContactRadius(k);
        r.countInCell = static_cast<float>(D.speciesInCell(k));
        r.speciesValue = D.speciesValue(k);
        r.radiationKind = D.radiationKind;
        if (D.radiationKind == 0) {
            r.xrayA = D.speciesA(k);
            r.xrayB = D.speciesB(k);
            r.xrayC = D.speciesC(k);
        } else if (D.radiationKind == 1) {
            r.neutronLength = D.speciesC(k);
        } else {
            r.electronA = D.speciesA(k);
            r.electronB = D.speciesB(k);
            r.electronC = D.speciesC(k);
        }
        r.tableIndex = FindElementBySymbol(r.symbol);
        r.name = r.tableIndex > 0 ? ElementTable.entries[static_cast<std::size_t>(r.tableIndex)].name : std::string(20, ' ');
        list.push_back(r);
    }
}

void PrintCellContents(const ContentList& list, int unit, bool neutron) {
    char buf[256];
    WriteRecord(unit, "");
    WriteRecord(unit, std::string(15, ' ') + "Unit cell contents and scattering factor constants");
    WriteRecord(unit, "");
    WriteRecord(unit, std::string(12, ' ') + (neutron ? "Atom      Symbol   Number in cell   Atomic number     f"
                                                      : "Atom      Symbol   Number in cell   Atomic number"));
    for (const auto& e : list) {
        std::snprintf(buf, sizeof buf, "%s%s  %s%13ld%16d", std::string(10, ' ').c_str(), Padded(e.name, 12).substr(0, 12).c_str(),
                      Padded(e.symbol, 4).substr(0, 4).c_str(), std::lround(e.countInCell), e.atomicNumber);
        std::string line = buf;
        if (neutron) {
            std::snprintf(buf, sizeof buf, "   %8.3f", e.neutronLength);
            line += buf;
        }
        WriteRecord(unit, line);
    }
    if (neutron) return;
    WriteRecord(unit, "");
    WriteRecord(unit, std::string(20, ' ') + "f = sum (  a(i) * exp(-b(i)*s2)  )  i=1,4 + c ");
    WriteRecord(unit, "");
    WriteRecord(unit, std::string(9, ' ') + "a(1)    b(1)    a(2)    b(2)    a(3)    b(3)    a(4)    b(4)     c");
    for (const auto& e : list) {
        std::snprintf(buf, sizeof buf, " %s%8.3f%8.3f%8.3f%8.3f%8.3f%8.3f%8.3f%8.3f%8.3f", Padded(e.symbol, 4).substr(0, 4).c_str(),
                      e.xrayA[0], e.xrayB[0], e.xrayA[1], e.xrayB[1], e.xrayA[2], e.xrayB[2], e.xrayA[3], e.xrayB[3], e.xrayC);
        WriteRecord(unit, buf);
    }
}

float ScatteringPowerSkew(const ContentList& list, bool neutron) {
    double s2 = 0, s3 = 0;
    for (const auto& e : list) {
        const double z = neutron ? e.neutronLength : e.atomicNumber;
        s2 += e.countInCell * z * z;
        s3 += e.countInCell * z * z * z;
    }
    if (list.empty() || s2 == 0) return 0.f;
    return static_cast<float>(s3 / std::sqrt(s2 * s2 * s2));
}

namespace {
void PutText(std::vector<uint8_t>& b, const std::string& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i < s.size() ? s[i] : ' '));
}
template <class T> void PutNum(std::vector<uint8_t>& b, T v) {
    uint8_t t[sizeof(T)];
    std::memcpy(t, &v, sizeof(T));
    b.insert(b.end(), t, t + sizeof(T));
}
template <class T> bool GetNum(const std::vector<uint8_t>& b, std::size_t& p, T& v) {
    if (p + sizeof(T) > b.size()) return false;
    std::memcpy(&v, b.data() + p, sizeof(T));
    p += sizeof(T);
    return true;
}
bool GetText(const std::vector<uint8_t>& b, std::size_t& p, std::string& s, std::size_t n) {
    if (p + n > b.size()) return false;
    s.assign(reinterpret_cast<const char*>(b.data() + p), n);
    p += n;
    return true;
}
constexpr std::size_t kRecordBytes = 4 + 20 + 8 + 4 * 3 + 4 * 9 + 4 * 6 + 4 * 9 + 4 + 4 + 4 * 4 + 4 + 4;
} // namespace

std::vector<uint8_t> WriteElementList(const ContentList& list) {
    std::vector<uint8_t> b;
    PutNum<int32_t>(b, static_cast<int32_t>(list.size()));
    for (const auto& e : list) {
        PutNum(b, e.atomicNumber);
        PutText(b, e.name, 20);
        PutText(b, e.symbol, 8);
        PutNum(b, e.mass);
        PutNum(b, e.covalentRadius);
        PutNum(b, e.contactRadius);
        for (float v : e.xrayA) PutNum(b, v);
        for (float v : e.xrayB) PutNum(b, v);
        PutNum(b, e.xrayC);
        for (float v : e.dispersion1) PutNum(b, v);
        for (float v : e.dispersion2) PutNum(b, v);
        for (float v : e.electronA) PutNum(b, v);
        for (float v : e.electronB) PutNum(b, v);
        PutNum(b, e.electronC);
        PutNum(b, e.neutronLength);
        PutNum(b, e.countInCell);
        PutNum(b, e.radiationKind);
        PutNum(b, e.charge);
        PutNum(b, e.tableIndex);
        PutNum(b, e.speciesValue);
        PutNum(b, e.spare);
    }
    (void)kRecordBytes;
    return b;
}

void ReadElementList(ERROR_TYPE& error, const std::vector<uint8_t>& b, ContentList& list) {
    list.clear();
    std::size_t p = 0;
    int32_t n = 0;
    auto fail = [&] {
        list.clear();
        error.SetError("Error on reading cell content");
    };
    if (!GetNum(b, p, n) || n < 0 || n > 10000) return fail();
    for (int32_t k = 0; k < n; ++k) {
        ElementRecord e;
        bool ok = GetNum(b, p, e.atomicNumber) && GetText(b, p, e.name, 20) && GetText(b, p, e.symbol, 8) &&
                  GetNum(b, p, e.mass) && GetNum(b, p, e.covalentRadius) && GetNum(b, p, e.contactRadius);
        for (float& v : e.xrayA) ok = ok && GetNum(b, p, v);
        for (float& v : e.xrayB) ok = ok && GetNum(b, p, v);
        ok = ok && GetNum(b, p, e.xrayC);
        for (float& v : e.dispersion1) ok = ok && GetNum(b, p, v);
        for (float& v : e.dispersion2) ok = ok && GetNum(b, p, v);
        for (float& v : e.electronA) ok = ok && GetNum(b, p, v);
        for (float& v : e.electronB) ok = ok && GetNum(b, p, v);
        ok = ok && GetNum(b, p, e.electronC) && GetNum(b, p, e.neutronLength) && GetNum(b, p, e.countInCell) &&
             GetNum(b, p, e.radiationKind) && GetNum(b, p, e.charge) && GetNum(b, p, e.tableIndex) &&
             GetNum(b, p, e.speciesValue) && GetNum(b, p, e.spare);
        if (!ok) return fail();
        list.push_back(e);
    }
}

} // namespace vek
