#include "core/anneal/AnnealDriver.h"

#include "core/anneal/DescentAnneal.h"
#include "core/anneal/OccupancyCorrection.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

std::string I0(int32_t v) { return std::to_string(v); }
std::string F0(float v, int d) { return BlankTrimmed(FormatF(v, 20, d)); }

} // namespace

int32_t AutomaticMoves(int32_t groups, int32_t rotations, int32_t external, int32_t thermal, int32_t shifts,
                       int32_t nested) {
    if (groups == 1 && rotations <= 2)
        return static_cast<int32_t>(10.0f * std::pow(2.0f, static_cast<float>(rotations)) + 20.0f +
                                    10.0f * static_cast<float>(thermal + shifts));
    const float m = 10.0f * ((static_cast<float>(groups) - 1.0f) * 3.0f + 2.0f * static_cast<float>(external) +
                             static_cast<float>(rotations) + 0.8f * static_cast<float>(nested) +
                             0.1f * static_cast<float>(thermal) + 0.1f * static_cast<float>(shifts));
    return static_cast<int32_t>(std::lround(m));
}

int32_t AutomaticAlgorithm(int32_t rotations, int32_t groups) { return rotations > 5 || groups > 2 ? 1 : 2; }

int32_t AutomaticGlobalCycles(int32_t rotations, int32_t groups) {
    const int32_t base = rotations <= 0 ? 5 : rotations <= 4 ? 20 : rotations <= 7 ? 30 : rotations <= 9 ? 40 : 80;
    return base + static_cast<int32_t>(std::round((static_cast<float>(groups) - 1.0f) * 0.5f)) * base;
}

void ShortenLocalSchedule(SaControlBlock& control) {
    control.CyclesPerTemperature /= 10;
    control.InitialTemperature *= 0.4f;
    control.ReductionFactor *= 0.25f;
    control.Tolerance = 10.0f;
    control.TemperatureSteps = 5;
}

std::string_view AlgorithmName(int32_t algorithm) {
    switch (algorithm) {
    case 2: return "Hybrid Big Bang Big Crunch";
    case 4: return "Harmony Search";
    default: return "Simulated Annealing";
    }
}

float ToleranceForParameters(int32_t n, float current) {
    if (n >= 1 && n <= 3) return 0.01f;
    if (n == 4 || n == 5) return 0.1f;
    if (n >= 6) return 2.0f;
    return current;
}

