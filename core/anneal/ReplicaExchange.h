// Replica-exchange annealing: replicas of the parameter vector annealed
// side by side, each at the fixed temperature of a geometric ladder, with
// adaptive-step Metropolis sweeps; after every pass neighbouring replicas
// may exchange their configurations. The run ends when the replica with
// the lowest cost passes its termination test, or when the user stops it.
#pragma once

#include "core/anneal/AnnealEngine.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct SaReplica {
    float InverseTemperature = 0; // stays with the slot when replicas exchange
    std::vector<float> Values, Steps;
    float Cost = 0;
    std::array<float, 10> CostHistory{}; // newest first
    bool Converged = false;
    int32_t SwapsAccepted = 0, SwapsTried = 0;
};

// Values from the parameters (randomStart: uniform in each range), steps
// from theirs, the cost evaluated, the history emptied but for the cost.
void InitReplica(const SaCallbacks& calls, SaReplica& replica, float inverseTemperature,
                 const std::vector<SaParameter>& parameters, bool randomStart, SaRandom& random);
// Exchanges everything but the slots' inverse temperatures.
void SwapReplicas(SaReplica& a, SaReplica& b);
// One visit of one replica: CyclesPerTemperature x StepCycles sweeps over
// the parameters at the replica's temperature; it ends at the visit's best
// point. bestCost (the caller's lowest) is lowered when the visit finds a
// better one.
void SweepReplica(const SaRunSettings& settings, const SaCallbacks& calls, SaReplica& replica,
                  const std::vector<SaParameter>& parameters, const SaControlBlock& control, int32_t& stopCode,
                  int32_t& evaluations, float& bestCost, SaRandom& random);
// Replicas 1 (at InitialTemperature) .. m (at 0.02), passes and exchanges
// until the lowest-cost replica converges or the user stops the run.
// Answers the evaluation count; the best replica's Values are the result.
int32_t AnnealReplicaExchange(const std::vector<SaParameter>& parameters, SaControlBlock& control,
                              const SaRunSettings& settings, std::vector<SaReplica>& replicas, int32_t& stopCode,
                              const SaCallbacks& calls, SaRandom& random);
// The index (from 0) of the replica with the lowest cost, the first on ties.
std::size_t BestReplica(const std::vector<SaReplica>& replicas);
// One listing line per replica: number, cost, temperature, exchange rate
// (%), converged flag. A replica that never tried an exchange shows 0 %.
void PrintReplicaSummary(const std::vector<SaReplica>& replicas);
// The inverse temperatures re-spaced so that pairs that exchange often
// lie further apart; the ends stay. Each pair is weighted by the rate of
// its upper (colder) replica. Nothing changes when no pair exchanged.
void RespaceReplicaTemperatures(std::vector<SaReplica>& replicas);

} // namespace vek
