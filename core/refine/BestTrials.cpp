// The best-trial store.
#include "core/refine/BestTrials.h"

#include "core/refine/CandidateSpaceGroups.h"
#include "core/crystal/AnisoTerms.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "core/model/AtomArrays.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

BestTrialsBlock BestTrials;
BestTrialReportBlock BestTrialReport;
CurrentTrialFiguresBlock CurrentTrialFigures;
ProjectRecordUnitBlock ProjectRecordUnit;

namespace {

using Z = std::size_t;

int32_t RKey(float r) { return static_cast<int32_t>(std::lround(r * 10000.0f)); }

int KindOfExtension(const std::string& ext) { return ext == "res" ? 1 : 2; }

std::string CandidateName(int number) {
    const auto& names = CurrentTrialFigures.CandidateNames;
    std::string name = number < 1 || static_cast<Z>(number) > names.size() ? std::string(16, ' ')
                                                                           : Padded(names[static_cast<Z>(number - 1)], 16);
    SpaceGroupNameOfCandidate(number, name);
    return name;
}

// A trial of another candidate space group makes that group current; a
// number that no candidate has leaves the space group in force (the
// listing says so).
void CheckCandidateSpaceGroup(const ViewerModelSlot& record) {
    const int sg = static_cast<int>(std::lround(record.Value(8)));
    if (sg < 1 || sg == CurrentTrialFigures.CandidateSpaceGroup) return;
    int32_t status = 0;
    SwitchCandidateSpaceGroup(sg, status);
    if (status == 0) CurrentTrialFigures.CandidateSpaceGroup = sg;
}

// Makes a record the current model: its atoms, and R as a fraction.
void LoadTrial(const ViewerModelSlot& record, bool takeTrialNumber) {
    UnpackCurrentAtoms(record.Atoms);
    CurrentModelState.ModelRFactor = record.Value(1) / 100.0f;
    if (takeTrialNumber) CurrentModelState.ModelTrialNumber = static_cast<int32_t>(std::lround(record.Value(7)));
}

bool ListRecord(int32_t n, const char* what, int32_t* status) {
    if (n >= 1 && static_cast<Z>(n) <= BestTrials.TrialList.size() && n <= std::max(BestTrials.TrialCount, 0)) return true;
    WriteListing(std::string(" ") + what + ": kept trial " + std::to_string(n) + " does not exist (" +
                 std::to_string(std::min<Z>(static_cast<Z>(std::max(BestTrials.TrialCount, 0)), BestTrials.TrialList.size())) +
                 " kept).");
    if (status) *status = -1;
    return false;
}

} // namespace

BestTrialOfferHooksBlock BestTrialOfferHooks;

BestTrialOffer CurrentModelOffer() {
    const BestTrialsBlock& s = BestTrials;
    const float r = CurrentModelState.ModelRFactor;
    BestTrialOffer offer;
    offer.Trial = CurrentModelState.ModelTrialNumber;
    ViewerModelSlot& slot = offer.Slot;
    slot.SetValue(1, 100.0f * r);
    slot.SetValue(2, static_cast<float>(CurrentTrialFigures.ReferenceAtoms));
    slot.SetValue(3, static_cast<float>(CurrentTrialFigures.ReferenceAtomsUsed));
    slot.SetValue(4, static_cast<float>(CurrentTrialFigures.ReferenceMatches));
    slot.SetValue(5, CurrentTrialFigures.ReferenceMeanDistance);
    slot.SetValue(6, CurrentTrialFigures.PhaseError);
    slot.SetValue(7, static_cast<float>(offer.Trial));
    slot.SetValue(8, static_cast<float>(CurrentTrialFigures.CandidateSpaceGroup));
    slot.SetValue(9, static_cast<float>(KindOfExtension(s.TrialFileExtension)));
    slot.SetValue(10, 0.0f);
    PackCurrentAtoms(slot.Atoms);
    PackCurrentBonds(slot.Atoms, slot.Bonds);
    offer.Key = {RKey(r), std::max(AtomCounts.AtomCount, 0)};
    return offer;
}