int RunAnnealJob(AnnealProblem& problem, AnnealJob& job) {
    // The reflections within the limit go first; all come back at the end.
    std::vector<AnnealReflection> all = problem.Reflections;
    std::vector<AnnealReflection> used;
    for (const auto& r : all)
        if (r.S2 > 0 && 0.5f / std::sqrt(r.S2) > job.Resolution) used.push_back(r);
    problem.Reflections = used;
    problem.ScatteringTable.clear();
    problem.TermA.clear(), problem.TermB.clear();
    job.UsedReflections = static_cast<int32_t>(used.size());
    auto restore = [&] {
        problem.Reflections = all;
        problem.ScatteringTable.clear();
        problem.TermA.clear(), problem.TermB.clear();
    };
    problem.CostFunction = job.CostFunction;
    SetCostNormaliser(problem);
    const std::vector<AnnealAtom> start = problem.StartingAtoms;
    const std::vector<DofGroup> groups = problem.Groups;
    const std::vector<BondRotation> rotations = problem.Rotations;
    std::vector<SaParameter> parameters;
    PrepareAnnealParameters(problem, parameters);
    job.ParameterCount = static_cast<int32_t>(parameters.size());
    job.ExternalDof = job.ShiftCount = job.ThermalCount = job.InternalDof = 0;
    for (const auto& r : problem.Rotations) job.InternalDof += r.Refined > 0 ? 1 : 0;
    for (const auto& p : parameters) {
        if (p.Kind == 4) ++job.ExternalDof;
        if (p.Kind == 5) ++job.ShiftCount;
        if (p.Kind == 1) ++job.ThermalCount;
    }
    job.ShiftCount -= job.InternalDof;
    WriteListing("");
    WriteListing(" Number of parameters:         " + I0(job.ParameterCount));
    WriteListing("   DOF(ext):                   " + I0(job.ExternalDof));
    WriteListing("   DOF(int):                   " + I0(job.InternalDof));
    if (job.ThermalCount > 0) WriteListing("   Thermal factors:            " + I0(job.ThermalCount));
    if (job.ShiftCount > 0) WriteListing("   Shifts on atoms:            " + I0(job.ShiftCount));
    if (const std::string doc = DocReportLine(problem); !doc.empty()) WriteListing(doc);
    WriteListing(" Number of total reflections:  " + I0(static_cast<int32_t>(all.size())));
    WriteListing(" Number of used reflections:   " + I0(job.UsedReflections));
    WriteListing(" Resolution:                   " + F0(job.Resolution, 2) + " ang");
    WriteListing(std::string(" Cost function:                ") + (job.CostFunction == 2 ? "R intensities" : "R structure factor"));
    if (parameters.empty() || used.empty()) {
        WriteListing(parameters.empty() ? " Simulated annealing: no parameter is refined."
                                        : " Simulated annealing: no reflections within the resolution limit.");
        problem.StartingAtoms = start;
        problem.Groups = groups;
        problem.Rotations = rotations;
        restore();
        return -1;
    }
    SaControlBlock& control = job.Control;
    if (control.AutoCycles)
        control.CyclesPerTemperature =
            std::max(1, AutomaticMoves(static_cast<int32_t>(problem.Groups.size()), job.InternalDof, job.ExternalDof,
                                       job.ThermalCount, job.ShiftCount, CountNestedRotations(problem.Rotations)));
    control.Tolerance = ToleranceForParameters(job.ParameterCount, control.Tolerance);
    SaRandom random(job.Seed);
    SaCallbacks calls = AnnealCallbacks(problem, parameters);
    calls.PollStop = job.PollStop;
    if (control.AutoTemperature) AutoStartTemperature(control, parameters, calls.Cost, random);
    const int32_t algorithm = job.Algorithm >= 1 && job.Algorithm <= 4 ? job.Algorithm : 1;
    if (algorithm == 2) {
        ShortenLocalSchedule(control);
        PrintHbbBcConditions(job.Global);
    }
    PrintAnnealConditions(control, algorithm == 2 ? "Local search conditions" : "Simulated Annealing conditions");
    if (algorithm == 4) WriteListing(" Harmony Search is not available in this build: every run keeps its starting point.");
    // Every run starts from the same point with its own random numbers.
    std::vector<SaParameter> first = parameters;
    std::vector<float> best;
    job.BestCost = 0;
    job.BestRun = 0;
    job.RunCosts.clear();
    job.Solutions.clear();
    SaRunSettings settings;
    settings.RunCount = std::max(job.Runs, 1);
    for (int32_t run = 1; run <= settings.RunCount; ++run) {
        settings.RunNumber = run;
        parameters = first;
        SaCounters counters;
        SaControlBlock c = control;
        WriteListing("");
        WriteListing("  " + std::string(80, '='));
        WriteListing(std::string(25, ' ') + "** " + std::string(AlgorithmName(algorithm)) + " Run n." + I0(run) + " **");
        if (algorithm == 1) {
            AnnealRun(parameters, c, settings, counters, calls, -1.0f, random);
        } else if (algorithm == 2) {
            HbbBcRun global{settings, job.InternalDof};
            HbbBcSearch(parameters, job.Global, global, counters.BestCost, calls, c, counters.Evaluations,
                        counters.StopCode, random);
        } else if (algorithm == 3) {
            SaDescentCounters d;
            AnnealDescentRun(parameters, c, settings, d, calls, random);
            counters.BestCost = d.BestCost, counters.Evaluations = d.Evaluations, counters.StopCode = d.StopCode;
            counters.Temperature = d.Temperature;
        } else {
            std::vector<float> v;
            for (const auto& p : parameters) v.push_back(p.Value);
            counters.BestCost = calls.Cost(v, 0);
        }
        if (algorithm != 1) {
            counters.BestParameters.clear();
            for (const auto& p : parameters) counters.BestParameters.push_back(p.Value);
        }
        if (algorithm != 2)
            PrintAnnealResults(counters.BestCost, counters.Evaluations, counters.Accepted, counters.OutOfBounds,
                               counters.Temperature);
        job.RunCosts.push_back(counters.BestCost);
        BuildModelFromParameters(problem, counters.BestParameters);
        job.Solutions.push_back({run, counters.BestCost, problem.Atoms});
        if (job.BestRun == 0 || counters.BestCost < job.BestCost) {
            job.BestCost = counters.BestCost;
            job.BestRun = run;
            best = counters.BestParameters;
        }
        if (counters.StopCode == 2) break;
    }
    std::stable_sort(job.Solutions.begin(), job.Solutions.end(),
                     [](const AnnealJob::Solution& a, const AnnealJob::Solution& b) { return a.Cost < b.Cost; });
    // The chosen model.
    BuildModelFromParameters(problem, best);
    RenewAtomTerms(problem, {});
    job.FinalR = AmplitudeR(problem);
    WriteListing("");
    WriteListing(" Best run: " + I0(job.BestRun) + "   cost = " + F0(job.BestCost, 4) + "   R = " + F0(100.0f * job.FinalR, 2) + " %");
    // The caller's codes (flags) as they came.
    const std::vector<AnnealAtom> model = problem.Atoms;
    problem.StartingAtoms = start;
    problem.Groups = groups;
    problem.Rotations = rotations;
    restore();
    problem.Atoms = model;
    return 0;
}

} // namespace vek
