// A P1 cell with atoms in one half and a flat solvent in the other, its
// reflections to 2.5 A with the true phases moved by random errors: the
// set-up of the tests of the final EDM recycling and of the procedures
// that run it.
#pragma once

#include "DensityTestSupport.h"

#include <cmath>
#include <random>

#include "core/data/EdmControl.h"
#include "core/density/EdmCycleState.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/FinalEdmRecycling.h"
#include "core/density/FreeSet.h"
#include "core/density/SigmaACycles.h"
#include "core/reflections/ReflectionSymmetry.h"

namespace densitytest {

// Atoms in one half of a P1 cell, the other half solvent; starting phases
// the true ones moved by random errors.
class FinalEdmTest : public DensityTest {
protected:
    std::vector<int32_t> truePhase_;
    int32_t n_ = 0;

    void Prepare(float phaseError, unsigned seed) {
        SetCellEdges(18, 20, 22);
        SetOperators(OpsP1(), 0);
        SigmaAInputs.Reset();
        SigmaAControl.Reset();
        EdmCycleState.Reset();
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0), half(0.05, 0.45);
        std::normal_distribution<double> err(0.0, phaseError);
        std::vector<Atom> atoms;
        for (int i = 0; i < 240; ++i) atoms.push_back({half(gen), u(gen), u(gen), 7.0});
        std::vector<Vec3i> within;
        for (const Vec3i& h : UniqueIndices(OpsP1(), 8))
            if (ReflectionS2Of(h(1), h(2), h(3)) <= 0.04f) within.push_back(h);
        std::vector<std::complex<double>> f;
        Array1<float> amp;
        Array1<int32_t> phase;
        LoadReflections(within, f, atoms, amp, phase);
        // A flat solvent of 0.32 e/Å³ over the other half (x from 0.5 to 1):
        // only the h00 reflections see it.
        const double V = 18.0 * 20.0 * 22.0;
        for (size_t i = 0; i < within.size(); ++i) {
            const int h = within[i](1);
            if (h == 0 || within[i](2) != 0 || within[i](3) != 0) continue;
            const std::complex<double> slab =
                0.32 * V * (std::polar(1.0, 2 * M_PI * h) - std::polar(1.0, M_PI * h)) / std::complex<double>(0, 2 * M_PI * h);
            f[i] += slab;
            amp(i + 1) = static_cast<float>(std::abs(f[i]));
            phase(i + 1) = WholeDegrees(f[i]);
        }
        const int64_t n = static_cast<int64_t>(within.size());
        n_ = static_cast<int32_t>(n);
        auto& R = Riflessi;
        for (auto* a : {&R.fObs, &R.phaseWeight, &R.fCalcWork, &R.sigmaF, &R.sinTheta2, &R.epsilon, &R.fCalc, &R.eObs,
                        &R.freeSetFlag, &R.freeFlag})
            if (!a->allocated()) a->Allocate(n);
        for (auto* a : {&R.phaseCurrent, &R.phaseCode, &R.phase2})
            if (!a->allocated()) a->Allocate(n);
        ReflectionStoreSize.nreflDim = n_;
        SaveReflectionArrays(1);
        truePhase_.assign(static_cast<size_t>(n) + 1, 0);
        for (int i = 1; i <= n_; ++i) {
            const size_t u1 = static_cast<size_t>(i);
            R.fObs(u1) = amp(u1), R.sigmaF(u1) = 0, R.epsilon(u1) = 1, R.phaseCode(u1) = 1, R.eObs(u1) = 1;
            R.sinTheta2(u1) = ReflectionS2Of(within[u1 - 1](1), within[u1 - 1](2), within[u1 - 1](3));
            truePhase_[u1] = phase(u1);
            R.phase2(u1) = phase(u1);
            R.phaseCurrent(u1) = static_cast<int32_t>(((phase(u1) + std::lround(err(gen))) % 360 + 360) % 360);
            R.phaseWeight(u1) = 1.0f;
            EdmWork.WorkingAmplitudes(u1) = amp(u1);
            EdmWork.StartWeights(u1) = 0.3f; // the starting phases, combined every cycle
            EdmWork.StartPhases(u1) = R.phaseCurrent(u1);
        }
        ReflectionCounts.nrefl = n_;
        ReflLimits.MaxS2 = 0.04f;
        ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = 8;
        MapGrids.MapGrid = {24, 27, 30};
        AllocMappa(2);
        AllocMappa(1);
        EdmControl.ProteinFraction = 0.5f;
        EdmControl.MacrocycleCount = 1;
        EdmControl.MacrocycleCycles[1] = 6;
        EdmControl.SigmaAMode = 1;
        EdmControl.WeightOption = 1;
        // The maps carry F(000); the solvent is flattened at 0.32 e/Å³.
        EdmControl.FZero = static_cast<float>(240 * 7.0 + 0.32 * V * 0.5);
        EdmControl.EdmMapMode = 2;
    }
    double MeanPhaseError() const {
        double sum = 0;
        for (int i = 1; i <= n_; ++i)
            sum += std::acos(std::cos((Riflessi.phaseCurrent(static_cast<size_t>(i)) - truePhase_[static_cast<size_t>(i)]) *
                                      M_PI / 180)) * 180 / M_PI;
        return sum / n_;
    }
    void TearDown() override {
        SaveReflectionArrays(2);
        AllocFreeSetColumns(2, 0);
        auto& R = Riflessi;
        for (auto* a : {&R.fObs, &R.fCalcWork, &R.sigmaF, &R.sinTheta2, &R.epsilon, &R.eObs, &R.freeSetFlag, &R.freeFlag})
            if (a->allocated()) a->Release();
        for (auto* a : {&R.phaseCode, &R.phase2})
            if (a->allocated()) a->Release();
        DensityTest::TearDown();
    }
};

} // namespace densitytest
