// The new peaks of a Fourier set against the old model, offered to the
// user, and the hand-over of the result to the structure viewer.
#include "core/fourier/PeakComparison.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/data/ModelCounts.h"
#include "core/fourier/FourierProcedure.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapArea.h"
#include "core/data/Molcom.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/AtomTables.h"
#include "core/model/Display2D.h"
#include "core/model/StructureExport.h"
#include "core/reflections/DataSection.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/NumberFormat.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

namespace vek {

PeakComparisonBlock PeakComparison;

namespace {

bool HasSpecies(const AtomRecord& a) { return SpeciesOf(a) != 0; }

// Two-character element symbol of a species of the cell content; blanks
// for none.
std::string SymbolOf(const AtomRecord& a) {
    const int32_t s = SpeciesOf(a);
    if (s < 1 || s > std::min(CrystalData.nSpecies, kMaxSpecies)) return "  ";
    return Padded(CrystalData.speciesSymbol(static_cast<std::size_t>(s)), 2).substr(0, 2);
}

bool Detailed() { return FourierSettings.PrintLevel > 2; }

std::string Label8(const AtomRecord& a) { return Padded(Trimmed(a.Label), 8).substr(0, 8); }

// (2x,a2,i5,f8.1,4f10.3): symbol, number, height, x, y, z, weight.
void PrintAtomLines(const AtomArray& atoms, bool peaks) {
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const AtomRecord& a = atoms[i];
        WriteListing("  " + (peaks ? std::string("  ") : SymbolOf(a)) + FormatI(static_cast<long long>(i + 1), 5) +
                     FormatF(a.ZCode, 8, 1) + FormatF(a.X, 10, 3) + FormatF(a.Y, 10, 3) + FormatF(a.Z, 10, 3) +
                     FormatF(a.SiteFactor, 10, 3));
    }
}

// The map statistics of a difference map as the message lines show them.
std::string RhoLines(bool withThreshold) {
    const auto& d = DifferenceMapStatistics;
    std::string s;
    if (withThreshold) s += "\nThreshold = " + FormatF(static_cast<double>(FourierSettings.PeakLevel10) / 10.0, 6, 1);
    s += "\nRho max = " + FormatF(d.Maximum, 6, 2) + "\nRho min =" + FormatF(d.Minimum, 6, 2) + "\nRms =" + FormatF(d.Rms, 6, 2);
    return s;
}

bool DifferenceMap() { return FourierSettings.MapKind == 3; }

void RedrawFromModel() {
    BuildBondTable(1);
    ResetView2D();
    InitDrawingAtoms(1);
}

// Makes the atoms the model (an empty list empties it).
void StoreModel(const AtomArray& atoms) {
    if (!atoms.empty()) SyncMainModelToCore(atoms, {});
    AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
}

// The display items of new atoms first..last take the sizes of the largest
// species radius r of the cell content: ball r/3, outer radius 2r.
void SizeNewAtomsInDisplay(int32_t first, int32_t last) {
    float r = 0.0f;
    for (int32_t s = 1; s <= std::min(CrystalData.nSpecies, kMaxSpecies); ++s) r = std::max(r, CrystalData.speciesCovRadius(s));
    if (r <= 0.0f || !Molcom.Exists()) return;
    auto& d = Display2D;
    const int32_t top = std::min({last, d.DisplayAtomCount, Molcom.MolcomCapacity});
    for (int32_t i = std::max(1, first); i <= top; ++i) {
        Molcom.McRadius(static_cast<std::size_t>(i)) = r / 3.0f;
        if (static_cast<std::size_t>(i) <= d.OuterRadius.size()) d.OuterRadius[static_cast<std::size_t>(i - 1)] = 2.0f * r;
    }
}

// A double quote would end the viewer's title early: it becomes a single one.
std::string QuoteSafe(std::string text) {
    std::replace(text.begin(), text.end(), '"', '\'');
    return text;
}

} // namespace

