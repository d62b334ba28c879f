#include "core/gui_bridge/PickEntries2D.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/fourier/FourierProcedure.h"
#include "core/gui_bridge/CommandEntries.h"
#include "core/gui_bridge/PickEntries.h"
#include "core/data/CurrentModel.h"
#include "core/maps/PeakSearch.h"
#include "core/model/AddAtom2D.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/Display2D.h"
#include "core/model/HydrogensProcedure.h"
#include "core/model/MoveAtoms2D.h"
#include "core/model/Picking2D.h"
#include "core/model/PolyhedronTools2D.h"
#include "core/model/RingCompletion2D.h"
#include "core/model/RingRegularisation2D.h"
#include "core/refine/GhostAtoms.h"
#include "core/refine/SiteSharing.h"
#include "core/util/FortranFormat.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

PickDialogServicesBlock PickDialogServices;

namespace {

using Z = std::size_t;

constexpr int32_t kUnsupported = 9;
constexpr Z kDialogListCapacity = 1000;

int32_t Unsupported(const char* what) {
    ShowMessage("Info", std::string(what) + ": not available in this build.", 1);
    return kUnsupported;
}

bool IsAtomItem(int32_t i) {
    return Molcom.Exists() && i >= 1 && i <= std::min(Display2D.DisplayAtomCount, Molcom.MolcomCapacity);
}
int32_t Picks() {
    return std::clamp(Display2D.SelectionCount, 0, static_cast<int32_t>(Display2D.SelectionList.size()));
}
int32_t LastPick() { return Picks() > 0 ? Display2D.SelectionList[Z(Picks() - 1)] : 0; }
int32_t ModelAtomOf(int32_t item) {
    if (!IsAtomItem(item)) return 0;
    const int32_t parent = Molcom.McParent(Z(item));
    return parent >= 1 ? parent : item;
}
bool InModel(int32_t atom) {
    return atom >= 1 && atom <= AtomCounts.AtomCount && Atomi.AtCode.allocated() &&
           Z(atom) <= Atomi.AtCode.size();
}

void ClearPicks() { Display2D.SelectionCount = 0; }

// "Atom C1(x,y,z)=( 0.100, 0.250, 0.500)" of the item, "Peak #" for a peak.
std::string AtomText(int32_t item, std::vector<std::string>* coordinates) {
    const int32_t atom = ModelAtomOf(item);
    const std::string_view label = Molcom.McLabel.Get(Z(item));
    std::string text = !label.empty() && label[0] == ' ' ? "Peak #" : "Atom ";
    text += std::string(Trimmed(label)) + "(x,y,z)=(";
    for (int k = 1; k <= 3; ++k) {
        const float x = InModel(atom) ? Atomi.AtPosition(Z(k), Z(atom)) : ItemXYZ(item)(k);
        const std::string f = FortranWrite("(F6.3)", {x});
        if (coordinates) coordinates->push_back(f);
        text += f + (k < 3 ? "," : ")");
    }
    return text;
}

void RedrawAndRefresh() {
    DrawModel2D(0);
    RefreshViewerStructure();
}

// ---- the entries ----

int SetPickOperationImpl(int operation) {
    Pick2D.PickMode = operation;
    Pick2D.PolygonMode = 0;
    Pick2D.PickRule = operation == 25 || operation == 41 ? 1 : 0;
    ClearPicks();
    return 0;
}

int StartPolygonSelectionImpl(int mode) {
    Pick2D.PolygonMode = mode;
    Pick2D.PickMode = 0;
    Display2D.PolygonX.clear();
    Display2D.PolygonY.clear();
    Display2D.PickMarkList.clear(); // a polygon gesture ends the pick crosses
    ClearPicks();
    return 0;
}

int PickAtomImpl(int x, int y) {
    auto& p = Pick2D;
    auto& d = Display2D;
    if (p.PolygonMode > 0 && p.PickMode == 0) {
        // A vertex of the polygon (room is left for the closing repeat).
        if (d.PolygonX.size() >= 97) return -1;
        d.PolygonX.push_back(x);
        d.PolygonY.push_back(y);
        return 0;
    }
    int32_t px = x, py = y;
    const int32_t status = p.PickMode == 40 ? PickLabel2D(px, py) : PickAtom2D(px, py);
    if (status < 0) return -1;
    const int32_t item = LastPick();
    switch (p.PickMode) {
    case 80:
        p.LabelTable.clear();
        p.StatusLine = Padded(AtomText(item, &p.LabelTable), 120);
        break;
    case 31:
        p.LabelTable = {std::string(Trimmed(Molcom.McLabel.Get(Z(item))))};
        p.StatusLine = Padded(p.LabelTable[0], 120);
        break;
    case 24:
        p.DistanceLimit = 2.0f;
        ShowClosestAtom2D(2);
        ClearPicks();
        break;
    default:
        break;
    }
    ShowStatus(Trimmed(p.StatusLine));
    return item;
}

int ApplyPickOperationImpl() {
    auto& p = Pick2D;
    auto& d = Display2D;
    const int32_t picks = Picks();
    int result = 0;
    switch (p.PickMode) {
    case 1:
        if (picks < 1) return 5;
        ShowStatus(AtomText(LastPick(), nullptr));
        break;
    case 2:
        if (picks < 1) return 5;
        DeletePickedAtoms2D();
        RedrawAndRefresh();
        break;
    case 5:
    case 6:
    case 32:
    case 33:
        EditBonds2D(p.PickMode == 5 || p.PickMode == 32 ? 1 : 2, d.AsymAtomCount, p.PickMode >= 32 ? 1 : 0);
        RefreshViewerStructure();
        break;
    case 7: {
        if (picks < 1) return 8;
        const int32_t reference = LastPick();
        d.SelectionList = {reference};
        d.SelectionCount = 1;
        int32_t mode = 1;
        MoveAtomsToReference(mode);
        if (mode < 0) return 8;
        d.SelectionList.resize(1);
        d.SelectionList[0] = reference;
        mode = 2;
        MoveAtomsToReference(mode);
        d.PolygonX.clear();
        d.PolygonY.clear();
        RefreshViewerStructure();
        break;
    }
    case 10:
    case 210: {
        int32_t status = 0;
        if (p.PickMode == 10) CompleteTetrahedron(status);
        else CompleteOctahedron(status);
        RefreshViewerStructure();
        break;
    }
    case 110:
        if (picks < 1) return 5;
        d.PendingCentralAtom = LastPick();
        break;
    case 11:
        if (picks < 3) return 2;
        StartAddAtom();
        break;
    case 12:
        if (picks < 1) return 5;
        ShowClosestAtom2D(1);
        break;
    case 13: {
        if (picks != 3) return 2;
        float angle = 0;
        MeasureAngle2D(1, angle);
        break;
    }
    case 14:
        if (picks < 4) return 2;
        MeasureTorsion2D();
        break;
    case 21:
        if (picks < 3) return 2;
        OrientAlongAxis2D(7);
        FitViewWindow2D();
        DrawModel2D(1);
        break;
    case 23:
    case 25:
    case 30:
        if (picks < 1) return 5;
        p.DialogList.clear();
        for (int32_t k = 0; k < picks && Z(k) < kDialogListCapacity; ++k)
            p.DialogList.push_back(d.SelectionList[Z(k)]);
        break;
    case 24:
    case 31:
    case 40:
    case 80:
        break;
    case 41:
        if (picks < 1) return 5;
        if (!PickDialogServices.EditAtomOccupancy) {
            result = Unsupported("EditAtomOccupancies");
            break;
        }
        result = EditSiteOfAtom(ModelAtomOf(LastPick()));
        break;
    case 3: {
        if (picks < 1) return 5;
        if (!PickDialogServices.ChooseSpecies) {
            result = Unsupported("Change species");
            break;
        }
        const int32_t species = PickDialogServices.ChooseSpecies();
        if (species >= 1 && ChangeSpecies2D(species)) RedrawAndRefresh();
        break;
    }
    case 4: {
        if (picks < 1) return 5;
        if (!PickDialogServices.AskRenumbering) {
            result = Unsupported("ReNumber");
            break;
        }
        std::string prefix;
        const int32_t first = PickDialogServices.AskRenumbering(prefix);
        if (first >= 0) RelabelFromText2D(first, prefix);
        break;
    }
    case 8: {
        if (picks < 1) return 5;
        if (picks < 3 || picks > 5) return 2;
        if (!PickDialogServices.AskRingCaseAndBondLength) {
            result = Unsupported("Complete ring");
            break;
        }
        // Three picks offer cases 1-3, four cases 4 and 5, five case 6.
        const int32_t answer = PickDialogServices.AskRingCaseAndBondLength(6 - picks);
        if (answer <= 0) break; // cancelled
        const int32_t ringCase = answer % 10;
        const float length = static_cast<float>(answer / 10) / 1000.0f;
        const int32_t allowedLow = picks == 3 ? 1 : picks == 4 ? 4 : 6, allowedHigh = picks == 3 ? 3 : picks == 4 ? 5 : 6;
        if (ringCase < allowedLow || ringCase > allowedHigh || CompleteRing2D(ringCase, length) != 0) result = 1;
        RedrawAndRefresh();
        break;
    }
    case 9: {
        if (picks < 6) return 2;
        if (!PickDialogServices.AskRingCaseAndBondLength) {
            result = Unsupported("Regularize ring");
            break;
        }
        const int32_t answer = PickDialogServices.AskRingCaseAndBondLength(-1);
        if (answer <= 0) break; // cancelled
        if (!RegulariseSixRing(static_cast<float>(answer) / 10000.0f)) return 2;
        RedrawAndRefresh();
        break;
    }
    case 35: {
        // The picked stars (new peaks without species) become hydrogens;
        // other picks are passed over.
        const int32_t h = Display2D.HydrogenSpeciesIndex;
        if (h < 1 || h > std::min<int32_t>(CrystalData.nSpecies, kMaxSpecies)) {
            result = kUnsupported;
            break;
        }
        std::vector<int32_t> stars;
        for (int32_t k = 0; k < picks; ++k) {
            const int32_t item = d.SelectionList[Z(k)];
            if (!IsAtomItem(item)) continue;
            const int32_t s = ItemSpeciesOf(item);
            if ((s == 0 || s == PeakSpeciesCode) && std::find(stars.begin(), stars.end(), item) == stars.end())
                stars.push_back(item);
        }
        if (stars.empty()) return 5;
        d.SelectionList = stars;
        d.SelectionCount = static_cast<int32_t>(stars.size());
        if (ChangeSpecies2D(h)) RedrawAndRefresh();
        break;
    }
    default:
        result = kUnsupported;
        break;
    }
    ClearPicks();
    return result;
}

int ClosePolygonSelectionImpl() {
    auto& p = Pick2D;
    auto& d = Display2D;
    if (d.PolygonX.size() < 3) {
        d.PolygonX.clear();
        d.PolygonY.clear();
        return 6;
    }
    d.PolygonX.push_back(d.PolygonX.front());
    d.PolygonY.push_back(d.PolygonY.front());
    d.PolygonX.push_back(-1);
    d.PolygonY.push_back(-1);
    int result = 0;
    switch (p.PolygonMode) {
    case 1:
    case 2:
    case 3:
    case 5: {
        int32_t action = p.PolygonMode;
        PolygonAction2D(action);
        if (action == 0) result = 6;
        else if (action < 0) result = 7;
        else RedrawAndRefresh();
        break;
    }
    case 7: {
        // The enclosed atoms are moved by the second step ("Move Atomsp2"),
        // which reads the same polygon.
        d.SelectionList = {0};
        d.SelectionCount = 1;
        int32_t mode = 1;
        MoveAtomsToReference(mode);
        if (mode < 0) result = 7;
        ClearPicks();
        return result;
    }
    case 8: {
        std::vector<int32_t> x(d.PolygonX.begin(), d.PolygonX.end() - 1), y(d.PolygonY.begin(), d.PolygonY.end() - 1);
        p.DialogList.clear();
        for (int32_t i = 1; i <= std::min(d.DisplayAtomCount, Molcom.MolcomCapacity); ++i) {
            if (Molcom.McRadius(Z(i)) <= 0) continue;
            const int32_t px = Molcom.McPixel(1, Z(i)), py = Molcom.McPixel(2, Z(i));
            if (PointInPolygon2D(x, y, px, py, static_cast<int32_t>(x.size())) == -2 &&
                p.DialogList.size() < kDialogListCapacity)
                p.DialogList.push_back(i);
        }
        if (p.DialogList.empty()) result = 7;
        break;
    }
    default:
        result = kUnsupported;
        break;
    }
    d.PolygonX.clear();
    d.PolygonY.clear();
    ClearPicks();
    return result;
}

void ClearSelectionMode2DImpl() {
    Display2D.PolygonX.clear();
    Display2D.PolygonY.clear();
    Pick2D.PolygonMode = 0;
    ClearPicks2D();
    DrawModel2D(0);
}

int CountMovableLabelsImpl(int& hidden) {
    hidden = 0;
    if (Display2D.LabelMode == 0 || !Molcom.Exists()) return 1;
    for (int32_t i = 1; i <= std::min(Display2D.DisplayAtomCount, Molcom.MolcomCapacity); ++i)
        if (Molcom.McLabelShown(Z(i)) == 0) ++hidden;
    return 0;
}

int CanAddHydrogensImpl() {
    if (AtomCounts.AtomCount < 1 || !Atomi.AtCode.allocated()) {
        ShowMessage("Hydrogens procedure", "No atom suitable for Hydrogen Generation", 8);
        return 0;
    }
    int32_t status = 0;
    PrepareAutomaticHydrogens(status);
    if (status < 0) return 0; // the preparation said why
    if (!HydrogenWork.Prepared) {
        ShowMessage("Hydrogens procedure", "Missing connectivity: no hydrogens can be generated.", 8);
        return 0;
    }
    for (int32_t a = 1; a <= AtomCounts.AtomCount; ++a) {
        const HydrogenSummary s = HydrogenSummaryOf(a);
        if (s.NeighbourCount >= 1 && s.NeighbourCount <= 4 && s.Hybridisation >= 1) return 1;
    }
    ShowMessage("Hydrogens procedure", "No atom suitable for Hydrogen Generation", 8);
    return 0;
}

int FindAtom2DImpl(const char* text, int length) {
    if (!text || length <= 0) return 0;
    FindAtom2D(std::string(text, Z(length)));
    return 0;
}

// The label goes on the entry, on every entry of the same model atom and
// on the model atom itself.
int RenameAtom2DImpl(int number, const char* text, int length) {
    if (!IsAtomItem(number) || !text) return -1;
    const std::string label = Padded(std::string(text, Z(std::max(0, length))).substr(0, 16), 16);
    const int32_t atom = ModelAtomOf(number);
    Molcom.McLabel.Set(Z(number), label);
    for (int32_t i = 1; i <= std::min(Display2D.DisplayAtomCount, Molcom.MolcomCapacity); ++i)
        if (i != number && atom >= 1 && Molcom.McParent(Z(i)) == atom) Molcom.McLabel.Set(Z(i), label);
    if (InModel(atom)) Atomi.AtLabel.Set(Z(atom), label);
    DrawModel2D(0);
    RefreshViewerStructure();
    return 0;
}

// Mode 0: the new peaks still without species (nothing else happens while
// there are some; with none the labelled peaks join the model); -1: they
// are dropped and the labelled ones join the model. Nothing waits for
// labels unless a Fourier appended new peaks.
int NewPeaksNotLabelledImpl(int mode) {
    if (ModelAtomsBeforeFourier == 0) return 0;
    int32_t flag = mode;
    AcceptLabelledPeaks(flag);
    return flag;
}

std::string LabelTableTextImpl(int index) {
    return index >= 1 && Z(index) <= Pick2D.LabelTable.size() ? Pick2D.LabelTable[Z(index - 1)] : std::string();
}

} // namespace