void OfferModelSlot(const BestTrialOffer& offer) {
    BestTrialsBlock& s = BestTrials;
    const int32_t trial = offer.Trial;
    const auto& key = offer.Key;
    // The store and its keys hold at most 20 trials.
    const int32_t capacity = std::min(s.BestTrialCapacity, BestTrialsBlock::KeySlots);
    if (static_cast<int32_t>(s.BestTrialStore.size()) < capacity) ResizeModelSlotArray(s.BestTrialStore, capacity, true);
    s.TrialCount = std::clamp(s.TrialCount, 0, capacity);
    for (int32_t i = 1; i <= s.TrialCount; ++i)
        if (s.TrialKeys[static_cast<Z>(i - 1)] == key) return; // the same model again

    auto fill = [&](int slot) {
        ViewerModelSlot& rec = s.BestTrialStore[static_cast<Z>(slot - 1)];
        rec.Atoms = offer.Slot.Atoms;
        rec.Bonds = offer.Slot.Bonds;
        rec.ValueBits = offer.Slot.ValueBits;
        s.TrialKeys[static_cast<Z>(slot - 1)] = key;
    };
    if (trial == s.LastStoredTrial) {
        const int k = FindModelSlotByValue(s.BestTrialStore, s.TrialCount, 7, trial);
        if (k > 0) {
            if (offer.Slot.Value(1) > s.BestTrialStore[static_cast<Z>(k - 1)].Value(1)) return;
            fill(k);
            return;
        }
    }
    if (s.TrialCount >= capacity) {
        ModelSlotArray kept(s.BestTrialStore.begin(), s.BestTrialStore.begin() + capacity);
        const int slot = ReplaceWorstModelSlot(kept, offer.Slot.Atoms, offer.Slot.ValueBits, 1, offer.Slot.Bonds);
        if (slot > 0) {
            s.BestTrialStore[static_cast<Z>(slot - 1)] = kept[static_cast<Z>(slot - 1)];
            s.TrialKeys[static_cast<Z>(slot - 1)] = key;
        }
        return;
    }
    ++s.TrialCount;
    fill(s.TrialCount);
}

