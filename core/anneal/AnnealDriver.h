// One simulated-annealing job on a prepared annealing model: the
// reflections within the resolution, the cost's normaliser, the table of
// refined parameters and its report, the automatic moves, start
// temperature and tolerance, the runs from the starting point (each run
// from the same start, with its own random numbers) and the best run's
// model left in the problem's atoms.
#pragma once

#include "core/anneal/AnnealEngine.h"
#include "core/anneal/AnnealModel.h"
#include "core/anneal/BigBangBigCrunch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct AnnealJob {
    float Resolution = 2.0f;          // Å; reflections with larger d are used
    int32_t CostFunction = 1;         // 1 R on F, 2 R on I
    int32_t Runs = 1;
    uint32_t Seed = 1;
    SaControlBlock Control;           // the schedule (auto flags choose moves and temperature)
    // The optimiser of the runs: 1 simulated annealing, 2 the Hybrid Big
    // Bang-Big Crunch search with annealing runs as its local searches, 3
    // annealing with descent polish, 4 Harmony Search (not in this build:
    // each run keeps its starting point).
    int32_t Algorithm = 1;
    HbbBcSettings Global;             // the search of algorithm 2 (Iterations: NCYC)
    std::function<int32_t()> PollStop; // 1 skip the run, 2 stop the job
    // Results.
    int32_t ParameterCount = 0, ExternalDof = 0, InternalDof = 0, ShiftCount = 0, ThermalCount = 0, UsedReflections = 0;
    float BestCost = 0;
    int32_t BestRun = 0;
    float FinalR = 0;                 // R on F of the chosen model over the used reflections
    std::vector<float> RunCosts;      // best cost of each run
    // The best structure of each run, ranked by cost (the best first).
    struct Solution {
        int32_t Run = 0;
        float Cost = 0;
        std::vector<AnnealAtom> Atoms;
    };
    std::vector<Solution> Solutions;
};

// The job uses the reflections of the problem with d > Resolution; the
// problem holds all of them again afterwards. Answers 0, or -1 with nothing
// changed when no parameter is refined or no reflection is within the
// limit ("... not refined"/"... reflections" on the listing).
int RunAnnealJob(AnnealProblem& problem, AnnealJob& job);

// Moves per temperature of the automatic choice: one group with at most
// two rotations 10 x 2^rotations + 20 + 10 (thermal + shifts), otherwise
// 10 ((groups - 1) 3 + 2 external + rotations + 0.8 nested + 0.1 thermal +
// 0.1 shifts) rounded.
int32_t AutomaticMoves(int32_t groups, int32_t rotations, int32_t external, int32_t thermal, int32_t shifts,
                       int32_t nested = 0);
// The algorithm chosen when no ALGO line names one: 1 with more than five
// bond rotations or more than two groups, otherwise 2.
int32_t AutomaticAlgorithm(int32_t rotations, int32_t groups);
// The generations of the global search chosen automatically: a base by the
// rotations (0: 5, 1-4: 20, 5-7: 30, 8-9: 40, more: 80) plus
// ANINT((groups - 1) / 2) times the base.
int32_t AutomaticGlobalCycles(int32_t rotations, int32_t groups);
// The schedule of the local searches of the global search: a tenth of the
// moves, 0.4 of the temperature, a quarter of the reduction factor,
// tolerance 10 and five temperature steps.
void ShortenLocalSchedule(SaControlBlock& control);
// The long names of the algorithms 1-4 ("Simulated Annealing", ...).
std::string_view AlgorithmName(int32_t algorithm);
// The tolerance by the number of parameters: 1-3 0.01, 4-5 0.1, more 2.0.
float ToleranceForParameters(int32_t n, float current);

} // namespace vek
