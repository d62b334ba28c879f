#include "core/anneal/BigBangBigCrunch.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"
#include "core/util/Sorting.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vek {

namespace {

// Mean and sample variance (sum d^2 - (sum d)^2 / N) / (N - 1) of the
// fitness values.
void FitnessMeanAndVariance(const std::vector<Individual>& population, float& mean, float& variance) {
    const std::size_t n = population.size();
    double m = 0;
    for (const auto& i : population) m += i.Fitness;
    m /= static_cast<double>(std::max<std::size_t>(n, 1));
    double s1 = 0, s2 = 0;
    for (const auto& i : population) s1 += i.Fitness - m, s2 += (i.Fitness - m) * (i.Fitness - m);
    mean = static_cast<float>(m);
    variance = n > 1 ? static_cast<float>((s2 - s1 * s1 / static_cast<double>(n)) / static_cast<double>(n - 1)) : 0.0f;
}

// Positions (from 0) of the individuals in ascending order of fitness.
std::vector<int32_t> FitnessOrder(const std::vector<Individual>& population) {
    std::vector<float> keys;
    for (const auto& i : population) keys.push_back(i.Fitness);
    std::vector<int32_t> index(keys.size());
    if (!keys.empty()) indexx_sp(keys, index);
    for (auto& i : index) --i;
    return index;
}

} // namespace

void HbbBcDefaults(HbbBcSettings& settings) { settings = HbbBcSettings{}; }

void PrintHbbBcConditions(const HbbBcSettings& s) {
    WriteListing("");
    WriteListing(std::string(8, ' ') + "Global optimization by Hybrid Big Bang Big Crunch (HBB-BC)");
    WriteListing(" Polulation size:              " + std::to_string(s.PopulationSize));
    WriteListing(" Number of iterations:         " + std::to_string(s.Iterations));
    WriteListing(" Stopping criterion:           " + BlankTrimmed(FormatF(s.StopCriterion, 20, 4)));
    WriteListing(" Number of local search:       " + std::to_string(s.LocalSearches));
}

std::vector<float> PopulationCentre(const std::vector<Individual>& population, int32_t mode) {
    if (population.empty()) return {};
    if (mode == 1) {
        std::vector<float> c(population[0].X.size(), 0.0f);
        float w = 0;
        for (const auto& i : population) {
            for (std::size_t j = 0; j < c.size() && j < i.X.size(); ++j) c[j] += i.X[j] / i.Fitness;
            w += 1.0f / i.Fitness;
        }
        for (auto& v : c) v /= w;
        return c;
    }
    std::size_t b = 0;
    for (std::size_t i = 1; i < population.size(); ++i)
        if (population[i].Fitness < population[b].Fitness) b = i;
    return population[b].X;
}