void PreparePeakDisplay2D() {
    auto& P = PeakComparison;
    AtomArray atoms;
    PackSharedAtoms(atoms);
    const auto nOld = std::min(P.OldAtoms.size(), atoms.size());
    const std::size_t nNew = atoms.size() - nOld;
    P.InfoLines.assign(nNew, std::string());
    P.NearestOld.assign(nNew, 0);
    P.NearestDistance.assign(nNew, 0.0f);
    for (std::size_t h = 0; h < nNew; ++h) {
        AtomRecord& a = atoms[nOld + h];
        // The nearest old atom over its symmetry images and the
        // neighbouring cells.
        float best = 9999.0f;
        std::size_t from = 0;
        for (std::size_t i = 0; i < P.OldAtoms.size(); ++i) {
            if (!HasSpecies(P.OldAtoms[i])) continue;
            const float d = ImageDistanceToPeak(P.OldAtoms[i], a);
            if (d < best) {
                best = d;
                from = i + 1;
            }
        }
        std::string line = FormatI(static_cast<long long>(h + 1), 5) + "  (I=" + FormatF(a.ZCode, 5, 1) + ")-";
        if (from > 0) {
            std::string d = FormatF(best, 8, 3);
            d.erase(0, d.find_first_not_of(' '));
            line += Label8(P.OldAtoms[from - 1]) + " dmin=" + d;
            a.Biso = P.OldAtoms[from - 1].Biso;
            P.NearestOld[h] = static_cast<int32_t>(from);
            P.NearestDistance[h] = best;
        }
        P.InfoLines[h] = line.substr(0, std::min<std::size_t>(line.size(), 60));
        // A peak on a special position goes onto it.
        if (a.SiteFactor < 0.95f) {
            SiteSymmetryList site;
            std::array<float, 11> in{}, out{};
            std::array<int, 10> codes{};
            in[0] = a.X;
            in[1] = a.Y;
            in[2] = a.Z;
            SpecialPositionConstraints(site, in, out, codes, std::string(4, ' '), static_cast<int>(nOld + h + 1), 0, 1);
            a.X = out[0];
            a.Y = out[1];
            a.Z = out[2];
            a.SiteFactor = out[10];
        }
    }
    if (nNew > 0) StoreModel(atoms);
    // New atoms carry the peak species: the display draws them as stars.
    Display2D.MarkPeaks = 1;
}

