// The choice of new peaks after a Fourier of the Fourier procedure.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/fourier/FourierProcedure.h"
#include "core/fourier/PeakComparison.h"
#include "core/maps/FourierSetup.h"
#include "core/model/Display2D.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/NumberFormat.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"
#include "core/viewer/ViewerInterface.h"

namespace vek {

namespace {

// The atom table of the peak selection: peaks with their heights, atoms
// with their site occupation.
void PrintAtomList(const AtomArray& atoms, bool peaks, std::string_view title) {
    WriteListing("");
    WriteListing(CentreText(title, 80));
    WriteListing(peaks ? "                  Height         X           Y         Z             B       Site"
                       : "                     X           Y           Z           B       Site");
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const AtomRecord& a = atoms[i];
        std::string line = " " + FormatI(static_cast<long long>(i + 1), 3) + ")  " + Padded(Trimmed(a.Label), 5).substr(0, 5);
        if (peaks) line += "  " + FormatG(a.ZCode, 10, 2);
        line += "  " + FormatF(a.X, 10, 4) + "  " + FormatF(a.Y, 10, 4) + "  " + FormatF(a.Z, 10, 4) + "  " +
                FormatF(a.Biso, 10, 3) + "  " + FormatF(a.Occupancy, 8, 3);
        WriteListing(line);
    }
    WriteListing("");
}

} // namespace

float NewPeakB() { return ReflectionCounts.WilsonB > 0 ? ReflectionCounts.WilsonB : 3.0f; }

float ImageDistanceToPeak(const AtomRecord& atom, const AtomRecord& peak) {
    const auto& S = SymmetryData;
    const Vec3f x(atom.X, atom.Y, atom.Z), p(peak.X, peak.Y, peak.Z);
    float best = 1e30f;
    for (int m = 1; m <= std::max(1, LatticeCentringCount(latticeType)); ++m)
        for (int hand = 0; hand <= S.centro; ++hand)
            for (int n = 1; n <= std::max(1, S.opCount); ++n) {
                const Vec3f y = ApplySymmetry(x, n, hand == 0 ? 1.0f : -1.0f, m);
                Vec3f diff;
                best = std::min(best, ShortestDistance(y, p, diff));
            }
    return best;
}