namespace {

void OfferCurrentModel() {
    const BestTrialOffer offer = CurrentModelOffer();
    if (BestTrialOfferHooks.Record) BestTrialOfferHooks.Record(offer);
    OfferModelSlot(offer);
}

std::string TrimmedRight(std::string t) {
    const auto e = t.find_last_not_of(' ');
    t.erase(e == std::string::npos ? 0 : e + 1);
    return t;
}

// Opens a coordinate file from its start (an older, longer file leaves
// nothing behind); the I/O status, 0 when open.
int32_t OpenCoordinateFile(int unit, const std::string& name) {
    OpenSpec how;
    how.status = OpenStatus::Replace;
    return ConnectUnit(unit, TrimmedRight(name), how);
}

// Mode 4: the table of the kept trials, best first, and a coordinate file
// per trial.
void ReportBestTrials(int32_t* status) {
    BestTrialsBlock& s = BestTrials;
    BestTrialReportBlock& rep = BestTrialReport;
    if (rep.ReloadReflections) rep.ReloadReflections();
    const int n = std::min<int>(std::max(s.TrialCount, 0), static_cast<int>(s.TrialList.size()));
    const bool plain = rep.TestMode == 0 && rep.KnownPhases == 0;
    WriteListing("");
    if (plain) {
        WriteListing(rep.CandidateCount > 0 ? "  Results of the best " + FormatI(n, 2) + " trial(s) in " +
                                                  FormatI(rep.CandidateCount, 2) + " Space Group(s)"
                                            : "  Results of the best " + FormatI(n, 2) + " trial(s)");
        WriteListing("");
        WriteListing("    Trial   R%      Filename");
    } else {
        WriteListing("    ----- Results of the best " + FormatI(n, 2) + " trial(s) -----");
        WriteListing("");
        WriteListing(rep.TestMode != 0 ? "    Trial   R%    Publ   Used   Found   MPE  <dist>  Filename"
                                       : "    Trial   R%    MPE     Filename");
    }
    if (n == 0) return;
    ModelSlotArray sorted(s.TrialList.begin(), s.TrialList.begin() + n);
    SortModelSlots(sorted, 1);
    std::copy(sorted.begin(), sorted.end(), s.TrialList.begin());
    if (!rep.WriteTrialFile) {
        WriteListing(" The coordinate files of the best trials are not available in this build.");
        if (status) *status = -1;
    }
    std::string failedName;
    int32_t failedStatus = 0;
    for (int i = 1; i <= n; ++i) {
        ViewerModelSlot& rec = s.TrialList[static_cast<Z>(i - 1)];
        const int sg = static_cast<int>(std::lround(rec.Value(8)));
        if (i == 1) CurrentModelState.ModelRFactor = rec.Value(1) / 100.0f;
        UnpackCurrentAtoms(rec.Atoms);
        CheckCandidateSpaceGroup(rec);
        const std::string name = TrialFileName(rec, 1, true);
        const std::string sgName = sg >= 1 ? CandidateName(sg) : std::string(16, ' ');
        const int32_t trial = static_cast<int32_t>(std::lround(rec.Value(7)));
        std::string row = FormatI(i, 3) + FormatI(trial, 5) + FormatF(rec.Value(1), 8, 2);
        if (plain) {
            row += "    " + name;
            if (sg >= 1) row += "   in  " + sgName;
        } else if (rep.TestMode == 0) {
            if (rep.TrialPhaseError) rec.SetValue(6, rep.TrialPhaseError());
            row += FormatF(rec.Value(6), 6, 2) + "    " + name + "  " + (sg >= 1 ? " in  " : "     ") + sgName;
        } else {
            if (sg < 1) {
                if (rep.TrialPhaseError) rec.SetValue(6, rep.TrialPhaseError());
                if (rep.CompareWithReference) {
                    std::array<float, 4> f{rec.Value(2), rec.Value(3), rec.Value(4), rec.Value(5)};
                    rep.CompareWithReference(f);
                    for (std::size_t k = 0; k < 4; ++k) rec.SetValue(k + 2, f[k]);
                }
            }
            row += FormatI(std::lround(rec.Value(2)), 5) + FormatI(std::lround(rec.Value(3)), 7) +
                   FormatI(std::lround(rec.Value(4)), 7) + "   " + FormatF(rec.Value(6), 6, 2) + FormatF(rec.Value(5), 7, 3) +
                   "  " + name + "     ";
            if (rep.CandidateCount >= 2) row += " in    " + sgName;
        }
        WriteListing(TrimmedRight(row));

        // The trial's coordinate file, and the CRYSTALS-style copy.
        if (!rep.WriteTrialFile) continue;
        rep.LastWrittenFile = Padded(name, 256);
        const int unit = rep.CoordinateUnit;
        if (const int32_t ios = OpenCoordinateFile(unit, name); ios != 0) {
            failedName = name;
            failedStatus = ios;
            break;
        }
        rep.WriteTrialFile(unit, rep.ShelxOutput == 1 ? 1 : 2, trial);
        CloseUnit(unit);
        if (rep.CrystalsOutput == 1 && rep.WriteCrystalsFile) {
            if (const int32_t ios = OpenCoordinateFile(unit, rep.CrystalsFileName); ios != 0) {
                failedName = TrimmedRight(rep.CrystalsFileName);
                failedStatus = ios;
                break;
            }
            rep.WriteCrystalsFile(unit);
            CloseUnit(unit);
        }
        if (i == 1) {
            // Centre of the best model: the mean position of its atoms with
            // a species (the cell centre when none has one).
            std::array<double, 3> sum{};
            int count = 0;
            for (const SlotAtom& a : rec.Atoms) {
                if (a.SpeciesCode / 10000 == 0) continue;
                sum[0] += a.X;
                sum[1] += a.Y;
                sum[2] += a.Z;
                ++count;
            }
            for (std::size_t k = 0; k < 3; ++k)
                rep.BestModelCentre[k] = count > 0 ? static_cast<float>(sum[k] / count) : 0.5f;
        }
        if (rep.DisplaySwitch == 1 && rep.DisplayLevel >= 1 && rep.AnnounceFile) {
            std::string text = "Final coordinates stored in " + name;
            CollapseBlanks(text);
            rep.AnnounceFile(TrimmedRight(text), i == 1);
        }
    }
    if (!failedName.empty()) {
        WriteListing(" *** error ***  open error, code =" + FormatI(failedStatus, 5) + " file is " + failedName);
        if (status) *status = -1;
    }
    if (rep.DisplaySwitch == 0 || ReflectionCounts.SizeClass <= 3) {
        // The atoms left current become model record 1.
        const auto& counts = ZubiModel.ModelAtomCount;
        if (counts.allocated() && counts.size() >= 1) {
            CurrentModel = 1;
            StoreCurrentModel();
            LoadCurrentModel();
        }
    }
}

} // namespace