void CompareNewPeaks(int32_t& status, int32_t kind) {
    auto& P = PeakComparison;
    status = 0;
    P.Accepted = 0;
    P.NewCount = 0;
    P.InfoLines.clear();
    P.MatchedHeight.assign(P.OldAtoms.size(), 0.0f);
    AtomArray peaks;
    PackSharedAtoms(peaks);
    const AtomArray& old = P.OldAtoms;
    const auto nOld = static_cast<int32_t>(old.size());
    P.LowestOldHeight = 999999.0f;
    for (const AtomRecord& a : old)
        if (HasSpecies(a)) P.LowestOldHeight = std::min(P.LowestOldHeight, a.ZCode);
    if (Detailed()) {
        WriteListing(" vecchia lista ");
        PrintAtomLines(old, false);
        WriteListing(" nuova lista ");
        PrintAtomLines(peaks, true);
    }
    // Which old atom each peak is: the first whose image lies within the
    // match distance.
    const float limit = FourierSetup.AtomMatchDistance > 0 ? FourierSetup.AtomMatchDistance : 0.6f;
    std::vector<int32_t> match(peaks.size(), 0);
    std::vector<float> distance(peaks.size(), NewPeakB());
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (!HasSpecies(old[i])) continue;
        for (std::size_t j = 0; j < peaks.size(); ++j) {
            if (match[j] != 0) continue;
            const float d = ImageDistanceToPeak(old[i], peaks[j]);
            if (d < limit) {
                match[j] = static_cast<int32_t>(i + 1);
                distance[j] = d;
            }
        }
    }
    if (Detailed()) {
        WriteListing(" confronto ");
        for (std::size_t j = 0; j < peaks.size(); ++j) {
            const AtomRecord& p = peaks[j];
            std::string line = "    " + FormatI(static_cast<long long>(j + 1), 4) + FormatF(p.X, 10, 3) + FormatF(p.Y, 10, 3) +
                               FormatF(p.Z, 10, 3);
            if (match[j] != 0) {
                const AtomRecord& o = old[static_cast<std::size_t>(match[j] - 1)];
                line += FormatF(distance[j], 10, 3) + std::string(10, ' ') + Label8(o) + FormatI(match[j], 4) +
                        FormatF(o.X, 10, 3) + FormatF(o.Y, 10, 3) + FormatF(o.Z, 10, 3) + FormatF(o.Biso, 10, 3);
                WriteListing(line);
                WriteListing(ListWrite({static_cast<int>(std::lround(p.ZCode)), distance[j]}));
            } else {
                WriteListing(line + FormatF(p.ZCode, 10, 3));
            }
        }
    }
    // A matched peak gives the old atom its height (not for a difference
    // map); the first peak an atom matched counts.
    if (!DifferenceMap())
        for (std::size_t j = 0; j < peaks.size(); ++j) {
            const int32_t m = match[j];
            if (m < 1 || static_cast<std::size_t>(m) > P.MatchedHeight.size()) continue;
            float& h = P.MatchedHeight[static_cast<std::size_t>(m - 1)];
            if (h == 0.0f) h = peaks[j].ZCode;
        }
    // The unmatched peaks in peak order; as many as are wanted become the
    // new atoms, after the old ones.
    AtomArray fresh;
    for (std::size_t j = 0; j < peaks.size(); ++j)
        if (match[j] == 0) {
            AtomRecord a = peaks[j];
            a.Biso = NewPeakB();
            fresh.push_back(a);
        }
    const auto wanted = static_cast<std::size_t>(std::max(0, FourierSettings.NewPeaks));
    fresh.resize(std::min(wanted, fresh.size()));
    const auto nNew = static_cast<int32_t>(fresh.size());
    AtomArray model = old;
    for (int32_t h = 0; h < nNew; ++h) {
        AtomRecord a = fresh[static_cast<std::size_t>(h)];
        a.SpeciesCode = PeakSpeciesCode * 10000;
        // The next running number of the peak label counter.
        std::string label(16, ' ');
        MakeAtomLabel(nOld + h + 1, 0, PeakSpeciesCode, label);
        a.Label = label;
        a.Occupancy = 1.0f;
        model.push_back(a);
    }
    if (nNew < 1) {
        // The model stays what it was.
        status = -1;
        StoreModel(old);
        std::string text = "No new peaks found !!! ";
        if (DifferenceMap()) text += RhoLines(true);
        ShowMessage("Warning", text, MessageKinds.MsgWarning);
        RedrawFromModel();
        return;
    }
    if (Detailed()) {
        WriteListing("Lista totale");
        for (std::size_t i = 0; i < model.size(); ++i)
            WriteListing(FormatI(static_cast<long long>(i + 1), 5) + "  " + Padded(model[i].Label, 16).substr(0, 16) +
                         FormatF(model[i].X, 10, 3) + FormatF(model[i].Y, 10, 3) + FormatF(model[i].Z, 10, 3));
    }
    StoreModel(model);
    P.NewCount = nNew;
    PreparePeakDisplay2D();
    PackSharedAtoms(model);
    BuildBondTable(0);
    ResetView2D();
    InitDrawingAtoms(1);
    ClearStatus();
    std::string message = FormatI(nNew, 4) + " new peak(s) found ." + "\n" + "Check Intensities &amp; distances and select peaks" +
                          " to retain." + "\n" + "New peaks will be represented by stars.";
    if (DifferenceMap()) message += RhoLines(false);
    if (nNew < (FourierSetup.ExpectedAtoms - nOld) / 2 && FourierSettings.PeakLevel10 > 1)
        message += std::string("\n") + " Warning: number of peaks found too low." + "\n" + " Try to decrease the level value.";
    // The choice: the rows carry the information lines.
    std::vector<PeakChoiceRow> rows;
    for (int32_t h = 0; h < nNew; ++h) {
        const auto hh = static_cast<std::size_t>(h);
        const AtomRecord& a = model[static_cast<std::size_t>(nOld) + hh];
        PeakChoiceRow row;
        row.Number = h + 1;
        row.Label = std::string(Trimmed(a.Label));
        row.Intensity = a.ZCode;
        const int32_t from = hh < P.NearestOld.size() ? P.NearestOld[hh] : 0;
        row.MinimumDistance = from > 0 ? P.NearestDistance[hh] : 0.0f;
        row.From = from > 0 ? std::string(Trimmed(old[static_cast<std::size_t>(from - 1)].Label)) : std::string();
        rows.push_back(row);
    }
    std::vector<int32_t> marks(static_cast<std::size_t>(nNew), 0);
    int32_t answer = PeakChoiceAll;
    if (RunFlags.GuiUp == 1 && FourierServices.PeakSelectionDialog) {
        answer = FourierServices.PeakSelectionDialog("Select peaks to accept", message, rows, marks);
    } else {
        WriteListing(" Peak selection without the window: all " + std::string(Trimmed(IntToText(nNew))) +
                     " new peaks are accepted.");
    }
    AtomArray result(model.begin(), model.begin() + nOld);
    for (int32_t h = 0; h < nNew; ++h) {
        const bool take = answer == PeakChoiceAll || (answer != PeakChoiceCancel && marks[static_cast<std::size_t>(h)] != 0);
        if (take) result.push_back(model[static_cast<std::size_t>(nOld + h)]);
    }
    P.Accepted = static_cast<int32_t>(result.size()) - nOld;
    StoreModel(result);
    if (Detailed()) {
        WriteListing("    N  Label   Elem      x         y         z         Int       Occ     B(iso)");
        WriteListing("");
        for (std::size_t i = 0; i < result.size(); ++i) {
            const AtomRecord& a = result[i];
            if (!HasSpecies(a)) continue;
            // An old atom that a peak matched shows that peak's height.
            const float height = i < P.MatchedHeight.size() && P.MatchedHeight[i] != 0.0f ? P.MatchedHeight[i] : a.ZCode;
            WriteListing(FormatI(static_cast<long long>(i + 1), 5) + ") " + Label8(a) + "  " + SymbolOf(a) + FormatF(a.X, 10, 3) +
                         FormatF(a.Y, 10, 3) + FormatF(a.Z, 10, 3) + FormatF(height, 10, 0) + FormatF(a.Occupancy, 10, 3) +
                         FormatF(a.Biso, 10, 3));
        }
    }
    RedrawFromModel();
    if (P.Accepted > 0) {
        WriteListing("  " + FormatI(P.Accepted, 5) + " new peak(s) accepted");
        SizeNewAtomsInDisplay(nOld + 1, nOld + P.Accepted);
    }
    DrawModel2D(1);
    if (P.Accepted > 0 && FourierServices.ShowModeToolbar) FourierServices.ShowModeToolbar(kind == 1 ? "idro" : "four");
    if (Detailed()) {
        AtomArray atoms;
        PackSharedAtoms(atoms);
        PrintAtomTable(atoms);
    }
    if (FourierSettings.ViewerHandOver == 1) ShowPeaksInViewer();
    if (P.Accepted == 0) status = 100;
}

