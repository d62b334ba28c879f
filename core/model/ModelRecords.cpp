#include "core/model/ModelRecords.h"
#include "core/model/AtomArrays.h"
#include "core/model/BondArrays.h"
#include "core/model/Display2D.h"

#include "core/crystal/AnisoTerms.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ZubiModel.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace vek {

namespace {

// The keep rule of the whole family; sameSizeStays: without keep an
// allocated array of the requested size is left as it is.
template <class T>
void ResizeRecords(RecordArray<T>& a, int n, bool keep, bool sameSizeStays, const T& def = T{}) {
    if (n == 0) {
        RecordArray<T>().swap(a);
        a.SetAllocated(false);
        return;
    }
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
    if (!a.Allocated()) {
        a.assign(m, def);
        a.SetAllocated(true);
        return;
    }
    const bool same = static_cast<std::size_t>(n) == a.size() && n > 0;
    if (keep) {
        if (same) return;
        a.resize(m, def);
    } else {
        if (same && sameSizeStays) return;
        RecordArray<T>(m, def).swap(a);
    }
    a.SetAllocated(true);
}

} // namespace

void ResizeAtomArray(AtomArray& atoms, int n, bool keep) { ResizeRecords(atoms, n, keep, true); }
void ResizeBondArray(BondArray& bonds, int n, bool keep) { ResizeRecords(bonds, n, keep, true); }
void ResizeReflectionArray(ReflectionArray& refl, int n, bool keep) { ResizeRecords(refl, n, keep, true); }
void ResizeAtomImageArray(AtomImageArray& images, int n, bool keep) { ResizeRecords(images, n, keep, false); }
void ResizeNeighbourListArray(NeighbourListArray& lists, int n, bool keep) { ResizeRecords(lists, n, keep, false); }
void ResizeIntegerArray(IntArray& a, int n, bool keep) { ResizeRecords(a, n, keep, false); }
void ResizeRealArray(RealArray& a, int n, bool keep) { ResizeRecords(a, n, keep, false); }
void ResizeRealArrayPair(RealArray& a, RealArray& b, int n, bool keep) {
    ResizeRealArray(a, n, keep);
    ResizeRealArray(b, n, keep);
}
void ResizeDoubleArray(DoubleArray& a, int n, bool keep) { ResizeRecords(a, n, keep, false); }

void CopyAtomArray(const AtomArray& from, AtomArray& to) {
    if (from.size() != to.size()) {
        ResizeAtomArray(to, 0);
        if (!from.empty()) ResizeAtomArray(to, static_cast<int>(from.size()));
    }
    std::copy(from.begin(), from.end(), to.begin());
}

void CopyBondArray(const BondArray& from, BondArray& to) {
    ResizeBondArray(to, static_cast<int>(from.size()), false);
    std::copy(from.begin(), from.end(), to.begin());
}

int32_t AtomicNumberOf(const AtomRecord& atom) {
    const int32_t s = SpeciesOf(atom);
    if (s < 1 || s > CrystalData.nSpecies || s > kMaxSpecies) return 0;
    return CrystalData.speciesZ(s);
}

int32_t SetAtomicNumberCode(AtomRecord& atom) {
    const int32_t code = AtomicNumberOf(atom) * 10000;
    atom.ZCode = static_cast<float>(code);
    return code;
}

int32_t SetDefaultBfactor(AtomRecord& atom, int32_t z) {
    if (z < 0) z = AtomicNumberOf(atom);
    switch (z) {
    case 1: atom.Biso = 6.0f; break;
    case 2: case 6: case 7: case 8: case 9: case 10: case 15: case 16: case 17: case 18:
    case 35: case 36: case 53: case 54: case 86: atom.Biso = 3.0f; break;
    default: atom.Biso = 1.0f;
    }
    return z;
}

std::string LabelElementLetters(const std::string& label) {
    std::string letters;
    for (char ch : Trimmed(label)) {
        if (!std::isalpha(static_cast<unsigned char>(ch)) || letters.size() == 2) break;
        letters += ch;
    }
    return letters;
}

namespace {
// The number after the element letters of a label when the rest is all
// digits, else -1.
long LabelNumber(const std::string& label, const std::string& letters) {
    const std::string rest(Trimmed(std::string(Trimmed(label)).substr(letters.size())));
    if (rest.empty() || rest.size() > 9) return rest.empty() ? 0 : -1;
    for (char ch : rest)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return -1;
    return std::stol(rest);
}

std::string UpperKey(const std::string& text) {
    std::string k(Trimmed(text));
    for (char& ch : k) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return k;
}
} // namespace

int RenameDuplicateLabels(AtomArray& atoms) {
    // Highest number used with each set of element letters, over the whole
    // model (labels compare without regard to case).
    std::map<std::string, long> highest;
    for (const auto& a : atoms) {
        const std::string letters = LabelElementLetters(a.Label);
        const long n = LabelNumber(a.Label, letters);
        auto& h = highest[UpperKey(letters)];
        h = std::max(h, n);
    }
    std::map<std::string, int> seen;
    int renamed = 0;
    for (auto& a : atoms) {
        const std::string key = UpperKey(a.Label);
        if (seen[key]++ == 0) continue;
        const std::string letters = LabelElementLetters(a.Label);
        long& h = highest[UpperKey(letters)];
        ++h;
        a.Label = Padded(letters + std::to_string(h), 16);
        ++seen[UpperKey(a.Label)];
        ++renamed;
    }
    return renamed;
}