void RelabelFromText2D(int32_t first, const std::string& prefix) {
    auto& d = Display2D;
    int32_t answer = 0;
    CheckGhostAtoms(answer);
    RelabelDisplayAtoms(first, -1, prefix);
    const int32_t picks = Picks();
    Pick2D.StatusLine = Padded(picks == 1 ? std::string("One atom has been relabelled  ")
                                          : FortranWrite("(I3)", {picks}) + " atoms have been relabelled",
                               120);
    ShowStatus(Trimmed(Pick2D.StatusLine));
    const int32_t n = std::min({d.DisplayAtomCount, AtomCounts.AtomCount, Molcom.MolcomCapacity});
    for (int32_t i = 1; i <= n; ++i)
        if (InModel(i)) Atomi.AtLabel.Set(Z(i), Molcom.McLabel.Get(Z(i)));
    StoreCurrentModel();
    BuildBondTable(1);
    d.ViewLimits = {kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
    TransformDisplayList2D(d.ViewRotation, 1);
    FitViewWindow2D();
    InitDrawingAtoms(1);
    DrawModel2D(1);
    RefreshViewerStructure();
}

namespace {

std::string SpeciesText(int32_t s) {
    return s >= 1 && s <= CrystalData.nSpecies && s <= kMaxSpecies ? std::string(Trimmed(CrystalData.speciesSymbol(s)))
                                                                   : std::string();
}

// The species of the cell content a row names (symbol or name, any case).
int32_t SpeciesOfText(const std::string& text) {
    const std::string t = LowerCaseCopy(Trimmed(text));
    if (t.empty()) return 0;
    for (int32_t s = 1; s <= std::min<int32_t>(CrystalData.nSpecies, kMaxSpecies); ++s)
        if (LowerCaseCopy(Trimmed(CrystalData.speciesSymbol(s))) == t || LowerCaseCopy(Trimmed(CrystalData.speciesName(s))) == t)
            return s;
    return 0;
}

} // namespace

int32_t EditSiteOfAtom(int32_t atom) {
    if (!InModel(atom) || !PickDialogServices.EditAtomOccupancy) return 5;
    const Z a = Z(atom);
    std::array<std::string, 5> species{};
    std::array<float, 5> occupancies{};
    species[0] = SpeciesText(std::abs(Atomi.AtCode(a)) / 10000);
    occupancies[0] = Atomi.AtOccupancy(a);
    for (int m = 1; m <= SitePartCount(a); ++m) {
        species[Z(m)] = SpeciesText(SitePartSpecies(a, m));
        occupancies[Z(m)] = SitePartAmount(a, m);
    }
    if (PickDialogServices.EditAtomOccupancy(std::string(Trimmed(Atomi.AtLabel.Get(a))), species, occupancies) != 1) return 0;
    Atomi.AtOccupancy(a) = occupancies[0];
    if (Atomi.AtColumn43.allocated() && a <= Atomi.AtColumn43.size() && Atomi.AtColumn44.allocated() &&
        a <= Atomi.AtColumn44.cols() && Atomi.AtColumn44.rows() >= 4) {
        int32_t parts = 0;
        for (Z k = 1; k < 5; ++k) {
            const int32_t s = SpeciesOfText(species[k]);
            if (!(occupancies[k] > 0) || s < 1) continue;
            ++parts;
            Atomi.AtColumn44(Z(parts), a) = Word4::FromReal(10.0f * static_cast<float>(s) + occupancies[k]);
        }
        Atomi.AtColumn43(a) = Word4::FromInt(parts);
    }
    StoreCurrentModel();
    RefreshViewerStructure();
    return 0;
}

int32_t PickedDialogAtom(int32_t k) {
    if (k < 1 || Z(k) > Pick2D.DialogList.size()) return 0;
    return ModelAtomOf(Pick2D.DialogList[Z(k - 1)]);
}

int32_t PlaceHydrogensGeometric(int32_t atom, int32_t hybridisation, int32_t number, int32_t listFlag,
                                float distance) {
    const int32_t status = geometriac(atom, hybridisation, number, listFlag, distance);
    if (Display2D.Display2DOn) ResetModelDisplay2D(Display2D.CurrentStyle, 1);
    return status;
}

void InstallPickOperations2D() {
    auto& o = PickOperations;
    o.SetPickOperation = SetPickOperationImpl;
    o.StartPolygonSelection = StartPolygonSelectionImpl;
    o.PickAtom = PickAtomImpl;
    o.ApplyPickOperation = ApplyPickOperationImpl;
    o.ClosePolygonSelection = ClosePolygonSelectionImpl;
    o.ClearSelectionMode2D = ClearSelectionMode2DImpl;
    o.CountMovableLabels = CountMovableLabelsImpl;
    o.CanAddHydrogens = CanAddHydrogensImpl;
    o.FindAtom2D = FindAtom2DImpl;
    o.RenameAtom2D = RenameAtom2DImpl;
    o.LabelTableText = LabelTableTextImpl;
    o.NewPeaksNotLabelled = NewPeaksNotLabelledImpl;
    HydrogenProcedureServices.RefreshViewerStructure = [] { RefreshViewerStructure(); };
}

} // namespace vek
