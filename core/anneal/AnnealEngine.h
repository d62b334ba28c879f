// The optimiser of direct-space simulated annealing: adaptive-step
// annealing over a vector of parameters. Trial points change one parameter
// at a time, uphill moves pass the Metropolis rule, every parameter's step
// is re-tuned from its acceptance ratio and the temperature falls by a
// constant factor until the cost settles.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// One degree of freedom of the annealing model.
struct SaParameter {
    float Value = 0;
    std::vector<int32_t> Atoms; // atoms of the model it moves (from 1)
    int32_t Kind = 0;           // 1 thermal factor, 4 group translation or orientation, 5 bond rotation or atom shift
    float Lower = 0, Upper = 0;
    bool Periodic = false;      // the range wraps around
    float Step = 1.0f;          // current largest step
    std::string Label;          // 20 characters at most
};

struct SaControlBlock {
    float InitialTemperature = 10.0f;
    float ReductionFactor = 0.9f;
    float Tolerance = 0.1f;
    int32_t Spare = 0;
    int32_t CyclesPerTemperature = 500;
    int32_t TemperatureSteps = 100000;
    int32_t StepCycles = 20;
    int32_t HistoryDepth = 4;
    bool AutoTemperature = true;
    bool AutoCycles = true;
    bool LastFlag = true;
};
void DefaultSaControl(SaControlBlock& control);

// What the optimiser reads of the driver's settings.
struct SaRunSettings {
    int32_t RunCount = 1;
    int32_t RunNumber = 1;
    std::string OptionLetters = std::string(10, ' ');
};

// The outputs of one run.
struct SaCounters {
    float Temperature = 0;
    std::vector<float> BestParameters;
    float BestCost = 0;
    int32_t Accepted = 0, Evaluations = 0, OutOfBounds = 0, StopCode = 0;
};

// The driver's side of a run. Cost takes the parameter values and the
// parameter that differs from the last evaluated point (0: all); Accept
// and Reject follow every evaluation with a non-zero index. PollStop
// answers the user's stop code (1 skip, 2 stop); Progress receives the
// option letters, best values and cost, temperature and evaluations.
struct SaCallbacks {
    std::function<float(const std::vector<float>& values, int32_t changed)> Cost;
    std::function<void(int32_t)> Accept;
    std::function<void(int32_t)> Reject;
    std::function<int32_t()> PollStop;
    std::function<void(std::string_view letters, const std::vector<float>& best, float bestCost, float temperature,
                       int32_t evaluations)>
        Progress;
};

// Uniform numbers in [0, 1) of the annealing, seeded by the run.
class SaRandom {
public:
    explicit SaRandom(uint32_t seed = 1) : engine_(seed) {}
    void Seed(uint32_t seed) { engine_.seed(seed); }
    float Uniform() {
        float u = std::generate_canonical<float, 24>(engine_);
        return u < 1.0f ? u : 0.99999994f;
    }

private:
    std::mt19937 engine_;
};

// One run from the current values: the parameters end at the best point
// (steps as adapted), with the cost evaluated there last. A negative
// threshold restarts the evaluation count and reports every new best
// point; 0 reports nothing; a positive one reports points below it.
void AnnealRun(std::vector<SaParameter>& parameters, SaControlBlock& control, const SaRunSettings& settings,
               SaCounters& counters, const SaCallbacks& calls, float reportThreshold, SaRandom& random);

// The starting temperature from 1000 sweeps of accepted random moves: the
// standard deviation of the costs met.
void AutoStartTemperature(SaControlBlock& control, const std::vector<SaParameter>& parameters,
                          const std::function<float(const std::vector<float>&, int32_t)>& cost, SaRandom& random);

// history(1) = cost, the others the largest single-precision real.
void InitCostHistory(float cost, std::vector<float>& history);

// The listings of the conditions and of the results of a run.
void PrintAnnealConditions(const SaControlBlock& control, std::string_view title);
void PrintAnnealResults(float bestCost, int32_t evaluations, int32_t accepted, int32_t outOfBounds, float temperature);

} // namespace vek
