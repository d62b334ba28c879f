#include "core/refine/LigandSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/util/Cores.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

using Z = std::size_t;

float Distance(const Vec3f& a, const Vec3f& b) {
    const float dx = a(1) - b(1), dy = a(2) - b(2), dz = a(3) - b(3);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vec3f Rotate(const Mat3f& r, const Vec3f& x) {
    Vec3f y;
    for (int i = 1; i <= 3; ++i)
        y(i) = r(i, 1) * x(1) + r(i, 2) * x(2) + r(i, 3) * x(3);
    return y;
}

struct Candidate {
    int32_t Score = -99999;
    float Sum = 99999.0f;
    int64_t Trial = 0;
    bool Better(int32_t s, float sum) const { return s > Score || (s == Score && sum < Sum); }
};

} // namespace

Mat3f EulerRotationMatrix(float t1, float t2, float t3) {
    const float c1 = std::cos(t1), s1 = std::sin(t1), c2 = std::cos(t2), s2 = std::sin(t2);
    const float c3 = std::cos(t3), s3 = std::sin(t3);
    Mat3f r;
    r(1, 1) = c1 * c3 - s1 * c2 * s3;
    r(1, 2) = s1 * c3 + c1 * c2 * s3;
    r(1, 3) = s2 * s3;
    r(2, 1) = -c1 * s3 - s1 * c2 * c3;
    r(2, 2) = c1 * c2 * c3 - s1 * s3;
    r(2, 3) = s2 * c3;
    r(3, 1) = s1 * s2;
    r(3, 2) = -c1 * s2;
    r(3, 3) = c2;
    return r;
}

std::vector<Vec3f> LigandRotationGrid() {
    const float pi = static_cast<float>(M_PI);
    const float twoPi = 2.0f * pi;
    const float step = 3.0f * pi / 180.0f;
    const float limit = twoPi + 0.001f;
    std::vector<Vec3f> grid;
    for (float t2 = 0.001f; t2 <= pi; t2 += step) {
        const float minus = step / std::sin(t2 / 2.0f), plus = step / std::cos(t2 / 2.0f);
        for (float tm = 0.0f; tm <= twoPi; tm += minus)
            for (float tp = -twoPi; tp <= twoPi; tp += plus) {
                float t1 = (tm + tp) / 2.0f, t3 = (tp - tm) / 2.0f;
                if (t1 < 0.0f)
                    t1 += twoPi;
                if (t3 < 0.0f)
                    t3 += twoPi;
                t1 = std::fmod(t1, twoPi);
                t3 = std::fmod(t3, twoPi);
                if (t1 < limit && t2 < limit && t3 < limit)
                    grid.push_back(Vec3f{t1, t2, t3});
            }
    }
    return grid;
}

void SelectShellPeaks(LigandSearchModel& m, int pivot) {
    const int nl = static_cast<int>(m.Position.size());
    const int nh = static_cast<int>(m.Host.size());
    float dmin = 999999.0f, dmax = -999999.0f;
    for (int k = 2; k <= nl; ++k) {
        const float d = Distance(m.Position[static_cast<Z>(k - 1)], m.Position[0]);
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
    }
    const float rin = 0.9f * dmin, rout = 1.1f * dmax;
    if (pivot < 1 || pivot > nh)
        return;
    const Vec3f centre = m.Host[static_cast<Z>(pivot - 1)].X;
    int out = 0, close = 0;
    for (int j = 1; j <= nh; ++j) {
        if (j == pivot)
            continue;
        LigandHostAtom& h = m.Host[static_cast<Z>(j - 1)];
        const float d = Distance(h.X, centre);
        if (d > rout) {
            h.Species = -std::abs(h.Species);
            ++out;
        } else if (d < rin) {
            h.Species = 0;
            ++close;
        } else {
            WriteFormatted(UnitNumbers.Output, "(' Target : ',2A4,3X,3F8.3,'  dist =',F8.3)",
                           {h.Name, h.Residue, h.X(1), h.X(2), h.X(3), d});
        }
    }
    WriteFormatted(UnitNumbers.Output,
                   "(' Select atoms in the distance shell',F5.2,' -',F5.2,/,'   Starting number :',I6,/,"
                   "'   Out of the shell:',I6,/,'   Too close       :',I6,/,'   Atoms left      :',I6,/)",
                   {rin, rout, nh, out, close, nh - out - close});
    if (close >= 1)
        m.Host.erase(std::remove_if(m.Host.begin(), m.Host.end(),
                                    [](const LigandHostAtom& h) { return h.Species == 0; }),
                     m.Host.end());
}