namespace {

// The beta terms of atom i written from a record's U; false for an
// isotropic atom or without a cell.
bool SharedTermsFromU(const std::array<float, 6>& u, std::size_t i) {
    std::array<float, 6> beta{};
    const bool aniso = BetaTermsFromU(u, beta);
    for (std::size_t k = 0; k < 6; ++k) Atomi.AtAniso(k + 1, i) = beta[k];
    return aniso;
}

std::array<float, 6> UFromSharedTerms(std::size_t i) {
    std::array<float, 6> beta{};
    for (std::size_t k = 0; k < 6; ++k) beta[k] = Atomi.AtAniso(k + 1, i);
    return UFromBetaTerms(beta);
}

} // namespace

void PackSharedAtoms(AtomArray& atoms) {
    const auto& A = Atomi;
    atoms.clear();
    if (!A.Exists()) return;
    const int n = std::min<int64_t>(AtomCounts.AtomCount, A.Columns());
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        AtomRecord r;
        r.X = A.AtPosition(1, ii);
        r.Y = A.AtPosition(2, ii);
        r.Z = A.AtPosition(3, ii);
        r.ZCode = A.AtPosition(4, ii);
        r.SiteFactor = A.AtPosition(5, ii);
        r.Occupancy = A.AtOccupancy(ii);
        r.SpeciesCode = A.AtCode(ii);
        r.Biso = A.AtBiso(ii);
        r.Uaniso = UFromSharedTerms(ii);
        r.Label = Padded(A.AtLabel.Get(ii), 16);
        if (A.AtColumn26.allocated() && ii <= A.AtColumn26.size()) r.Spare[0] = A.AtColumn26(ii).bits;
        atoms.push_back(r);
    }
}

void PackSharedBonds(BondArray& bonds) {
    const auto& A = Atomi;
    bonds.clear();
    const auto words = static_cast<std::size_t>(A.BondWords());
    if (words == 0) return;
    const auto n = static_cast<std::size_t>(std::max(0, A.AtBondList(1)));
    for (std::size_t b = 1; b <= n && 3 * b + 1 <= words + 1; ++b)
        bonds.push_back(MakeBond(A.AtBondList(3 * b - 1), A.AtBondList(3 * b), 0, A.AtBondList(3 * b + 1)));
}

void UnpackAtomsToShared(const AtomArray& atoms, const BondArray* bonds) {
    auto& A = Atomi;
    const auto n = static_cast<int32_t>(atoms.size());
    AtomCounts.AtomCount = std::max(n, 0);
    if (!A.Exists()) return;
    UnpackAtomArray(atoms);
    for (int32_t i = 1; i <= n && i <= A.Columns(); ++i) {
        const auto ii = static_cast<std::size_t>(i);
        A.AtThermalKind(ii) = SharedTermsFromU(atoms[ii - 1].Uaniso, ii) ? 1 : 2;
    }
    if (!bonds) return;
    // The bond list: its count, then the two atoms and the order of each
    // bond, as far as the list holds them; the bonds it cannot hold are
    // counted in the listing.
    auto& list = A.AtBondList;
    const auto words = static_cast<std::size_t>(A.BondWords());
    std::size_t b = 0;
    for (const auto& bond : *bonds) {
        if (3 * (b + 1) + 1 > words + 1) break;
        ++b;
        list(3 * b - 1) = bond.Atom1;
        list(3 * b) = bond.Atom2;
        list(3 * b + 1) = bond.Flag;
    }
    if (words > 0) list(1) = static_cast<int32_t>(b);
    if (b < bonds->size())
        WriteListing(" " + std::to_string(bonds->size() - b) + " bonds do not fit into the bond list of the model");
}

void PackSharedAtomsWithBonds(AtomArray& atoms, BondArray& bonds) {
    PackSharedAtoms(atoms);
    const auto words = static_cast<std::size_t>(Atomi.BondWords());
    IconnTable iconn;
    for (std::size_t k = 1; k <= words + 1 && words > 0; ++k) iconn.push_back(Atomi.AtBondList(k));
    BuildBondArray(iconn, bonds, atoms);
}

void SyncMainModelToCore(const AtomArray& atoms, const BondArray& bonds) {
    const auto n = static_cast<int32_t>(atoms.size());
    if (n < 1) return;
    auto& A = Atomi;
    if (!A.Exists() || AtomCounts.AtomCount == 0) {
        AtomCounts.AtomCount = n;
        AllocAtomi(-1);
    } else if (AtomCounts.AtomCount != n) {
        AllocAtomi(2);
        AllocZubiModel(2);
        AtomCounts.AtomCount = n;
        AllocAtomi(-1);
    }
    UnpackAtomsToShared(atoms, &bonds);
    // The record of the current model exists for the new model, and the
    // 2D display shows it.
    InitCurrentModel();
    ResetModelDisplay2D(Display2D.CurrentStyle, 0);
}

} // namespace vek
