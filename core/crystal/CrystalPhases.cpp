// Crystal-phase records and the scattering data files.
#include "core/crystal/CrystalPhases.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/crystal/SymmetryData.h"
#include "core/util/Text.h"
#include "platform/Paths.h"

namespace vek {

std::array<CrystalPhaseRecord, 6> CrystalPhases;
int32_t CurrentPhase = 0;
int32_t AnomalousSource = -1;
int32_t CrystalDataValid = 0;
std::array<int32_t, 18> SpeciesMap{};
float NonHydrogenPerAsymmetricUnit = 0;

namespace {

struct PhaseFiles {
    std::string xen, mac, f12;
};
PhaseFiles& Files() {
    static PhaseFiles f;
    return f;
}
std::string FileOr(const std::string& set, const char* name) {
    return set.empty() ? InstallationDataDir() + "/" + name : set;
}

std::string Lower4(const std::string& s) {
    std::string r = Padded(s, 4);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// The line without its first word, and that word.
std::string RestAfterWord(const std::string& line, std::string* word = nullptr) {
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) {
        if (word) word->clear();
        return "";
    }
    const std::size_t e = line.find_first_of(" \t", b);
    if (word) *word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    return e == std::string::npos ? std::string() : line.substr(e);
}

std::vector<float> NumbersOf(const std::string& s) {
    std::vector<float> v;
    std::istringstream in(s);
    float x;
    while (in >> x) v.push_back(x);
    return v;
}

float Get(const std::vector<float>& v, std::size_t i) { return i < v.size() ? v[i] : 0.f; }

template <class T> void Put(std::vector<uint8_t>& b, std::size_t off, T v) {
    uint8_t tmp[4];
    std::memcpy(tmp, &v, 4);
    for (int k = 0; k < 4; ++k) b[off + static_cast<std::size_t>(k)] = tmp[k]; // little-endian hosts
}
template <class T> T Take(const uint8_t* b, std::size_t off) {
    T v;
    std::memcpy(&v, b + off, 4);
    return v;
}

} // namespace

CrystalPhaseRecord::CrystalPhaseRecord() {
    speciesSymbol.fill(std::string(4, ' '));
    speciesName.fill(std::string(12, ' '));
}

std::vector<uint8_t> CrystalPhaseRecord::ToBytes() const {
    std::vector<uint8_t> b(kBytes, 0);
    Put(b, 0, speciesCount);
    Put(b, 4, nonHydrogenAtoms);
    for (std::size_t k = 0; k < 18; ++k) {
        Put(b, 8 + 4 * k, atomicNumber[k]);
        Put(b, 80 + 4 * k, countInCell[k]);
        for (std::size_t i = 0; i < 4; ++i) {
            Put(b, 152 + 16 * k + 4 * i, scatA[k][i]);
            Put(b, 440 + 16 * k + 4 * i, scatB[k][i]);
        }
        Put(b, 728 + 4 * k, scatC[k]);
        Put(b, 800 + 4 * k, speciesValue[k]);
        Put(b, 872 + 4 * k, xrayFallback[k]);
        Put(b, 944 + 4 * k, covalentRadius[k]);
        Put(b, 1016 + 4 * k, contactRadius[k]);
        Put(b, 1088 + 4 * k, mass[k]);
        for (std::size_t w = 0; w < 5; ++w) {
            Put(b, 1160 + 72 * w + 4 * k, fPrime[w][k]);
            Put(b, 1520 + 72 * w + 4 * k, fDoublePrime[w][k]);
        }
        Put(b, 1880 + 4 * k, dispersionThird[k]);
        for (std::size_t c = 0; c < 4; ++c) {
            b[4552 + 4 * k + c] = static_cast<uint8_t>(c < speciesSymbol[k].size() ? speciesSymbol[k][c] : ' ');
        }
        for (std::size_t c = 0; c < 12; ++c)
            b[4624 + 12 * k + c] = static_cast<uint8_t>(c < speciesName[k].size() ? speciesName[k][c] : ' ');
    }
    for (std::size_t i = 0; i < bondLimits.size(); ++i) Put(b, 1952 + 4 * i, bondLimits[i]);
    Put(b, 4544, wavelength);
    Put(b, 4548, radiationKind);
    std::copy(reserved.begin(), reserved.end(), b.begin() + 4840);
    return b;
}

CrystalPhaseRecord CrystalPhaseRecord::FromBytes(const uint8_t* b) {
    CrystalPhaseRecord r;
    r.speciesCount = Take<int32_t>(b, 0);
    r.nonHydrogenAtoms = Take<int32_t>(b, 4);
    for (std::size_t k = 0; k < 18; ++k) {
        r.atomicNumber[k] = Take<int32_t>(b, 8 + 4 * k);
        r.countInCell[k] = Take<int32_t>(b, 80 + 4 * k);
        for (std::size_t i = 0; i < 4; ++i) {
            r.scatA[k][i] = Take<float>(b, 152 + 16 * k + 4 * i);
            r.scatB[k][i] = Take<float>(b, 440 + 16 * k + 4 * i);
        }
        r.scatC[k] = Take<float>(b, 728 + 4 * k);
        r.speciesValue[k] = Take<float>(b, 800 + 4 * k);
        r.xrayFallback[k] = Take<int32_t>(b, 872 + 4 * k);
        r.covalentRadius[k] = Take<float>(b, 944 + 4 * k);
        r.contactRadius[k] = Take<float>(b, 1016 + 4 * k);
        r.mass[k] = Take<float>(b, 1088 + 4 * k);
        for (std::size_t w = 0; w < 5; ++w) {
            r.fPrime[w][k] = Take<float>(b, 1160 + 72 * w + 4 * k);
            r.fDoublePrime[w][k] = Take<float>(b, 1520 + 72 * w + 4 * k);
        }
        r.dispersionThird[k] = Take<float>(b, 1880 + 4 * k);
        r.speciesSymbol[k] = std::string(reinterpret_cast<const char*>(b + 4552 + 4 * k), 4);
        r.speciesName[k] = std::string(reinterpret_cast<const char*>(b + 4624 + 12 * k), 12);
    }
    for (std::size_t i = 0; i < r.bondLimits.size(); ++i) r.bondLimits[i] = Take<float>(b, 1952 + 4 * i);
    r.wavelength = Take<float>(b, 4544);
    r.radiationKind = Take<int32_t>(b, 4548);
    std::copy(b + 4840, b + kBytes, r.reserved.begin());
    return r;
}

void ResetCrystalPhases() {
    for (auto& r : CrystalPhases) r = CrystalPhaseRecord();
    CurrentPhase = 0;
    AnomalousSource = -1;
    CrystalDataValid = 0;
    SpeciesMap.fill(0);
    NonHydrogenPerAsymmetricUnit = 0;
}

void SetPhaseDataFiles(const std::string& xen, const std::string& mac, const std::string& f12) {
    Files() = PhaseFiles{xen, mac, f12};
}

void MonotoneCubicInterpolate(int n, const float* x, const float* y, float t, float& result) {
    if (n < 3) return;
    std::vector<float> h(static_cast<std::size_t>(n)), del(static_cast<std::size_t>(n)), m(static_cast<std::size_t>(n));
    for (int i = 0; i < n - 1; ++i) {
        h[static_cast<std::size_t>(i)] = x[i + 1] - x[i];
        del[static_cast<std::size_t>(i)] = (y[i + 1] - y[i]) / h[static_cast<std::size_t>(i)];
    }
    auto H = [&](int i) { return h[static_cast<std::size_t>(i)]; };
    auto D = [&](int i) { return del[static_cast<std::size_t>(i)]; };
    for (int i = 1; i < n - 1; ++i) {
        if (D(i - 1) * D(i) <= 0) m[static_cast<std::size_t>(i)] = 0;
        else {
            const float w1 = 2 * H(i) + H(i - 1), w2 = H(i) + 2 * H(i - 1);
            m[static_cast<std::size_t>(i)] = (w1 + w2) / (w1 / D(i - 1) + w2 / D(i));
        }
    }
    auto endSlope = [&](float h1, float h2, float d1, float d2) {
        float s = ((2 * h1 + h2) * d1 - h1 * d2) / (h1 + h2);
        // As PCHIM: a slope against its end secant, or next to a flat end
        // interval, is zero (keeps the interpolant monotone).
        if (s * d1 <= 0) s = 0;
        else if (d1 * d2 < 0 && std::fabs(s) > std::fabs(3 * d1)) s = 3 * d1;
        return s;
    };
    m[0] = endSlope(H(0), H(1), D(0), D(1));
    m[static_cast<std::size_t>(n - 1)] = endSlope(H(n - 2), H(n - 3), D(n - 2), D(n - 3));
    for (int i = 0; i < n - 1; ++i) {
        if (t == x[i]) {
            result = y[i];
            return;
        }
        if (x[i] < t && t < x[i + 1]) {
            const float mi = m[static_cast<std::size_t>(i)], mi1 = m[static_cast<std::size_t>(i + 1)];
            const float c2 = (3 * D(i) - 2 * mi - mi1) / H(i);
            const float c3 = (mi - 2 * D(i) + mi1) / (H(i) * H(i));
            const float s = t - x[i];
            result = y[i] + s * (mi + s * (c2 + s * c3));
            return;
        }
    }
}

bool AbsorptionFromMac(const std::string& symbol, float energyMeV, float& value) {
    std::ifstream in(FileOr(Files().mac, "Vek.mac"));
    if (!in) return false;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const std::string want = Padded(Trimmed(Lower4(symbol)), 5);
    // Entries: a symbol line, then 2 + 3 x 36 numbers in free format.
    std::size_t i = 0;
    int entries = 0;
    while (i < lines.size() && entries < 100) {
        const std::string head = lines[i++];
        std::string sym = head.substr(0, std::min<std::size_t>(2, head.size()));
        for (char& c : sym) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<float> v;
        while (i < lines.size() && v.size() < 110) {
            const auto more = NumbersOf(lines[i++]);
            v.insert(v.end(), more.begin(), more.end());
        }
        ++entries;
        if (Padded(Trimmed(sym), 5) != want || v.size() < 74) continue;
        float lx[36], ly[36];
        for (int k = 0; k < 36; ++k) {
            lx[k] = std::log(v[static_cast<std::size_t>(2 + k)]);
            ly[k] = std::log(v[static_cast<std::size_t>(38 + k)]);
        }
        float r = std::nanf("");
        MonotoneCubicInterpolate(36, lx, ly, std::log(energyMeV), r);
        if (std::isnan(r)) return false;
        value = std::exp(r);
        return true;
    }
    return false;
}

bool DispersionFromF12(int z, float wavelength, float& f1, float& f2) {
    if (z < 1 || z > 92 || wavelength <= 0) return false;
    std::ifstream in(FileOr(Files().f12, "Vek.f12"));
    if (!in) return false;
    // Entries of 1 + 3 x 910 numbers, entry r for atomic number r.
    std::vector<float> all;
    for (float x; in >> x;) all.push_back(x);
    const std::size_t per = 1 + 3 * 910;
    const std::size_t base = static_cast<std::size_t>(z - 1) * per;
    if (all.size() < base + per) return false;
    std::vector<float> e, a, b;
    for (std::size_t k = 0; k < 910; ++k) {
        const float en = all[base + 1 + k], v1 = all[base + 1 + 910 + k], v2 = all[base + 1 + 1820 + k];
        if (en == 0 || v1 == -9999.f) continue;
        e.push_back(std::log(en));
        a.push_back(v1);
        b.push_back(v2);
    }
    const float t = std::log(12.398443f / wavelength * 1000.f);
    float r1 = std::nanf(""), r2 = std::nanf("");
    MonotoneCubicInterpolate(static_cast<int>(e.size()), e.data(), a.data(), t, r1);
    MonotoneCubicInterpolate(static_cast<int>(e.size()), e.data(), b.data(), t, r2);
    if (std::isnan(r1) || std::isnan(r2)) return false;
    f1 = r1;
    f2 = r2;
    return true;
}

void BuildPhaseRecord(int p, std::array<int32_t, 18>& map, int& error) {
    auto& D = CrystalData;
    error = 0;
    const int n = std::min(D.nSpecies, 18);
    for (int k = 1; k <= n; ++k) D.speciesSymbol(k) = Lower4(D.speciesSymbol(k));
    CurrentPhase = p;
    CrystalPhaseRecord& R = CrystalPhases[static_cast<std::size_t>(p)];
    std::array<std::string, 18> symbols;
    std::array<int32_t, 18> counts{};
    R.speciesValue.fill(0);
    R.xrayFallback.fill(0);
    map.fill(0);
    std::ifstream in(FileOr(Files().xen, "Vek.xen"));
    if (!in) {
        error = -1;
        return;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    const int L = lines.size() >= 2 ? static_cast<int>(std::lround(std::atof(lines[1].c_str()))) : 9;
    std::size_t i = 2;
    while (i < lines.size() && !lines[i].empty() && lines[i][0] == '#') ++i;
    int taken = 0;
    const int source = AnomalousSource == -1 ? 1 : AnomalousSource;
    while (i < lines.size() && taken < n) {
        std::string word;
        const std::string rest = RestAfterWord(lines[i], &word);
        int m = 0;
        for (int s = 1; s <= n && m == 0; ++s)
            if (Padded(word, 4).substr(0, 4) == D.speciesSymbol(s)) m = s;
        if (m == 0) {
            i += static_cast<std::size_t>(L);
            continue;
        }
        const int k = ++taken;
        const std::size_t sk = static_cast<std::size_t>(k - 1);
        symbols[sk] = D.speciesSymbol(m);
        std::memcpy(&D.speciesSymbolWord(k), symbols[sk].data(), 4);
        counts[sk] = D.speciesInCell(m);
        map[static_cast<std::size_t>(m - 1)] = k;
        const auto head = NumbersOf(rest);
        const int z = static_cast<int>(Get(head, 0));
        R.atomicNumber[sk] = z;
        R.mass[sk] = Get(head, 1);
        R.covalentRadius[sk] = Get(head, 2);
        R.contactRadius[sk] = Get(head, 3);
        R.speciesValue[sk] = static_cast<float>(z);
        D.speciesZ(k) = z;
        auto blockLine = [&](int b) { return i + static_cast<std::size_t>(b - 1) < lines.size() ? NumbersOf(RestAfterWord(lines[i + static_cast<std::size_t>(b - 1)])) : std::vector<float>{}; };
        const auto l2 = blockLine(2), l3 = blockLine(3), l4 = blockLine(4), l5 = blockLine(5);
        const auto l6 = blockLine(6), l7 = blockLine(7), l8 = blockLine(8);
        for (std::size_t w = 0; w < 1; ++w) R.fPrime[w][sk] = R.fDoublePrime[w][sk] = 0;
        R.dispersionThird[sk] = 0;
        if (D.radiationKind == 1) {
            R.scatA[sk].fill(0);
            R.scatB[sk].fill(0);
            R.scatC[sk] = Get(l8, 0);
            R.speciesValue[sk] = Get(l8, 0);
        } else {
            std::array<float, 4> xa{}, xb{};
            for (std::size_t q = 0; q < 3; ++q) {
                xa[q] = Get(l2, 2 * q);
                xb[q] = Get(l2, 2 * q + 1);
            }
            xa[3] = Get(l3, 0);
            xb[3] = Get(l3, 1);
            const float xc = Get(l3, 2);
            if (D.radiationKind == 0) {
                R.scatA[sk] = xa;
                R.scatB[sk] = xb;
                R.scatC[sk] = xc;
                const auto& use = source == 2 ? l5 : l4;
                R.fPrime[0][sk] = Get(use, 0);
                R.fDoublePrime[0][sk] = Get(use, 1);
                R.dispersionThird[sk] = Get(use, 2);
                if (source == 3) {
                    float f1 = 0, f2 = 0, mu = 0;
                    if (DispersionFromF12(z, D.wavelength, f1, f2)) {
                        R.fPrime[0][sk] = f1 - static_cast<float>(z);
                        R.fDoublePrime[0][sk] = f2;
                    }
                    if (D.wavelength > 0 && AbsorptionFromMac(symbols[sk], 12.398443f / D.wavelength / 1000.f, mu))
                        R.dispersionThird[sk] = mu;
                }
            } else {
                std::array<float, 4> ea{}, eb{};
                for (std::size_t q = 0; q < 3; ++q) {
                    ea[q] = Get(l6, 2 * q);
                    eb[q] = Get(l6, 2 * q + 1);
                }
                ea[3] = Get(l7, 0);
                eb[3] = Get(l7, 1);
                const float ec = Get(l7, 2);
                float sum = ec;
                for (std::size_t q = 0; q < 4; ++q) sum += std::fabs(ea[q]) + std::fabs(eb[q]);
                if (sum < 0.1f) {
                    R.scatA[sk] = xa;
                    R.scatB[sk] = xb;
                    R.scatC[sk] = xc;
                    R.xrayFallback[sk] = 1;
                } else {
                    R.scatA[sk] = ea;
                    R.scatB[sk] = eb;
                    R.scatC[sk] = ec;
                }
            }
        }
        const std::size_t nameLine = i + 8;
        if (nameLine < lines.size()) {
            const std::string rest9 = RestAfterWord(lines[nameLine]);
            const std::size_t b = rest9.find_first_not_of(" \t");
            R.speciesName[sk] = Padded(b == std::string::npos ? std::string() : rest9.substr(b, 12), 12);
        }
        i += static_cast<std::size_t>(L);
    }
    if (taken < n) error = -1;
    for (int k = 0; k < 18; ++k) {
        R.speciesSymbol[static_cast<std::size_t>(k)] = k < taken ? symbols[static_cast<std::size_t>(k)] : std::string(4, ' ');
        R.countInCell[static_cast<std::size_t>(k)] = k < taken ? counts[static_cast<std::size_t>(k)] : 0;
    }
    R.wavelength = D.wavelength;
    R.radiationKind = D.radiationKind;
    R.speciesCount = n;
    int nh = 0;
    for (int k = 0; k < n; ++k)
        if (R.atomicNumber[static_cast<std::size_t>(k)] > 1) nh += R.countInCell[static_cast<std::size_t>(k)];
    R.nonHydrogenAtoms = nh;
    D.nonHydrogenTotal = nh;
}

void OrderSpeciesAndBondLimits() {
    CrystalPhaseRecord& R = CrystalPhases[static_cast<std::size_t>(CurrentPhase)];
    const int n = std::min(R.speciesCount, 18);
    if (R.radiationKind == 1 || R.radiationKind == 2) {
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k;
        auto key = [&](int k) {
            return R.radiationKind == 1 ? R.scatC[static_cast<std::size_t>(k)] : R.speciesValue[static_cast<std::size_t>(k)];
        };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
        const CrystalPhaseRecord old = R;
        for (int k = 0; k < n; ++k) {
            const std::size_t d = static_cast<std::size_t>(k), s = static_cast<std::size_t>(order[d]);
            R.scatA[d] = old.scatA[s];
            R.scatB[d] = old.scatB[s];
            R.scatC[d] = old.scatC[s];
            R.fPrime[0][d] = old.fPrime[0][s];
            R.fDoublePrime[0][d] = old.fDoublePrime[0][s];
            R.dispersionThird[d] = old.dispersionThird[s];
            R.mass[d] = old.mass[s];
            R.covalentRadius[d] = old.covalentRadius[s];
            R.contactRadius[d] = old.contactRadius[s];
            R.atomicNumber[d] = old.atomicNumber[s];
            R.countInCell[d] = old.countInCell[s];
            R.xrayFallback[d] = old.xrayFallback[s];
            R.speciesValue[d] = old.speciesValue[s];
            R.speciesName[d] = old.speciesName[s];
            R.speciesSymbol[d] = old.speciesSymbol[s];
        }
    }
    DefaultBondLimits(R);
}

void DefaultBondLimits(CrystalPhaseRecord& R) {
    const int n = std::min(R.speciesCount, 18);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            const bool hi = R.atomicNumber[static_cast<std::size_t>(i - 1)] == 1;
            const bool hj = R.atomicNumber[static_cast<std::size_t>(j - 1)] == 1;
            const float ri = R.covalentRadius[static_cast<std::size_t>(i - 1)];
            const float rj = R.covalentRadius[static_cast<std::size_t>(j - 1)];
            float d, lo, hiF;
            if (hi && hj) {
                d = 0.64f;
                lo = 0.8f;
                hiF = 1.1f;
            } else if (hi || hj) {
                d = (hi ? rj : ri) + 0.18f;
                lo = 0.8f;
                hiF = 1.1f;
            } else {
                d = ri + rj;
                lo = 0.6f;
                hiF = 1.2f;
            }
            R.BondMin(i, j) = lo * d;
            R.BondMax(i, j) = hiF * d;
        }
}

void StoreContentPhaseRecord(int p, int& error) {
    // The element file is read for the species of the content; what the
    // reading changes in the crystal data (symbol case, the symbol words
    // in file order) is put back afterwards.
    const CrystalDataBlock kept = CrystalData;
    std::array<int32_t, 18> map{};
    BuildPhaseRecord(p, map, error);
    const CrystalPhaseRecord built = CrystalPhases[static_cast<std::size_t>(p)];
    CrystalData = kept;
    auto& D = CrystalData;
    const int n = std::min(D.nSpecies, 18);
    for (int m = 1; m <= n; ++m) {
        const int slot = map[static_cast<std::size_t>(m - 1)];
        if (slot < 1) continue; // a species the element file does not hold (an sfac element)
        const std::size_t s = static_cast<std::size_t>(slot - 1);
        D.speciesCovRadius(m) = built.covalentRadius[s];
        D.speciesContactRadius(m) = built.contactRadius[s];
        D.speciesMass(m) = built.mass[s];
        D.speciesDispersionThird(m) = built.dispersionThird[s];
    }
    CurrentPhase = p;
    SaveCrystalPhase();
    CrystalPhaseRecord& R = CrystalPhases[static_cast<std::size_t>(p)];
    int nh = 0;
    for (int k = 0; k < n; ++k)
        if (R.atomicNumber[static_cast<std::size_t>(k)] > 1) nh += R.countInCell[static_cast<std::size_t>(k)];
    R.nonHydrogenAtoms = nh;
    DefaultBondLimits(R);
    SpeciesMap.fill(0);
    for (int m = 1; m <= n; ++m) SpeciesMap[static_cast<std::size_t>(m - 1)] = m;
    // The working phase 0 holds the same content.
    if (p != 0) CrystalPhases[0] = R;
    LoadCrystalPhase();
}

void StorePhaseRecordStub(int p, std::array<int32_t, 18>& map, int& error) { BuildPhaseRecord(p, map, error); }

void StorePhaseRecord(int p, int& error) {
    BuildPhaseRecord(p, SpeciesMap, error);
    OrderSpeciesAndBondLimits();
    CrystalDataValid = error == 0 ? 1 : 0;
}

void RebuildCurrentPhase(int& error) {
    auto& D = CrystalData;
    for (int k = 1; k <= kMaxSpecies; ++k) {
        std::string s(4, ' ');
        std::memcpy(s.data(), &D.speciesSymbolWord(k), 4);
        if (D.speciesSymbolWord(k) != 0) D.speciesSymbol(k) = s;
    }
    BuildPhaseRecord(CurrentPhase, SpeciesMap, error);
    OrderSpeciesAndBondLimits();
    CrystalDataValid = error == 0 ? 1 : 0;
    LoadCrystalPhase();
}

void LoadCrystalPhase() {
    auto& D = CrystalData;
    if (CurrentPhase == 0 && CrystalPhases[0].speciesCount == 0) CrystalPhases[0] = CrystalPhases[1];
    const CrystalPhaseRecord& R = CrystalPhases[static_cast<std::size_t>(CurrentPhase)];
    D.nSpecies = R.speciesCount;
    D.nonHydrogenTotal = R.nonHydrogenAtoms;
    for (int k = 1; k <= 18; ++k) {
        const std::size_t s = static_cast<std::size_t>(k - 1);
        D.speciesZ(k) = R.atomicNumber[s];
        D.speciesInCell(k) = R.countInCell[s];
        D.speciesA(k) = R.scatA[s];
        D.speciesB(k) = R.scatB[s];
        D.speciesC(k) = R.scatC[s];
        D.speciesValue(k) = R.speciesValue[s];
        D.speciesCovRadius(k) = R.covalentRadius[s];
        D.speciesContactRadius(k) = R.contactRadius[s];
        D.speciesSymbol(k) = Padded(R.speciesSymbol[s], 4);
        std::memcpy(&D.speciesSymbolWord(k), D.speciesSymbol(k).data(), 4);
        D.speciesName(k) = Padded(R.speciesName[s], 12);
        D.speciesXrayFallback(k) = R.xrayFallback[s];
        D.speciesMass(k) = R.mass[s];
        D.speciesFp(k) = R.fPrime[0][s];
        D.speciesFpp(k) = R.fDoublePrime[0][s];
        D.speciesDispersionThird(k) = R.dispersionThird[s];
    }
    D.radiationKind = R.radiationKind;
    D.bondLimits = R.bondLimits;
    D.wavelength = R.wavelength;
    AnomalousSource = std::fabs(R.wavelength - 1.54178f) < 0.0001f ? 2 : std::fabs(R.wavelength - 0.71073f) < 0.0001f ? 1 : 3;
    int nh = 0;
    for (int k = 0; k < std::min(R.speciesCount, 18); ++k)
        if (R.atomicNumber[static_cast<std::size_t>(k)] > 1) nh += R.countInCell[static_cast<std::size_t>(k)];
    NonHydrogenPerAsymmetricUnit = SymmetryData.generalPositionCount > 0
                                       ? static_cast<float>(nh) / static_cast<float>(SymmetryData.generalPositionCount)
                                       : static_cast<float>(nh);
    CrystalDataValid = 1;
}

void SaveCrystalPhase() {
    const auto& D = CrystalData;
    CrystalPhaseRecord& R = CrystalPhases[static_cast<std::size_t>(CurrentPhase)];
    R.speciesCount = D.nSpecies;
    R.nonHydrogenAtoms = D.nonHydrogenTotal;
    for (int k = 1; k <= 18; ++k) {
        const std::size_t s = static_cast<std::size_t>(k - 1);
        R.atomicNumber[s] = D.speciesZ(k);
        R.countInCell[s] = D.speciesInCell(k);
        R.scatA[s] = D.speciesA(k);
        R.scatB[s] = D.speciesB(k);
        R.scatC[s] = D.speciesC(k);
        R.speciesValue[s] = D.speciesValue(k);
        R.covalentRadius[s] = D.speciesCovRadius(k);
        R.contactRadius[s] = D.speciesContactRadius(k);
        R.speciesSymbol[s] = Padded(D.speciesSymbol(k), 4);
        R.speciesName[s] = Padded(D.speciesName(k), 12);
        R.xrayFallback[s] = D.speciesXrayFallback(k);
        R.mass[s] = D.speciesMass(k);
        R.fPrime[0][s] = D.speciesFp(k);
        R.fDoublePrime[0][s] = D.speciesFpp(k);
        R.dispersionThird[s] = D.speciesDispersionThird(k);
    }
    R.radiationKind = D.radiationKind;
    R.bondLimits = D.bondLimits;
    R.wavelength = D.wavelength;
}

void StorePhaseContent(const std::array<float, 2 * 18 * 18>& bondLimits, const std::array<std::array<float, 2>, 18>& radii) {
    CrystalPhaseRecord& R = CrystalPhases[static_cast<std::size_t>(CurrentPhase)];
    const int n = std::min(CrystalData.nSpecies, 18);
    R.speciesCount = CrystalData.nSpecies;
    for (int i = 1; i <= n; ++i) {
        R.covalentRadius[static_cast<std::size_t>(i - 1)] = radii[static_cast<std::size_t>(i - 1)][0];
        R.contactRadius[static_cast<std::size_t>(i - 1)] = radii[static_cast<std::size_t>(i - 1)][1];
        for (int j = 1; j <= n; ++j) {
            const std::size_t b = static_cast<std::size_t>(((j - 1) * 18 + (i - 1)) * 2);
            R.bondLimits[b] = bondLimits[b];
            R.bondLimits[b + 1] = bondLimits[b + 1];
        }
    }
    LoadCrystalPhase();
}

} // namespace vek
