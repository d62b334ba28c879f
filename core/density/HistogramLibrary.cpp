#include "core/density/HistogramLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/density/DensityInputs.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "platform/Paths.h"

namespace vek {

HistogramLibraryBlock HistogramLibrary;

namespace {

constexpr int32_t kFieldWidth = 7;
constexpr int32_t kLabelWidth = 4;
constexpr int32_t kFieldsPerRecord = 18;

// A numeric field of a record: blanks ignored, all blank reads 0; without a
// decimal point the last `impliedDecimals` digits are decimals. False when
// the field does not parse.
bool ReadField(const std::string& record, std::size_t start, std::size_t width, int impliedDecimals, float& value) {
    std::string digits;
    for (std::size_t c = start; c < start + width && c < record.size(); ++c)
        if (record[c] != ' ' && record[c] != '\t' && record[c] != '\r') digits += record[c];
    value = 0.0f;
    if (digits.empty()) return true;
    char* end = nullptr;
    if (digits.find_first_of(".eEdD") != std::string::npos) {
        for (char& ch : digits)
            if (ch == 'd' || ch == 'D') ch = 'e';
        value = std::strtof(digits.c_str(), &end);
    } else {
        const long n = std::strtol(digits.c_str(), &end, 10);
        value = static_cast<float>(n) / static_cast<float>(std::pow(10.0, impliedDecimals));
    }
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

struct LibraryReader {
    std::ifstream in;
    std::string path;
    int32_t line = 0;
    std::string record;
    bool Next() {
        if (!std::getline(in, record)) return false;
        ++line;
        return true;
    }
};

int32_t Refuse(const LibraryReader& r, const std::string& why) {
    const std::string text = "Density histogram library " + r.path + ", line " + std::to_string(r.line) + ": " + why;
    WriteListing(" " + text);
    ShowMessage("ERROR", text, 5);
    HistogramLibrary.Reset();
    return -1;
}

} // namespace

int32_t ReadHistogramLibrary() { return ReadHistogramLibraryFile(InstallationDataDir() + "/hist.lib"); }

int32_t ReadHistogramLibraryFile(const std::string& path) {
    auto& H = HistogramLibrary;
    H.Reset();
    LibraryReader r;
    r.path = path;
    r.in.open(path);
    if (!r.in) return Refuse(r, "the file cannot be opened");
    if (!r.Next()) return Refuse(r, "the file is empty");
    float n = 0, m = 0;
    if (!ReadField(r.record, kLabelWidth, 4, 0, n) || !ReadField(r.record, 8, 4, 0, m))
        return Refuse(r, "the counts of resolutions and bins do not read");
    const int32_t N = static_cast<int32_t>(n), M = static_cast<int32_t>(m);
    if (N < 1 || N > HistogramLibraryBlock::kMaxFileResolutions)
        return Refuse(r, "the number of resolutions must be 1 to 18, not " + std::to_string(N));
    if (M < 2 || M > HistogramLibraryBlock::kMaxBins)
        return Refuse(r, "the number of bins must be 2 to 200, not " + std::to_string(M));
    std::array<float, HistogramLibraryBlock::kMaxResolutions>* rows[5] = {&H.libResolution, &H.libRhoMin, &H.libRhoMax,
                                                                           &H.libRow4, &H.libRow5};
    for (auto* row : rows) {
        if (!r.Next()) return Refuse(r, "the file ends before the rows of the resolution entries");
        for (int32_t k = 0; k < N; ++k)
            if (!ReadField(r.record, static_cast<std::size_t>(kLabelWidth + k * kFieldWidth), kFieldWidth, 2,
                           (*row)[static_cast<std::size_t>(k)]))
                return Refuse(r, "value " + std::to_string(k + 1) + " does not read");
    }
    if (!r.Next()) return Refuse(r, "the file ends before the bin rows");
    for (int32_t i = 1; i <= M; ++i) {
        for (int32_t k = 1; k <= N; ++k) {
            const int32_t f = (k - 1) % kFieldsPerRecord;
            if (f == 0 && !r.Next()) return Refuse(r, "the file ends in bin row " + std::to_string(i));
            float v = 0;
            if (!ReadField(r.record, static_cast<std::size_t>(f * kFieldWidth), kFieldWidth, 0, v))
                return Refuse(r, "bin " + std::to_string(i) + " of resolution " + std::to_string(k) + " does not read");
            H.libHist(i, k) = v;
        }
    }
    H.libResCount = N;
    H.libBinCount = M;
    return 0;
}

void HistogramMatching(Grid3& map, const Grid3& mask) {
    const auto& H = HistogramLibrary;
    const auto& g = MapGrids.MapGrid;
    const int32_t nx = g[0], ny = g[1], nz = g[2];
    if (nx < 1 || ny < 1 || nz < 1 || map.extent(1) != nx || map.extent(2) != ny || map.extent(3) != nz ||
        mask.extent(1) != nx || mask.extent(2) != ny || mask.extent(3) != nz)
        VEK_PROGRAMMING_ERROR("HistogramMatching");
    const int32_t N = H.libResCount, M = H.libBinCount;
    const float V = CrystalData.volume;
    const float s2max = ReflLimits.MaxS2;
    if (M < 2 || N < 1 || s2max <= 0.0f || V <= 0.0f) {
        WriteListing(" Histogram matching: no density histogram library or no resolution; map unchanged");
        return;
    }
    // 1-2. Resolution of the map and the library bracket.
    const float X = 0.5f / std::sqrt(s2max);
    int32_t k = 1;
    while (k <= N && !(H.libResolution[static_cast<std::size_t>(k - 1)] < X)) ++k;
    int32_t c1 = 0, c2 = 0;
    float t = 0.0f;
    if (k == 1 || N <= 1) {
        c1 = 1;
        c2 = std::min(2, std::max(N, 1));
    } else if (k == N + 1) {
        c1 = N - 1;
        c2 = N;
        t = 1.0f;
    } else {
        c1 = k - 1;
        c2 = k;
        const float r1 = H.libResolution[static_cast<std::size_t>(k - 2)], r2 = H.libResolution[static_cast<std::size_t>(k - 1)];
        t = (X - r1) / (r2 - r1);
    }
    const float rhoMin = H.libRhoMin[static_cast<std::size_t>(c2 - 1)];
    const float rhoMax = H.libRhoMax[static_cast<std::size_t>(c2 - 1)];
    const std::size_t Ms = static_cast<std::size_t>(M);
    // 3. Calculated histogram.
    std::vector<float> hc(Ms + 1, 0.0f), ho(Ms + 1, 0.0f), hm(Ms + 1, 0.0f), co(Ms + 1, 0.0f), cc(Ms + 1, 0.0f),
        tr(Ms + 1, 0.0f);
    float s0 = 0.0f;
    for (int32_t i = 1; i <= M; ++i) {
        hc[static_cast<std::size_t>(i)] = (1.0f - t) * H.libHist(i, c1) + t * H.libHist(i, c2);
        s0 += hc[static_cast<std::size_t>(i)];
    }
    const float wc = (rhoMax - rhoMin) / static_cast<float>(M - 1);
    // 4. Count, minimum and maximum of the protein densities, per plane.
    const std::size_t plane = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    const std::size_t planes = static_cast<std::size_t>(nz);
    std::vector<int64_t> count(planes, 0);
    std::vector<float> lo(planes, 1.0e10f), hi(planes, -1.0e10f);
    const float* md = map.data();
    const float* kd = const_cast<Grid3&>(mask).data();
    auto protein = [&](std::size_t p) { return NearestInt(kd[p]) == 100; };
    ForEachPlane(nz, static_cast<int64_t>(plane), [&](int32_t z) {
        const std::size_t zz = static_cast<std::size_t>(z);
        for (std::size_t p = zz * plane; p < (zz + 1) * plane; ++p) {
            if (!protein(p)) continue;
            ++count[zz];
            lo[zz] = std::min(lo[zz], md[p]);
            hi[zz] = std::max(hi[zz], md[p]);
        }
    });
    int64_t n = 0;
    float vmin = 1.0e10f, vmax = -1.0e10f;
    for (std::size_t z = 0; z < planes; ++z) {
        n += count[z];
        vmin = std::min(vmin, lo[z]);
        vmax = std::max(vmax, hi[z]);
    }
    EdmControl.ProteinPointCount = static_cast<float>(n);
    if (n == 0 || !(s0 > 0.0f)) {
        WriteListing(n == 0 ? " Histogram matching: no protein grid point; map unchanged"
                            : " Histogram matching: the library histogram is empty at this resolution; map unchanged");
        return;
    }
    // 5-6. Observed histogram, normalised.
    const float wo = (vmax - vmin) / static_cast<float>(M - 1);
    auto observedBin = [&](float v) {
        const int32_t b = wo > 0.0f ? static_cast<int32_t>((v - vmin) / wo) + 1 : 1;
        return static_cast<std::size_t>(std::clamp(b, 1, M));
    };
    std::vector<std::vector<int64_t>> perPlane(planes);
    ForEachPlane(nz, static_cast<int64_t>(plane), [&](int32_t z) {
        const std::size_t zz = static_cast<std::size_t>(z);
        if (count[zz] == 0) return;
        auto& h = perPlane[zz];
        h.assign(Ms + 1, 0);
        for (std::size_t p = zz * plane; p < (zz + 1) * plane; ++p)
            if (protein(p)) ++h[observedBin(md[p])];
    });
    std::vector<int64_t> hoCount(Ms + 1, 0);
    for (const auto& h : perPlane)
        for (std::size_t i = 1; i < h.size(); ++i) hoCount[i] += h[i];
    const float fn = static_cast<float>(n);
    for (std::size_t i = 1; i <= Ms; ++i) {
        ho[i] = static_cast<float>(hoCount[i]) / fn;
        hc[i] /= s0;
    }
    // 7. Cumulative distributions.
    co[1] = cc[1] = 0.0f;
    for (std::size_t i = 2; i < Ms; ++i) {
        co[i] = co[i - 1] + ho[i - 1];
        cc[i] = cc[i - 1] + hc[i - 1];
    }
    co[Ms] = cc[Ms] = 1.0f;
    // 8. Transfer table in map units.
    for (std::size_t i = 1; i <= Ms; ++i) {
        std::size_t q = Ms;
        if (M - 1 < 2) {
            q = 2;
        } else {
            for (std::size_t j = 2; j <= Ms - 1; ++j)
                if (cc[j] >= co[i]) {
                    q = j;
                    break;
                }
        }
        const float step = std::max(cc[q] - cc[q - 1], 1.0e-6f);
        tr[i] = ((static_cast<float>(q) - 2.0f) + (co[i] - cc[q - 1]) / step) * wc + rhoMin;
        tr[i] *= V;
    }
    // 9. Transfer of the protein densities; histogram of the new values.
    float* mw = map.data();
    ForEachPlane(nz, static_cast<int64_t>(plane), [&](int32_t z) {
        const std::size_t zz = static_cast<std::size_t>(z);
        if (count[zz] == 0) return;
        auto& h = perPlane[zz];
        std::fill(h.begin(), h.end(), 0);
        for (std::size_t p = zz * plane; p < (zz + 1) * plane; ++p) {
            if (!protein(p)) continue;
            const float pos = wo > 0.0f ? (mw[p] - vmin) / wo + 1.0f : 1.0f;
            const int32_t j0 = static_cast<int32_t>(pos);
            const float f = pos - static_cast<float>(j0);
            const std::size_t j = static_cast<std::size_t>(std::clamp(j0, 1, M - 1));
            const float v = tr[j] + f * (tr[j + 1] - tr[j]);
            mw[p] = v;
            const int32_t b = wc > 0.0f ? static_cast<int32_t>((v - V * rhoMin) / (V * wc) + 1.0f) : 1;
            ++h[static_cast<std::size_t>(std::clamp(b, 1, M))];
        }
    });
    std::vector<int64_t> hmCount(Ms + 1, 0);
    for (const auto& h : perPlane)
        for (std::size_t i = 1; i < h.size(); ++i) hmCount[i] += h[i];
    for (std::size_t i = 1; i <= Ms; ++i) hm[i] = static_cast<float>(hmCount[i]) / fn;
    // 10. Rows of the three histograms at output level 4.
    if (DensityInputs.OutputLevel == 4) {
        const int32_t s = std::max(1, M / 10);
        const int32_t rows = (M + s - 1) / s;
        for (int32_t r = 0; r < rows; ++r) {
            const std::size_t i = static_cast<std::size_t>(1 + r * s);
            const float fi = static_cast<float>(i - 1);
            WriteListing(" " + FormatF(fi * wo / V + vmin / V, 9, 3) + "  " + FormatF(ho[i], 10, 6) + "   " +
                         FormatF(fi * wc + rhoMin, 9, 3) + "  " + FormatF(hc[i], 10, 6) + "  " + FormatF(hm[i], 10, 6));
        }
    }
}

} // namespace vek
