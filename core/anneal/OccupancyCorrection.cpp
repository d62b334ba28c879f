#include "core/anneal/OccupancyCorrection.h"

#include "core/model/AtomLabels.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

float Length(const Vec3f& v) { return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3)); }

int32_t SpeciesKey(const AnnealAtom& a) { return a.Species > 0 ? 1000 + a.Species : a.AtomicNumber; }

} // namespace

void SetDocFromAtoms(AnnealProblem& problem, const std::vector<int32_t>& flags) {
    problem.DocAtoms.clear();
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == 1) problem.DocAtoms.push_back(static_cast<int32_t>(i + 1));
    if (problem.DocAtoms.empty()) problem.DocMode = 0;
    else problem.DocMode = problem.DocAtoms.size() == problem.StartingAtoms.size() ? 1 : 2;
}

void OccupancyCorrection(AnnealProblem& problem, float distance, const std::vector<int32_t>& list) {
    auto& atoms = problem.Atoms;
    std::vector<int32_t> chosen = list;
    if (chosen.empty())
        for (std::size_t i = 1; i <= atoms.size(); ++i) chosen.push_back(static_cast<int32_t>(i));
    std::vector<double> sum(atoms.size() + 1, 1.0);
    const std::size_t ops = std::max<std::size_t>(problem.Operators.size(), 1);
    for (std::size_t m = 0; m < chosen.size(); ++m) {
        const int32_t i = chosen[m];
        if (i < 1 || U(i) > atoms.size()) continue;
        for (std::size_t l = m; l < chosen.size(); ++l) {
            const int32_t j = chosen[l];
            if (j < 1 || U(j) > atoms.size() || SpeciesKey(atoms[U(i - 1)]) != SpeciesKey(atoms[U(j - 1)])) continue;
            for (std::size_t k = 0; k < ops; ++k) {
                if (i == j && k == 0) continue;
                const Vec3f p = atoms[U(i - 1)].Position;
                const Vec3f image = problem.Operators.empty() ? p : problem.Operators[k].R * p + problem.Operators[k].T;
                const Vec3f raw = atoms[U(j - 1)].Position - image;
                const Vec3f t(std::round(raw(1)), std::round(raw(2)), std::round(raw(3)));
                const float d = Length(problem.Orth * (raw - t));
                if (d >= distance) continue;
                sum[U(i)] += distance - d;
                if (j != i) sum[U(j)] += distance - d;
            }
        }
    }
    for (int32_t i : chosen)
        if (i >= 1 && U(i) <= atoms.size()) atoms[U(i - 1)].SiteFactor = static_cast<float>(1.0 / sum[U(i)]);
}

std::string DocReportLine(const AnnealProblem& problem) {
    if (problem.DocMode <= 0) return {};
    if (problem.DocMode == 1) return " Dynamical Occupancy Correction is active on all atoms";
    std::vector<std::string> labels;
    for (const auto& a : problem.StartingAtoms) labels.push_back(a.Label);
    const std::string list = FormatAtomLabelList(problem.DocAtoms, labels);
    if (problem.DocAtoms.size() == 1) return " Dynamical Occupancy Correction is active on selected atom: " + list;
    return " Dynamical Occupancy Correction is active on " + std::to_string(problem.DocAtoms.size()) +
           " selected atoms: " + list;
}

} // namespace vek
