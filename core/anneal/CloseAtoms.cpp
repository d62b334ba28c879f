#include "core/anneal/CloseAtoms.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

std::string NoLeadingBlanks(std::string s) {
    s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    return s;
}

} // namespace

std::vector<std::string> CloseAtomLines(const AnnealProblem& problem) {
    const auto& atoms = problem.Atoms;
    const std::size_t n = atoms.size();
    std::vector<int> mark(n * n, 0);
    std::vector<float> dist(n * n, 0.0f);
    const auto kind = [&](std::size_t i) { return atoms[i].Species != 0 ? atoms[i].Species : -atoms[i].AtomicNumber; };
    std::vector<AnnealOperator> ops = problem.Operators;
    if (ops.empty()) ops.push_back(AnnealOperator{});
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t t = 0; t < n; ++t) {
            if (t == a || kind(t) != kind(a)) continue;
            for (std::size_t k = 0; k < ops.size(); ++k) {
                // The identity pair was measured with the two exchanged.
                if (k == 0 && t < a) continue;
                const Vec3f image = ops[k].R * atoms[a].Position + ops[k].T;
                const Vec3f raw = image - atoms[t].Position;
                const Vec3f v = problem.Orth * (raw - Vec3f(std::round(raw(1)), std::round(raw(2)), std::round(raw(3))));
                const float x = std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3));
                if (x < 1.0f) {
                    mark[a * n + t] = mark[t * n + a] = 1;
                } else if (x < 1.2f) {
                    mark[a * n + t] = mark[t * n + a] = -1;
                    dist[a * n + t] = dist[t * n + a] = x;
                }
            }
        }
    std::vector<std::string> lines;
    for (std::size_t h = 0; h < n; ++h)
        for (std::size_t l = h + 1; l < n; ++l) {
            if (mark[h * n + l] == 1)
                lines.push_back(" WARNING: Atoms " + atoms[h].Label + " and " + atoms[l].Label + " are in the same position");
            else if (mark[h * n + l] == -1)
                lines.push_back(" WARNING: Critical distance between " + atoms[h].Label + " and " + atoms[l].Label +
                                " (d=" + NoLeadingBlanks(FormatF(dist[h * n + l], 10, 3)) + ")");
        }
    std::vector<std::size_t> removable;
    for (std::size_t h = 0; h + 1 < n; ++h)
        for (std::size_t l = h + 1; l < n; ++l) {
            if (mark[h * n + l] == 0) continue;
            removable.push_back(l);
            for (std::size_t m = 0; m < n; ++m) mark[l * n + m] = mark[m * n + l] = 0;
        }
    if (!removable.empty()) {
        std::sort(removable.begin(), removable.end());
        std::string text = " The following atoms could be removed: ";
        for (std::size_t i = 0; i < removable.size(); ++i) text += (i ? "," : "") + atoms[removable[i]].Label;
        lines.push_back(text);
    }
    return lines;
}

void ReportCloseAtoms(const AnnealProblem& problem) {
    for (const auto& line : CloseAtomLines(problem)) WriteListing(line);
}

} // namespace vek