void StoreBestTrials(int32_t mode, int32_t arg, std::vector<int32_t>* numbers, std::vector<float>* rPercent,
                     std::vector<TrialListEntry>* entries, int32_t* status) {
    BestTrialsBlock& s = BestTrials;
    if (status) *status = 0;
    // The project file's group is read and written whatever the capacity:
    // its count in the file header must always match the records.
    if (s.BestTrialCapacity == 0 && mode != 7 && mode != 8) return;
    switch (mode) {
    case 0:
        ResizeModelSlotArray(s.BestTrialStore, std::min(s.BestTrialCapacity, BestTrialsBlock::KeySlots), false);
        s.TrialCount = 0;
        s.TrialKeys = {};
        return;
    case 1:
        OfferCurrentModel();
        return;
    case 2: {
        SlotAtomArray atoms;
        if (s.TrialList.empty()) {
            WriteListing(" No kept trial to load.");
            if (status) *status = -1;
            return;
        }
        const int n = std::min<int>(std::max(s.TrialCount, 1), static_cast<int>(s.TrialList.size()));
        ModelSlotArray counted(s.TrialList.begin(), s.TrialList.begin() + n);
        std::array<uint32_t, 10> values{};
        TakeBestModelSlot(counted, 1, atoms, &values);
        ViewerModelSlot best;
        best.Atoms = std::move(atoms);
        best.ValueBits = values;
        LoadTrial(best, true);
        CheckCandidateSpaceGroup(best);
        const auto& counts = ZubiModel.ModelAtomCount;
        if (counts.allocated() && CurrentModel >= 0 && static_cast<Z>(CurrentModel) + 1 <= counts.size()) AddModel(1);
        else WriteListing(" The best trial is the current model; the model store has no further record for it.");
        return;
    }
    case 3: {
        const int k = FindModelSlotByValue(s.TrialList, s.TrialCount, 7, arg);
        if (k == 0) {
            WriteListing(" No kept trial has the trial number " + std::to_string(arg) + ".");
            if (status) *status = -1;
            return;
        }
        LoadTrial(s.TrialList[static_cast<Z>(k - 1)], false);
        return;
    }
    case 4:
        ReportBestTrials(status);
        return;
    case 5: {
        const int n = std::min<int>(std::max(s.TrialCount, 0), static_cast<int>(s.TrialList.size()));
        const int kind = n > 0 ? static_cast<int>(std::lround(s.TrialList[0].Value(9))) : 0;
        if (numbers) numbers->assign(static_cast<Z>(n), 0);
        if (rPercent) rPercent->assign(static_cast<Z>(n), 0.0f);
        if (entries) entries->assign(static_cast<Z>(n), TrialListEntry{});
        for (int c = 1; c <= n; ++c) {
            const ViewerModelSlot& rec = s.TrialList[static_cast<Z>(c - 1)];
            const Z cz = static_cast<Z>(c - 1);
            if (numbers) (*numbers)[cz] = static_cast<int32_t>(std::lround(rec.Value(kind == 3 ? 5 : 7)));
            if (rPercent) (*rPercent)[cz] = rec.Value(1);
            if (entries) {
                std::string text = TrialFileName(rec, kind, false);
                const int sg = static_cast<int>(std::lround(rec.Value(8)));
                if (sg >= 1) text += ";" + CandidateName(sg);
                text = text.substr(0, 255);
                TrialListEntry& e = (*entries)[cz];
                e.Length = static_cast<int32_t>(text.size());
                e.Text = text + '\0';
                e.Text.resize(256, ' ');
            }
        }
        return;
    }
    case 6:
        if (!ListRecord(arg, "Load", status)) return;
        LoadTrial(s.TrialList[static_cast<Z>(arg - 1)], true);
        CheckCandidateSpaceGroup(s.TrialList[static_cast<Z>(arg - 1)]);
        s.TrialLoadedFlag = 1;
        return;
    case 7: {
        if (!ProjectRecordUnit.Sink) {
            WriteListing(" The kept trials cannot be written: no project file is open.");
            if (status) *status = -1;
            return;
        }
        // Only records that hold trials: a count above the list is not
        // padded with empty trials.
        const int n = std::min<int>(std::max(s.TrialCount, 0), static_cast<int>(s.TrialList.size()));
        ResizeModelSlotArray(s.TrialList, n, true);
        WriteModelSlots(*ProjectRecordUnit.Sink, s.TrialList);
        return;
    }
    case 8: {
        if (!ProjectRecordUnit.Source) {
            WriteListing(" The kept trials cannot be read: no project file is open.");
            if (status) *status = -1;
            return;
        }
        int32_t n = 0;
        ERROR_TYPE error;
        ReadModelSlots(*ProjectRecordUnit.Source, s.TrialList, n, error);
        if (error.error) {
            error.ReportError();
            s.TrialList.clear();
            s.TrialCount = 0;
            if (status) *status = -1;
            return;
        }
        s.TrialCount = std::max(n, 0);
        if (!s.TrialList.empty()) {
            const int kind = static_cast<int>(std::lround(s.TrialList[0].Value(9)));
            if (kind == 1) s.TrialFileExtension = "res";
            else if (kind == 2) s.TrialFileExtension = "pdb";
            else if (kind == 3) s.TrialFileExtension = "cif";
        }
        return;
    }
    case 9:
        if (!ListRecord(arg, "Show", status)) return;
        WriteListing(" Showing a kept trial in the viewer is not available in this build.");
        ShowMessage("WARNING", "Showing a kept trial in the viewer is not available in this build.", MessageKinds.MsgWarning);
        if (status) *status = -1;
        return;
    case 10: {
        const int n = std::min<int>(std::max(s.TrialCount, 0), static_cast<int>(s.BestTrialStore.size()));
        AppendModelSlots(s.TrialList, s.BestTrialStore, n);
        return;
    }
    default:
        return;
    }
}

