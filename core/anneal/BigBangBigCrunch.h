// The Hybrid Big Bang-Big Crunch search: the population-based global
// optimiser of the annealing. Each generation scatters a population around
// a centre with a radius that shrinks geometrically (Big Bang), refines a
// few members by annealing runs (the local search) and contracts the
// population to its best member (Big Crunch).
#pragma once

#include "core/anneal/AnnealEngine.h"

#include <cstdint>
#include <vector>

namespace vek {

struct HbbBcSettings {
    int32_t PopulationSize = 100;
    int32_t Iterations = 20;      // generations (NCYC)
    float StopCriterion = 0.1f;   // on the relative spread of the costs
    int32_t LocalSearches = 3;    // annealing runs per generation at most
    float Fifth = 0.3f;           // carried, not read by the search
    int32_t Sixth = -1;           // carried, not read by the search
};
void HbbBcDefaults(HbbBcSettings& settings);
void PrintHbbBcConditions(const HbbBcSettings& settings);

struct Individual {
    float Fitness = 0;
    std::vector<float> X;
};
// Mode 1: the cost-weighted centre of mass; any other mode: the vector of
// the individual with the lowest fitness (the first on ties).
std::vector<float> PopulationCentre(const std::vector<Individual>& population, int32_t mode);

// What the search reads of the driver beside the annealing settings.
struct HbbBcRun {
    SaRunSettings Settings;
    int32_t InternalDof = 0;
};

// The search from the parameters' values: they end at the best centre
// found and bestCost at its cost. The local searches anneal with a copy of
// control; evaluations and stopCode (1 skip, 2 stop) are shared with them.
void HbbBcSearch(std::vector<SaParameter>& parameters, const HbbBcSettings& settings, const HbbBcRun& run,
                 float& bestCost, const SaCallbacks& calls, const SaControlBlock& control, int32_t& evaluations,
                 int32_t& stopCode, SaRandom& random);

} // namespace vek