LigandSearchResult LigandRotationSearch(LigandSearchModel& m, bool test, const Vec3f& testDegrees,
                                        int threads, const std::function<void(int current, int total)>& progress) {
    LigandSearchResult result;
    const int nl = static_cast<int>(m.Reference.size());
    if (nl == 0)
        return result;
    const Vec3f p = m.Reference[0];
    result.Pivot = p;
    for (Vec3f& r : m.Reference)
        r = r - p;
    if (m.Position.size() != m.Reference.size())
        m.Position.assign(m.Reference.size(), Vec3f{});

    std::vector<Vec3f> grid = LigandRotationGrid();
    WriteList(UnitNumbers.Output, {"Numero di rotazioni", static_cast<int>(grid.size())});
    // Progress marks every hundredth of the grid count.
    const int64_t step = static_cast<int64_t>(grid.size()) / 100;
    int64_t mark = step;
    int shown = 0;
    const auto report = [&](int64_t scored) {
        while (progress && step > 0 && scored >= mark) {
            mark += step;
            progress(++shown, 100);
        }
    };
    if (test) {
        const float k = static_cast<float>(M_PI / 180.0);
        grid.assign(1, Vec3f{testDegrees(1) * k, testDegrees(2) * k, testDegrees(3) * k});
    }
    std::vector<Vec3f> host;
    for (const LigandHostAtom& h : m.Host)
        if (h.Species >= 0)
            host.push_back(h.X);

    const auto score = [&](const Vec3f& angles, int32_t& s, float& sum) {
        const Mat3f r = EulerRotationMatrix(angles(1), angles(2), angles(3));
        s = 0;
        sum = 0;
        for (const Vec3f& ref : m.Reference) {
            const Vec3f x = Rotate(r, ref) + p;
            float q = 999999.0f;
            for (const Vec3f& h : host) {
                const float dx = x(1) - h(1), dy = x(2) - h(2), dz = x(3) - h(3);
                q = std::min(q, dx * dx + dy * dy + dz * dz);
            }
            if (q < 0.36f) {
                ++s;
                sum += std::sqrt(q);
            }
        }
    };

    // Fixed chunks of the grid, each keeping its own best in grid order;
    // the chunks are joined in order, so the result does not depend on the
    // thread count.
    const int64_t total = static_cast<int64_t>(grid.size());
    const int64_t chunkSize = 4096;
    const int64_t chunks = (total + chunkSize - 1) / chunkSize;
    std::vector<Candidate> best(static_cast<Z>(chunks));
    std::atomic<int64_t> scored{0};
    const auto runChunk = [&](int64_t c) {
        Candidate& b = best[static_cast<Z>(c)];
        for (int64_t t = c * chunkSize; t < std::min(total, (c + 1) * chunkSize); ++t) {
            int32_t s = 0;
            float sum = 0;
            score(grid[static_cast<Z>(t)], s, sum);
            if (b.Better(s, sum))
                b = Candidate{s, sum, t + 1};
        }
        scored += std::min(total, (c + 1) * chunkSize) - c * chunkSize;
    };
    int workers = threads > 0 ? threads : std::min(16, BoundCoreCount());
    workers = static_cast<int>(std::min<int64_t>(workers, chunks));
    if (workers <= 1) {
        for (int64_t c = 0; c < chunks; ++c) {
            runChunk(c);
            report(scored);
        }
    } else {
        std::vector<std::thread> pool;
        for (int w = 0; w < workers; ++w)
            pool.emplace_back([&, w]() {
                for (int64_t c = w; c < chunks; c += workers)
                    runChunk(c);
            });
        // The progress display belongs to this thread: it follows the
        // workers' count until every chunk is scored.
        while (progress && scored < total) {
            report(scored);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (std::thread& t : pool)
            t.join();
        report(scored);
    }
    Candidate winner;
    for (const Candidate& c : best)
        if (c.Trial > 0 && winner.Better(c.Score, c.Sum))
            winner = c;

    result.Rotations = total;
    result.Score = winner.Score;
    result.BestTrial = winner.Trial;
    result.DistanceSum = winner.Sum;
    result.Angles = grid[static_cast<Z>(winner.Trial - 1)];
    const float deg = static_cast<float>(180.0 / M_PI);
    WriteFormatted(UnitNumbers.Output,
                   "(' Number of rotations applied = ',I8,/,' Best fom         = ',I8,' in trial ',I8,"
                   "',  <dist> =',F8.2,/,' Best angles      = ',3F8.2,/)",
                   {static_cast<int>(result.Rotations), result.Score, static_cast<int>(result.BestTrial),
                    result.DistanceSum, result.Angles(1) * deg, result.Angles(2) * deg,
                    result.Angles(3) * deg});
    const Mat3f r = EulerRotationMatrix(result.Angles(1), result.Angles(2), result.Angles(3));
    for (int k = 0; k < nl; ++k)
        m.Position[static_cast<Z>(k)] = Rotate(r, m.Reference[static_cast<Z>(k)]);
    return result;
}

} // namespace vek