void StoreCurrentTrial() { StoreBestTrials(1, 0); }

int32_t BestTrialCount() { return BestTrials.TrialCount; }

void ShowBestTrialInViewer(int32_t n) { StoreBestTrials(9, n); }

void TakeAnnealingTrials(const ModelSlotArray& solutions) {
    BestTrialsBlock& s = BestTrials;
    s.TrialCount = static_cast<int32_t>(solutions.size());
    s.BestTrialCapacity = s.TrialCount;
    s.TrialFileExtension = "cif";
    s.TrialList = solutions;
    for (ViewerModelSlot& rec : s.TrialList) {
        rec.SetValue(7, std::trunc(rec.Value(5)));
        rec.SetValue(9, 3.0f);
    }
}

std::string TrialFileName(const ViewerModelSlot& record, int kind, bool overSlash) {
    std::string base = BestTrials.ProjectBinName;
    const auto p = base.find(".bin");
    if (p != std::string::npos) base.erase(p);
    const long trial = std::lround(record.Value(7));
    std::string name;
    if (kind == 3) {
        name = base + "  _best" + std::to_string(trial) + "." + BestTrials.TrialFileExtension.substr(0, 3);
    } else {
        const int sg = static_cast<int>(std::lround(record.Value(8)));
        std::string number = std::to_string(trial);
        if (number.size() < 6) number.insert(0, 6 - number.size(), ' ');
        else if (number.size() > 6) number = "******";
        // A "/" of the space-group name would name a directory: in a file
        // name it becomes "_over_". The project's own name (which may hold
        // directories) is left as it is.
        std::string group = sg >= 1 ? CandidateName(sg) : std::string(16, ' ');
        if (overSlash)
            for (auto slash = group.find('/'); slash != std::string::npos; slash = group.find('/', slash + 6))
                group.replace(slash, 1, "_over_");
        name = base + "  _" + number + (sg >= 1 ? "_" : " ") + group + "." + BestTrials.TrialFileExtension.substr(0, 3);
    }
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

void PackCurrentAtoms(SlotAtomArray& atoms) {
    atoms.clear();
    const AtomiSet& A = Atomi;
    if (!A.Exists()) return;
    const int64_t n = std::min<int64_t>(AtomCounts.AtomCount, A.Columns());
    for (Z i = 1; i <= static_cast<Z>(std::max<int64_t>(n, 0)); ++i) {
        SlotAtom a;
        a.X = A.AtPosition(1, i);
        a.Y = A.AtPosition(2, i);
        a.Z = A.AtPosition(3, i);
        a.ZCode = A.AtPosition(4, i);
        a.SiteFactor = A.AtPosition(5, i);
        a.Occupancy = 1.0f;
        a.SpeciesCode = A.AtCode(i);
        a.Biso = A.AtBiso(i);
        // The shared arrays keep beta terms; the slots keep U.
        if (A.AtAniso.allocated()) {
            std::array<float, 6> beta{};
            for (Z k = 1; k <= 6; ++k) beta[k - 1] = A.AtAniso(k, i);
            a.Uaniso = UFromBetaTerms(beta);
        }
        if (A.AtXyzSu.allocated())
            for (Z k = 1; k <= 3; ++k) a.SigmaXYZ[k - 1] = A.AtXyzSu(k, i);
        a.Label = Padded(A.AtLabel.Get(i), 16);
        atoms.push_back(a);
    }
}

void PackCurrentBonds(const SlotAtomArray& atoms, SlotBondArray& bonds) {
    bonds.clear();
    const AtomiSet& A = Atomi;
    const auto words = static_cast<Z>(std::max<int64_t>(A.BondWords(), 0));
    if (words == 0) return;
    const auto count = static_cast<Z>(std::max(0, A.AtBondList(1)));
    const auto& q = CrystalData.directQuadCoef;
    for (Z b = 1; b <= count && 3 * b + 1 <= words + 1; ++b) {
        if (A.AtBondList(3 * b + 1) == -1) continue; // deleted bond
        SlotBond bond;
        bond.Atom1 = std::abs(A.AtBondList(3 * b - 1));
        bond.Atom2 = std::abs(A.AtBondList(3 * b));
        const Z i = static_cast<Z>(bond.Atom1), j = static_cast<Z>(bond.Atom2);
        if (i >= 1 && j >= 1 && i <= atoms.size() && j <= atoms.size()) {
            const float dx = atoms[i - 1].X - atoms[j - 1].X, dy = atoms[i - 1].Y - atoms[j - 1].Y,
                        dz = atoms[i - 1].Z - atoms[j - 1].Z;
            const float d2 = q(1) * dx * dx + q(2) * dx * dy + q(3) * dx * dz + q(4) * dy * dy + q(5) * dy * dz + q(6) * dz * dz;
            bond.Length = std::sqrt(std::max(d2, 0.0f));
        }
        bonds.push_back(bond);
    }
}

void UnpackCurrentAtoms(const SlotAtomArray& atoms) {
    const int32_t n = static_cast<int32_t>(atoms.size());
    AtomiSet& A = Atomi;
    if (!A.Exists() || A.Columns() < n) {
        AtomCounts.AtomCount = n;
        AllocAtomi(-1);
    }
    AtomCounts.AtomCount = n;
    UnpackAtomArray(atoms);
    for (Z i = 1; i <= atoms.size(); ++i) {
        const SlotAtom& a = atoms[i - 1];
        std::array<float, 6> beta{};
        const bool aniso = BetaTermsFromU(a.Uaniso, beta);
        if (A.AtAniso.allocated())
            for (Z k = 1; k <= 6; ++k) A.AtAniso(k, i) = beta[k - 1];
        if (A.AtThermalKind.allocated()) A.AtThermalKind(i) = aniso ? 1 : 2;
        if (A.AtXyzSu.allocated())
            for (Z k = 1; k <= 3; ++k) A.AtXyzSu(k, i) = a.SigmaXYZ[k - 1];
    }
}

} // namespace vek