void ShowPeaksInViewer() {
    auto& P = PeakComparison;
    const std::string stem(Trimmed(DataSectionContext.ProjectStem));
    std::string mapFile(Trimmed(P.LastWorkFile));
    const std::string cif = stem + "_tmp.cif";
    AtomArray atoms;
    PackSharedAtoms(atoms);
    const std::string title = QuoteSafe(std::string(Trimmed(FourierServices.RunTitle ? FourierServices.RunTitle() : std::string())));
    if (stem.empty()) {
        WriteListing(" The structure for the viewer cannot be written: the job has no name.");
        return;
    }
    if (WriteStructureFile(cif, atoms, nullptr, 0, "", title).error) return;
    std::string options = "-a -w -t=\"Ovix: " + title + "\"";
    if (P.ViewCentreSet) {
        options += "-R=\"" + FormatF(P.ViewRadius / 2.0f, 6, 2) + "\"-C=\"";
        for (int a = 1; a <= 3; ++a) options += FormatF(P.ViewCentre(a), 7, 4) + ",";
        options += "\"";
    }
    const std::vector<std::string> texts = {options, mapFile, cif};
    WriteListing(ListWrite({"Ovix " + texts[0] + " " + texts[1] + " " + texts[2]}));
    if (FourierServices.StartViewer) FourierServices.StartViewer(texts);
}

void WriteMapForViewer(int32_t nx, int32_t ny, int32_t nz, const std::vector<float>& map) {
    const int64_t points = static_cast<int64_t>(std::max(0, nx)) * std::max(0, ny) * std::max(0, nz);
    if (points < 1 || static_cast<int64_t>(map.size()) < points) {
        WriteListing(" The map for the structure viewer has no points: nothing written.");
        return;
    }
    AreaMap m;
    m.Nx = nx;
    m.Ny = ny;
    m.Nz = nz;
    m.Values.assign(map.begin(), map.begin() + points);
    WriteViewerMap(m);
    const std::string file = std::string(Trimmed(DataSectionContext.ProjectStem)) + "_tmp.xyz";
    std::error_code ec;
    if (!Trimmed(DataSectionContext.ProjectStem).empty() && std::filesystem::exists(file, ec)) PeakComparison.LastWorkFile = file;
}

} // namespace vek
