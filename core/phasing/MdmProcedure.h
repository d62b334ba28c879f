// The MDM procedure of the final stage: trials from random phases, each
// refined either by the map-modification route (one modification of the
// current map, the fit of Ecalc, sigmaA by shells, one trial of the
// direct-methods loop and EDM cycles) or by the tangent route (up to six
// tangent refinements, each followed by EDM cycles), then handed to the
// candidate machinery shared with the VLD procedure. A restart file keeps
// the running statistics of the trials for a later run.
#pragma once

#include <cstdint>
#include <functional>

namespace vek {

// What the MDM procedure needs of the ab-initio driver, installed by the
// driver's MDM route (the invariants and the tangent cycles live there).
struct MdmServicesBlock {
    // One trial of the direct-methods loop in MDM mode on trial number t:
    // random start, MDM tangent cycles and figures of merit, the trial's
    // phases and weights left in the store.
    std::function<void(int32_t t)> PhasingTrial;
    // Tangent refinement v of trial t over the phasing set: v = 1 a random
    // start and its cycles, v > 1 the weighted cycles on the current phases.
    std::function<void(int32_t t, int32_t v)> TangentRefinement;
    // The trial figure of merit of the current phases (recorded by the
    // driver's trial table).
    std::function<float(int32_t t)> TrialFigure;
    void Reset() { *this = MdmServicesBlock{}; }
};
extern MdmServicesBlock MdmServices;

// The start of one MDM trial under the "form" switch: the current map back
// into fitted Ecalc, R% listed, sigmaA by shells and its mean, then random
// phases of the trial (the state after (trial - 1) x nrefl draws from
// 67543), weight 1 up to nstr and 0 beyond. seed receives the trial's seed.
void MDM_SB(int32_t& seed);

// The start of an MDM trial on the map-modification route: the current map
// back into fitted Ecalc and its R% (listed with reference phases), sigmaA
// by shells and its mean (X-ray data; other radiation leaves the mean 0),
// then one trial of the direct-methods loop in MDM mode on the current
// trial (VldControl.CurrentTrial). No random phases are drawn here.
void MdmShellStart();

// The running statistics of FinalFom2 over the trials: the count is the
// trial number when a restart file supplied earlier trials, else the
// trials of this run. Examined: the trial goes on to the candidate test.
struct MdmRunStatistics {
    double Sum = 0, SumSq = 0;
    float Highest = -9999.0f;
    int32_t Stored = 0;      // trials read from the restart file
    int32_t FirstTrial = 1;
    // Adds trial t's value; returns the mean and standard deviation.
    void Add(int32_t t, float fom2, float& mean, float& sd);
};

// The MDM procedure. stop: the user's stop code (polled while 0; 1 when
// the run was skipped). status: a negative value when the restart file
// could not be used at all (the procedure returns before any trial).
void MdmProcedure(int32_t& stop, int32_t& status);

// The MDM route of the driver: the working set and grid as the invariants
// left them, the sigmaA shells, then the final stage with the MDM switch.
// The user's Skip sets SolveResults.Stopped.
void RunMdmRoute(int32_t& status);

} // namespace vek
