// The new peaks of the last Fourier that the user labelled become atoms of
// the model.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/fourier/FourierProcedure.h"
#include "core/maps/MapArea.h"
#include "core/model/Display2D.h"
#include "core/peaks/SharedPeaks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Text.h"

namespace vek {

namespace {

int32_t SpeciesOf(int32_t code) { return std::abs(code) / 10000; }

bool Unlabelled(int32_t code) {
    const int32_t s = SpeciesOf(code);
    return s == 0 || s == PeakSpeciesCode;
}

} // namespace

void AcceptLabelledPeaks(int32_t& flag) {
    const int32_t k = std::clamp(ModelAtomsBeforeFourier, 0, AtomCounts.AtomCount);
    const int32_t total = AtomCounts.AtomCount;
    if (flag == 0) {
        int32_t waiting = 0;
        for (int32_t i = k + 1; i <= total; ++i) waiting += Unlabelled(Atomi.AtCode(static_cast<std::size_t>(i))) ? 1 : 0;
        flag = waiting;
        if (waiting != 0) return;
    }
    flag = 0;
    ModelAtomsBeforeFourier = 0;
    const auto& cd = CrystalData;
    AtomArray atoms;
    BondArray bonds;
    PackSharedAtoms(atoms);
    PackSharedBonds(bonds);
    // Serial numbers of the kept atoms, per species (as many counters as
    // the cell content has species).
    const int32_t nSpecies = std::min(cd.nSpecies, kMaxSpecies);
    std::vector<int32_t> counter(static_cast<std::size_t>(nSpecies + 1), 0);
    std::vector<int32_t> serial;
    for (int32_t i = 1; i <= k; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        serial.push_back(Atomi.AtLabelNumber(ii));
        const int32_t s = SpeciesOf(Atomi.AtCode(ii));
        if (s >= 1 && s <= nSpecies) counter[static_cast<std::size_t>(s)] = std::max(counter[static_cast<std::size_t>(s)], Atomi.AtLabelNumber(ii));
    }
    AtomArray model(atoms.begin(), atoms.begin() + k);
    // The display's renumbering: kept atoms their new number, dropped peaks -99.9.
    auto& renumbering = Display2D.Renumbering;
    renumbering.resize(static_cast<std::size_t>(total));
    for (int32_t i = 1; i <= total; ++i) renumbering[static_cast<std::size_t>(i - 1)] = static_cast<float>(i);
    const float firstHeight = k < total ? atoms[static_cast<std::size_t>(k)].ZCode : 0.0f;
    for (int32_t i = k + 1; i <= total; ++i) {
        AtomRecord a = atoms[static_cast<std::size_t>(i - 1)];
        const int32_t s = SpeciesOf(a.SpeciesCode);
        if (Unlabelled(a.SpeciesCode) || s > nSpecies) {
            renumbering[static_cast<std::size_t>(i - 1)] = -99.9f;
            continue;
        }
        // A difference map's heights are relative to its first new peak.
        a.Occupancy = FourierSettings.MapKind == 3 && firstHeight != 0.0f
                          ? a.ZCode / firstHeight * FourierSettings.OccupancyScale
                          : a.ZCode;
        a.ZCode = static_cast<float>(cd.speciesZ(s) * 10000);
        const int32_t n = ++counter[static_cast<std::size_t>(s)];
        std::string symbol = LowerCaseCopy(Trimmed(cd.speciesSymbol(s)));
        if (!symbol.empty()) symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
        std::string label = symbol + FormatI(n, 5);
        label.erase(std::remove(label.begin(), label.end(), ' '), label.end());
        a.Label = Padded(label, 16);
        a.SpeciesCode = s * 10000 + n;
        a.Biso = ReflectionCounts.WilsonB > 0 ? ReflectionCounts.WilsonB : a.Biso;
        if (cd.speciesZ(s) == 1) a.Biso *= 1.3f;
        model.push_back(a);
        renumbering[static_cast<std::size_t>(i - 1)] = static_cast<float>(model.size());
        serial.push_back(n);
    }
    if (!model.empty()) SyncMainModelToCore(model, bonds);
    AtomCounts.AtomCount = static_cast<int32_t>(model.size());
    for (std::size_t i = 1; i <= serial.size() && static_cast<int64_t>(i) <= Atomi.Columns(); ++i) Atomi.AtLabelNumber(i) = serial[i - 1];
    if (k < total) {
        // The crystal-chemical interpretation of the new model; its bonds
        // and moved positions go back into the model record.
        PeakFixedFlag.assign(static_cast<std::size_t>(AtomCounts.AtomCount), FourierSettings.RegionOption != -1 ? 1 : 0);
        MainclOnCurrentModel(5, 2);
        AtomArray interpreted;
        BondArray interpretedBonds;
        PackSharedAtoms(interpreted);
        PackSharedBonds(interpretedBonds);
        if (!interpreted.empty()) SyncMainModelToCore(interpreted, interpretedBonds);
    }
    BuildBondTable(1);
    InitDrawingAtoms(1);
    ResetView2D();
}

} // namespace vek
