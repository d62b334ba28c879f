#include "core/viewer/ModelComparison.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/ReflectionRecords.h"
#include "core/phasing/PhaseError.h"
#include "core/util/Listing.h"
#include "core/viewer/ModelTransfer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>

namespace vek {

ModelComparison LastModelComparison;

namespace {

Mat3f DirectMetric() {
    CellParams c{};
    for (int k = 1; k <= 6; ++k) c[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return CellMetricTensor(c);
}

} // namespace

void PhaseAlignment(const AtomArray& model1, const AtomArray& model2, std::array<float, 3>& shift, float& hand,
                    float& phaseError, int32_t& reflections) {
    shift = {0, 0, 0};
    hand = 1;
    phaseError = 0;
    reflections = 0;
    // The stored reflections, or those to 1.7 Å generated for the cell.
    ReflectionArray list1;
    PackReflectionArray(list1);
    if (list1.empty()) {
        int n = 0;
        std::array<int, 3> maxIndex{};
        GenerateReflectionRecords(0.0f, 0.08650519f, list1, n, maxIndex);
    }
    if (list1.empty()) return;
    ReflectionArray list2 = list1;
    ReflectionStructureFactors(list1, model1);
    ReflectionStructureFactors(list2, model2);
    std::vector<PhaseListEntry> a, b;
    for (std::size_t i = 0; i < list1.size(); ++i) {
        a.push_back({RecordInt(list1[i], RefH), RecordInt(list1[i], RefK), RecordInt(list1[i], RefL), RecordInt(list1[i], RefPhase)});
        b.push_back({RecordInt(list2[i], RefH), RecordInt(list2[i], RefK), RecordInt(list2[i], RefL), RecordInt(list2[i], RefPhase)});
    }
    SetFreeOriginCount(1);
    ComparePhaseLists(a, b);
    SetFreeOriginCount(2);
    phaseError = PhaseErrorResult.MeanPhaseError;
    reflections = static_cast<int32_t>(list1.size());
    shift = PhaseErrorResult.OriginShift;
    hand = PhaseErrorResult.HandSign < 0 ? -1.0f : 1.0f;
}

void MatchModelAtoms(const AtomArray& model1, const AtomArray& model2, float limit, int unit, ModelComparison* result) {
    ModelComparison r;
    if (result) *result = ModelComparison{};
    const auto n1 = static_cast<int32_t>(model1.size()), n2 = static_cast<int32_t>(model2.size());
    r.DistanceLimit = limit;
    if (n1 == 0 || n2 == 0) {
        if (result) *result = r;
        return;
    }
    r.Atoms2 = model2;
    r.AlignedAtoms1 = model1;
    PhaseAlignment(model1, model2, r.OriginShift, r.Hand, r.MeanPhaseError, r.ReflectionsUsed);
    // The phase comparison gives the shift s and hand h that carry the
    // first list's origin onto the second's: x becomes h (x + s).
    for (AtomRecord& a : r.AlignedAtoms1) {
        const Vec3f s(r.OriginShift[0], r.OriginShift[1], r.OriginShift[2]);
        SetPosition(a, (PositionOf(a) + s) * r.Hand);
    }
    const Mat3f g = DirectMetric();
    std::vector<int32_t> partnerOf(static_cast<std::size_t>(n2), 0);
    std::vector<float> nearest(static_cast<std::size_t>(n1), FLT_MAX);
    std::vector<Vec3f> equivalents;
    for (int32_t i = 1; i <= n1; ++i) {
        AtomRecord& ai = r.AlignedAtoms1[static_cast<std::size_t>(i - 1)];
        SymmetryEquivalents(PositionOf(ai), equivalents);
        float best = FLT_MAX;
        int32_t partner = 0;
        Vec3f keep;
        for (int32_t j = 1; j <= n2; ++j)
            for (const Vec3f& e : equivalents) {
                float d = 0;
                Vec3f v;
                MinimumImageDistance(PositionOf(model2, j), e, g, d, v);
                nearest[static_cast<std::size_t>(i - 1)] = std::min(nearest[static_cast<std::size_t>(i - 1)], d);
                if (d < best && d < limit) {
                    best = d;
                    partner = j;
                    keep = v;
                }
            }
        if (partner > 0) {
            r.Atom1.push_back(i);
            r.Atom2.push_back(partner);
            r.PairDistance.push_back(best);
            ++r.PairCount;
            SetPosition(ai, PositionOf(model2, partner) + keep);
            if (partnerOf[static_cast<std::size_t>(partner - 1)] == 0) ++r.PartnerCount;
            partnerOf[static_cast<std::size_t>(partner - 1)] = i;
        }
    }
    double sum = 0;
    for (float d : nearest) sum += static_cast<double>(d) * d;
    r.RmsNearestDistance = static_cast<float>(std::sqrt(sum / n1));
    if (r.PartnerCount >= 1) {
        float total = 0;
        for (int32_t m = 0; m < r.PartnerCount; ++m) total += r.PairDistance[static_cast<std::size_t>(m)];
        r.MeanPairDistance = total / static_cast<float>(r.PartnerCount);
    }
    if (unit > 0) {
        char buf[256];
        WriteRecord(unit, " Atoms in model1:      " + std::to_string(n1));
        WriteRecord(unit, " Atoms in model2:      " + std::to_string(n2));
        WriteRecord(unit, " Matches found:        " + std::to_string(r.PartnerCount));
        std::snprintf(buf, sizeof buf, " Shift applied:        %10.5f%10.5f%10.5f Sign is %c", r.OriginShift[0], r.OriginShift[1],
                      r.OriginShift[2], r.Hand > 0 ? '+' : '-');
        WriteRecord(unit, buf);
        std::snprintf(buf, sizeof buf, " Mean Phase Error:     %10.3f using %d reflections", r.MeanPhaseError, r.ReflectionsUsed);
        WriteRecord(unit, buf);
        std::snprintf(buf, sizeof buf, " Distance limit:       %10.5f", r.DistanceLimit);
        WriteRecord(unit, buf);
        std::snprintf(buf, sizeof buf, " <Dist>                %10.5f", r.MeanPairDistance);
        WriteRecord(unit, buf);
        WriteRecord(unit, "");
        for (int32_t m = 0; m < r.PartnerCount; ++m) {
            const AtomRecord& p = r.AlignedAtoms1[static_cast<std::size_t>(r.Atom1[static_cast<std::size_t>(m)] - 1)];
            const AtomRecord& q = model2[static_cast<std::size_t>(r.Atom2[static_cast<std::size_t>(m)] - 1)];
            std::snprintf(buf, sizeof buf, " %-16.16s%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f %-16.16s", p.Label.c_str(), p.X, p.Y,
                          p.Z, r.PairDistance[static_cast<std::size_t>(m)], q.X, q.Y, q.Z, q.Label.c_str());
            WriteRecord(unit, buf);
        }
    }
    if (result) *result = std::move(r);
}

void RunModelComparison(ModelComparison& result, float limit, int n) {
    result = ModelComparison{};
    if (n < 1 || n > ModelSlotTable::kSlots) return;
    MatchModelAtoms(ViewerModelSlots(1).Atoms, ViewerModelSlots(n).Atoms, limit, 0, &result);
    LastModelComparison = result;
}

ComparisonSummary GetComparisonSummary(float limit, int n) {
    ModelComparison r;
    RunModelComparison(r, limit, n);
    ComparisonSummary s;
    s.PairCount = r.PairCount;
    s.PartnerCount = r.PartnerCount;
    s.Atoms1 = static_cast<int32_t>(r.AlignedAtoms1.size());
    s.Atoms2 = static_cast<int32_t>(r.Atoms2.size());
    s.Limit = r.DistanceLimit;
    s.MeanPairDistance = r.MeanPairDistance;
    s.RmsNearestDistance = r.RmsNearestDistance;
    s.MeanPhaseError = r.MeanPhaseError;
    s.Reflections = r.ReflectionsUsed;
    return s;
}

void GetComparisonPairs(float limit, std::vector<int32_t>& atom1, std::vector<int32_t>& atom2, std::vector<float>& distance,
                        AtomArray& aligned1, AtomArray& atoms2, std::array<float, 4>& shiftAndHand, int n) {
    ModelComparison r;
    RunModelComparison(r, limit, n);
    atom1 = r.Atom1;
    atom2 = r.Atom2;
    distance = r.PairDistance;
    aligned1 = r.AlignedAtoms1;
    atoms2 = r.Atoms2;
    shiftAndHand = {r.OriginShift[0], r.OriginShift[1], r.OriginShift[2], r.Hand};
}

} // namespace vek