void SelectNewPeaks(int32_t regionOption, const AtomArray& oldAtoms, const BondArray& oldBonds, int32_t newWanted,
                    int32_t& status) {
    (void)regionOption;
    const float matchDistance = FourierSetup.AtomMatchDistance > 0 ? FourierSetup.AtomMatchDistance : 0.6f;
    AtomArray peaks;
    PackSharedAtoms(peaks);
    const float b = NewPeakB();
    for (std::size_t j = 0; j < peaks.size(); ++j) {
        peaks[j].Label = Padded("Q" + std::to_string(j + 1), 16);
        peaks[j].SpeciesCode = 0;
        peaks[j].Biso = b;
        peaks[j].Occupancy = 1.0f;
    }
    PrintAtomList(oldAtoms, false, "Old atoms list");
    PrintAtomList(peaks, true, "Fourier peaks");
    // Which old atom each peak is.
    std::vector<int32_t> match(peaks.size(), 0);
    std::vector<float> distance(peaks.size(), 0.0f);
    for (std::size_t i = 0; i < oldAtoms.size(); ++i)
        for (std::size_t j = 0; j < peaks.size(); ++j) {
            if (match[j] != 0) continue;
            const float d = ImageDistanceToPeak(oldAtoms[i], peaks[j]);
            if (d < matchDistance) {
                match[j] = static_cast<int32_t>(i + 1);
                distance[j] = d;
            }
        }
    for (std::size_t j = 0; j < peaks.size(); ++j) {
        const AtomRecord& p = peaks[j];
        std::string line = "  " + Padded(Trimmed(p.Label), 16) + FormatI(std::lround(p.ZCode), 5) + FormatF(p.X, 10, 3) +
                           FormatF(p.Y, 10, 3) + FormatF(p.Z, 10, 3) + FormatF(p.Biso, 10, 3);
        if (match[j] != 0) {
            const AtomRecord& o = oldAtoms[static_cast<std::size_t>(match[j] - 1)];
            line += std::string(10, ' ') + Padded(Trimmed(o.Label), 8).substr(0, 8) + FormatI(match[j], 4) + FormatF(o.X, 10, 3) +
                    FormatF(o.Y, 10, 3) + FormatF(o.Z, 10, 3) + FormatF(o.Biso, 10, 3) + " " + FormatF(distance[j], 10, 3);
        }
        WriteListing(line);
    }
    // The unmatched peaks, in peak order, are the new ones.
    AtomArray fresh;
    for (std::size_t j = 0; j < peaks.size(); ++j)
        if (match[j] == 0) fresh.push_back(peaks[j]);
    const auto nNew = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(std::max(0, newWanted)), fresh.size()));
    fresh.resize(static_cast<std::size_t>(nNew));
    AtomArray model = oldAtoms;
    if (nNew >= 1) {
        WriteListing(std::string(10, ' ') + FormatI(nNew, 5) + "  new peak(s) found");
        // Nearest old atom of each new peak, in Cartesian coordinates
        // without symmetry.
        const Mat3f& o = CrystalData.orthMatrix;
        std::vector<PeakChoiceRow> rows;
        for (int32_t h = 0; h < nNew; ++h) {
            const AtomRecord& p = fresh[static_cast<std::size_t>(h)];
            const Vec3f cp = o * Vec3f(p.X, p.Y, p.Z);
            float best = 1e30f;
            std::size_t from = 0;
            for (std::size_t i = 0; i < oldAtoms.size(); ++i) {
                const Vec3f ca = o * Vec3f(oldAtoms[i].X, oldAtoms[i].Y, oldAtoms[i].Z);
                const Vec3f d = cp - ca;
                const float dist = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
                if (dist < best) {
                    best = dist;
                    from = i + 1;
                }
            }
            PeakChoiceRow row;
            row.Number = h + 1;
            row.Label = std::string(Trimmed(p.Label));
            row.Intensity = p.ZCode;
            row.MinimumDistance = from > 0 ? best : 0.0f;
            row.From = from > 0 ? std::string(Trimmed(oldAtoms[from - 1].Label)) : std::string();
            rows.push_back(row);
        }
        // The old atoms with the offered peaks in the viewer, its actions
        // locked while the choice is open.
        AtomArray offered = oldAtoms;
        offered.insert(offered.end(), fresh.begin(), fresh.end());
        if (!ViewerIsVisible())
            OpenViewerWindow(FourierServices.RunTitle ? FourierServices.RunTitle() : std::string());
        SetViewerMode(0);
        ShowStructureInViewer(offered, &oldBonds);
        const std::string message = std::string(Trimmed(IntToText(nNew))) + " new peaks found.\n" +
                                    "Check Intensities &amp; distances and select peaks to retain.";
        std::vector<int32_t> marks(static_cast<std::size_t>(nNew), 0);
        int32_t answer = PeakChoiceAll;
        if (RunFlags.GuiUp == 1 && FourierServices.PeakSelectionDialog) {
            answer = FourierServices.PeakSelectionDialog("Select peaks to accept", message, rows, marks);
        } else {
            WriteListing(" Peak selection without the window: all " + std::string(Trimmed(IntToText(nNew))) +
                         " new peaks are accepted.");
        }
        int32_t accepted = 0;
        for (int32_t h = 0; h < nNew; ++h) {
            const bool take = answer == PeakChoiceAll || (answer != PeakChoiceCancel && marks[static_cast<std::size_t>(h)] != 0);
            if (!take) continue;
            model.push_back(fresh[static_cast<std::size_t>(h)]);
            ++accepted;
        }
        SetViewerMode(1);
        ShowStructureInViewer(model, &oldBonds);
        if (accepted == 0) status = 1;
    } else {
        status = -1;
        ShowTimedWarning("No new peaks found !!!");
    }
    SetViewerMode(1);
    // The model: old atoms first, then the accepted peaks.
    if (model.empty()) {
        AtomCounts.AtomCount = 0;
    } else {
        SyncMainModelToCore(model, oldBonds);
    }
    AtomCounts.AtomCount = static_cast<int32_t>(model.size());
    // The bond table and the 2D display of the new model.
    BuildBondTable(0);
    ResetView2D();
    InitDrawingAtoms(1);
}

} // namespace vek