void HbbBcSearch(std::vector<SaParameter>& parameters, const HbbBcSettings& settings, const HbbBcRun& run,
                 float& bestCost, const SaCallbacks& calls, const SaControlBlock& control, int32_t& evaluations,
                 int32_t& stopCode, SaRandom& random) {
    const std::size_t n = parameters.size();
    const std::size_t np = static_cast<std::size_t>(std::max(settings.PopulationSize, 1));
    const auto cost = [&](const std::vector<float>& v) { return calls.Cost(v, 0); };
    const auto setValues = [&](const std::vector<float>& v) {
        for (std::size_t j = 0; j < n; ++j) parameters[j].Value = v[j];
    };
    std::vector<Individual> population(np);
    for (auto& i : population) i.X.assign(n, 0.0f);
    for (std::size_t j = 0; j < n; ++j) population[0].X[j] = parameters[j].Value;
    population[0].Fitness = cost(population[0].X);
    float lowest = population[0].Fitness;
    evaluations = 1;
    SaRunSettings localSettings = run.Settings;
    SaControlBlock localControl = control;
    // One annealing run from v with the search's copies: its best cost and vector.
    const auto localSearch = [&](const std::vector<float>& v, std::vector<float>& out) {
        std::vector<SaParameter> work = parameters;
        for (std::size_t j = 0; j < n; ++j) work[j].Value = v[j];
        SaCounters counters;
        counters.Evaluations = evaluations;
        AnnealRun(work, localControl, localSettings, counters, calls, lowest, random);
        evaluations = counters.Evaluations;
        stopCode = counters.StopCode;
        out = counters.BestParameters;
        return counters.BestCost;
    };
    std::vector<float> vsa;
    const float fsa = localSearch(population[0].X, vsa);
    lowest = std::min(lowest, fsa);
    if (population[0].Fitness != 0.0f && fsa / population[0].Fitness < 0.1f) {
        population[0].Fitness = fsa, population[0].X = vsa;
        setValues(vsa);
    }
    if (stopCode == 1 || stopCode == 2) {
        bestCost = fsa;
        return;
    }
    for (std::size_t i = 1; i < np; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            population[i].X[j] = parameters[j].Lower + random.Uniform() * (parameters[j].Upper - parameters[j].Lower);
        population[i].Fitness = cost(population[i].X);
    }
    {
        const auto order = FitnessOrder(population);
        std::vector<Individual> sorted;
        for (int32_t k : order) sorted.push_back(population[static_cast<std::size_t>(k)]);
        population = std::move(sorted);
    }
    std::vector<float> xc = PopulationCentre(population, 2);
    bestCost = cost(xc);
    setValues(xc);
    localSettings = run.Settings;
    if (calls.Progress) calls.Progress(localSettings.OptionLetters, xc, bestCost, 0.0f, evaluations);
    localControl = control;
    const int32_t niter = settings.Iterations;
    if (niter > 0) {
        const float k = std::log(1.0e-4f) / static_cast<float>(niter);
        const float half = 0.5f * static_cast<float>(niter);
        const std::size_t nWide = static_cast<std::size_t>(std::lround(0.7f * static_cast<float>(np)));
        for (int32_t it = 1; it <= niter; ++it) {
            const float r = std::exp(static_cast<float>(it) * k);
            const std::vector<float> centre = xc;
            for (std::size_t i = 0; i < np; ++i) {
                const bool wide = run.InternalDof > 10 && static_cast<float>(it) <= half && i + 1 > nWide;
                for (std::size_t j = 0; j < n; ++j) {
                    const auto& p = parameters[j];
                    const float d = 2.0f * random.Uniform() - 1.0f;
                    float v = centre[j] + (wide ? d : d * r);
                    const float range = p.Upper - p.Lower;
                    if (!p.Periodic) {
                        if (v < p.Lower || v > p.Upper) v = p.Lower + random.Uniform() * range;
                    } else {
                        if (v < p.Lower) v += range;
                        if (v > p.Upper) v -= range;
                    }
                    population[i].X[j] = v;
                }
                population[i].Fitness = cost(population[i].X);
            }
            std::vector<int32_t> order = FitnessOrder(population);
            std::reverse(order.begin(), order.end()); // worst first
            float mean = 0, variance = 0;
            FitnessMeanAndVariance(population, mean, variance);
            const float threshold = static_cast<float>(std::lround(0.15f * mean));
            for (std::size_t s = 0; s < order.size() && s < static_cast<std::size_t>(std::max(settings.LocalSearches, 0)); ++s) {
                Individual& ind = population[static_cast<std::size_t>(order[s])];
                std::vector<float> out;
                const float f = localSearch(ind.X, out);
                lowest = std::min(lowest, f);
                ind.Fitness = f, ind.X = out;
                if (stopCode == 1 || stopCode == 2 || !(threshold < lowest)) break;
            }
            xc = PopulationCentre(population, 2);
            const float c = cost(xc);
            ++evaluations;
            if (c < bestCost) {
                bestCost = c;
                setValues(xc);
                if (calls.Progress) calls.Progress(run.Settings.OptionLetters, xc, bestCost, 0.0f, evaluations);
            }
            FitnessMeanAndVariance(population, mean, variance);
            if (settings.StopCriterion > std::sqrt(variance) / mean || stopCode == 1 || stopCode == 2) break;
        }
    }
    std::vector<float> v(n);
    for (std::size_t j = 0; j < n; ++j) v[j] = parameters[j].Value;
    bestCost = cost(v);
}

} // namespace vek
