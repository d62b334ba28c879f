// Model slots, their ranking and their record group.
#include "core/model/ModelSlots.h"
#include "core/model/SymmetryImages.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vek {

void ResizeModelSlotArray(ModelSlotArray& slots, int n, bool keep) {
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
    if (!keep) {
        slots.assign(m, ViewerModelSlot{});
        return;
    }
    if (m == slots.size()) return;
    slots.resize(m);
}

void FillModelSlot(ViewerModelSlot& slot, const AtomArray* atoms, const BondArray* bonds, const std::vector<float>* values,
                   const AtomImageArray* images) {
    if (atoms) CopyAtomArray(*atoms, slot.Atoms);
    if (bonds) CopyBondArray(*bonds, slot.Bonds);
    if (values)
        for (std::size_t k = 0; k < std::min<std::size_t>(values->size(), ViewerModelSlot::ValueCount); ++k)
            slot.ValueBits[k] = FloatToBits((*values)[k]);
    if (images) CopyAtomImageArray(slot.Images, *images);
}

void ReadModelSlot(const ViewerModelSlot& slot, AtomArray* atoms, BondArray* bonds, std::vector<float>* values,
                   AtomImageArray* images) {
    if (atoms) {
        ResizeAtomArray(*atoms, 0);
        CopyAtomArray(slot.Atoms, *atoms);
    }
    if (bonds) {
        ResizeBondArray(*bonds, 0);
        CopyBondArray(slot.Bonds, *bonds);
    }
    if (images) CopyAtomImageArray(*images, slot.Images);
    if (values)
        for (std::size_t k = 0; k < std::min<std::size_t>(values->size(), ViewerModelSlot::ValueCount); ++k)
            (*values)[k] = BitsToFloat(slot.ValueBits[k]);
}

void AssignModelSlot(const ViewerModelSlot& source, ViewerModelSlot& target) {
    if (&source == &target) return;
    target = ViewerModelSlot{};
    target.Atoms = source.Atoms;
    target.Bonds = source.Bonds;
    target.Images = source.Images;
    target.ValueBits = source.ValueBits;
}

void ResetModelSlotArray(ModelSlotArray& slots, int n) {
    if (n < 0 || n == CountModelSlots(slots)) return;
    ModelSlotArray(static_cast<std::size_t>(n)).swap(slots);
}

void AssignModelSlotArray(const ModelSlotArray& source, ModelSlotArray& target) {
    if (&source == &target) return;
    ResizeModelSlotArray(target, static_cast<int>(source.size()), false);
    for (std::size_t i = 0; i < source.size(); ++i) AssignModelSlot(source[i], target[i]);
}

void AppendModelSlot(ModelSlotArray& slots, const AtomArray* atoms, const std::vector<float>* values, const BondArray* bonds) {
    ResizeModelSlotArray(slots, CountModelSlots(slots) + 1);
    FillModelSlot(slots.back(), atoms, bonds, values);
}

void DropModelSlot(ModelSlotArray& slots, int k) {
    const int n = CountModelSlots(slots);
    if (k < 1 || k >= n) return;
    const ModelSlotArray moved(slots.begin() + k, slots.end());
    for (std::size_t i = 0; i < moved.size(); ++i) AssignModelSlot(moved[i], slots[static_cast<std::size_t>(k - 1) + i]);
}

void AppendModelSlots(ModelSlotArray& target, const ModelSlotArray& source, int n) {
    const std::size_t a = n < 0 ? source.size() : std::min(static_cast<std::size_t>(n), source.size());
    // Copies first: the source may be the target itself.
    const ModelSlotArray added(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(a));
    target.insert(target.end(), added.begin(), added.end());
}

bool TakeBestModelSlot(const ModelSlotArray& slots, std::size_t k, SlotAtomArray& atoms, std::array<uint32_t, 10>* values,
                       SlotBondArray* bonds) {
    atoms.clear();
    if (bonds) bonds->clear();
    if (slots.empty()) return false;
    std::size_t best = 0;
    float lowest = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const float v = slots[i].Value(k);
        if (v < lowest) {
            lowest = v;
            best = i;
        }
    }
    atoms = slots[best].Atoms;
    if (bonds) *bonds = slots[best].Bonds;
    if (values) *values = slots[best].ValueBits;
    return true;
}

int ReplaceWorstModelSlot(ModelSlotArray& slots, const SlotAtomArray& atoms, const std::array<uint32_t, 10>& newValues,
                          std::size_t k, const SlotBondArray& bonds) {
    if (slots.empty()) return 0;
    std::size_t worst = 0;
    float highest = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const float v = slots[i].Value(k);
        if (v > highest) {
            highest = v;
            worst = i;
        }
    }
    if (!(slots[worst].Value(k) > BitsToFloat(newValues[k - 1]))) return 0;
    ViewerModelSlot& s = slots[worst];
    s.Atoms = atoms;
    s.Bonds = bonds;
    s.ValueBits = newValues;
    return static_cast<int>(worst + 1);
}

void SortModelSlots(ModelSlotArray& slots, int k, int f) {
    if (slots.empty() || k == 0) return;
    const std::size_t col = static_cast<std::size_t>(std::abs(k));
    std::vector<float> key(slots.size());
    float highest = -std::numeric_limits<float>::infinity();
    for (const ViewerModelSlot& s : slots) highest = std::max(highest, s.Value(col));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        key[i] = slots[i].Value(col);
        if (f > 0 && k > 0 && slots[i].Value(static_cast<std::size_t>(f)) == 0.0f)
            key[i] = highest + 1000.0f * static_cast<float>(i + 1);
    }
    std::vector<std::size_t> order(slots.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
    if (k < 0) std::reverse(order.begin(), order.end());
    ModelSlotArray sorted;
    sorted.reserve(slots.size());
    for (std::size_t i : order) sorted.push_back(std::move(slots[i]));
    slots = std::move(sorted);
}

float MeanModelSlotValue(const ModelSlotArray& slots, std::size_t k) {
    float sum = 0;
    for (const ViewerModelSlot& s : slots) sum += s.Value(k);
    return sum / static_cast<float>(slots.size());
}

void PrintModelSlotValues(const ModelSlotArray& slots, int c, const std::vector<int>& intPositions, const std::string& title) {
    c = std::clamp(c, 0, 10);
    for (const ViewerModelSlot& s : slots) {
        std::string line = "  ";
        if (!title.empty()) line += std::string(Trimmed(title)) + "  ";
        for (int j = 1; j <= c; ++j) {
            const float v = s.Value(static_cast<std::size_t>(j));
            const bool integer = std::find(intPositions.begin(), intPositions.end(), j) != intPositions.end();
            line += "   " + (integer ? FormatI(static_cast<long long>(std::trunc(static_cast<double>(v))), 10)
                                     : FormatF(static_cast<double>(v), 10, 4));
        }
        if (!WriteListing(line)) {
            WriteListing("  PROGRAM ERROR on writing output file");
            return;
        }
    }
}

int FindModelSlotByValue(const ModelSlotArray& slots, int n, std::size_t k, int v) {
    const int m = std::min(n, static_cast<int>(slots.size()));
    for (int i = 1; i <= m; ++i)
        if (slots[static_cast<std::size_t>(i - 1)].Value(k) == static_cast<float>(v)) return i;
    return 0;
}

void AppendSlotAtom(std::string& out, const SlotAtom& a) {
    AppendFloat(out, a.X);
    AppendFloat(out, a.Y);
    AppendFloat(out, a.Z);
    AppendFloat(out, a.Biso);
    for (float u : a.Uaniso) AppendFloat(out, u);
    AppendFloat(out, a.Occupancy);
    AppendFloat(out, a.SiteFactor);
    AppendFloat(out, a.ZCode);
    AppendInt(out, a.SpeciesCode);
    AppendText(out, a.Label, 16);
    for (int32_t w : a.Image) AppendInt(out, w);
    AppendInt(out, a.BParam);
    AppendInt(out, a.AnnealFlag);
    AppendInt(out, a.Element);
    for (float s : a.SigmaXYZ) AppendFloat(out, s);
    for (uint32_t w : a.Spare) AppendWord(out, w);
}

SlotAtom SlotAtomAt(std::string_view p, std::size_t at) {
    SlotAtom a;
    auto f = [&]() {
        const float v = FloatAt(p, at);
        at += 4;
        return v;
    };
    auto i = [&]() {
        const int32_t v = IntAt(p, at);
        at += 4;
        return v;
    };
    a.X = f();
    a.Y = f();
    a.Z = f();
    a.Biso = f();
    for (float& u : a.Uaniso) u = f();
    a.Occupancy = f();
    a.SiteFactor = f();
    a.ZCode = f();
    a.SpeciesCode = i();
    a.Label = std::string(p.substr(at, 16));
    at += 16;
    for (int32_t& w : a.Image) w = i();
    a.BParam = i();
    a.AnnealFlag = i();
    a.Element = i();
    for (float& s : a.SigmaXYZ) s = f();
    for (uint32_t& w : a.Spare) w = static_cast<uint32_t>(i());
    return a;
}

void AppendSlotBond(std::string& out, const SlotBond& b) {
    AppendInt(out, b.Atom1);
    AppendInt(out, b.Atom2);
    AppendFloat(out, b.Length);
    AppendFloat(out, b.Tolerance);
    AppendInt(out, b.Flag);
}

SlotBond SlotBondAt(std::string_view p, std::size_t at) {
    SlotBond b;
    b.Atom1 = IntAt(p, at);
    b.Atom2 = IntAt(p, at + 4);
    b.Length = FloatAt(p, at + 8);
    b.Tolerance = FloatAt(p, at + 12);
    b.Flag = IntAt(p, at + 16);
    return b;
}

namespace {
std::string IntRecord(int32_t v) {
    std::string s;
    AppendInt(s, v);
    return s;
}
} // namespace

void WriteAtomsAndBonds(RecordSink& out, const AtomArray& atoms, const BondArray& bonds) {
    out.PutRecord(IntRecord(static_cast<int32_t>(atoms.size())));
    if (!atoms.empty()) {
        std::string p;
        p.reserve(atoms.size() * SlotAtom::Bytes);
        for (const SlotAtom& a : atoms) AppendSlotAtom(p, a);
        out.PutRecord(p);
    }
    out.PutRecord(IntRecord(static_cast<int32_t>(bonds.size())));
    if (!bonds.empty()) {
        std::string p;
        p.reserve(bonds.size() * SlotBond::Bytes);
        for (const SlotBond& b : bonds) AppendSlotBond(p, b);
        out.PutRecord(p);
    }
}

bool ReadAtomsAndBonds(RecordSource& in, AtomArray& atoms, BondArray& bonds, ERROR_TYPE& error) {
    error.ClearError();
    ResizeAtomArray(atoms, 0);
    ResizeBondArray(bonds, 0);
    auto fail = [&]() {
        error.SetError("Error on reading structure");
        return false;
    };
    std::string p;
    auto count = [&](int32_t& c) {
        if (!in.GetRecord(p) || p.size() < 4) return false;
        c = IntAt(p, 0);
        return true;
    };
    int32_t a = 0, b = 0;
    if (!count(a)) return fail();
    if (a > 0) {
        // The count is checked against the record before anything is made.
        if (!in.GetRecord(p) || p.size() < static_cast<std::size_t>(a) * SlotAtom::Bytes) return fail();
        ResizeAtomArray(atoms, a, false);
        for (std::size_t j = 0; j < atoms.size(); ++j) atoms[j] = SlotAtomAt(p, j * SlotAtom::Bytes);
    }
    if (!count(b)) return fail();
    if (b > 0) {
        if (!in.GetRecord(p) || p.size() < static_cast<std::size_t>(b) * SlotBond::Bytes) return fail();
        ResizeBondArray(bonds, b, false);
        for (std::size_t j = 0; j < bonds.size(); ++j) bonds[j] = SlotBondAt(p, j * SlotBond::Bytes);
    }
    return true;
}

void WriteModelSlots(RecordSink& out, const ModelSlotArray& slots) {
    out.PutRecord(IntRecord(static_cast<int32_t>(slots.size())));
    for (const ViewerModelSlot& s : slots) {
        WriteAtomsAndBonds(out, s.Atoms, s.Bonds);
        std::string v;
        for (uint32_t w : s.ValueBits) AppendWord(v, w);
        out.PutRecord(v);
    }
}

void ReadModelSlots(RecordSource& in, ModelSlotArray& slots, int32_t& n, ERROR_TYPE& error) {
    error.ClearError();
    auto fail = [&]() { error.SetError("Error on reading structure"); };
    std::string p;
    // A count record of one word; anything else is a read error.
    auto count = [&](int32_t& c) {
        if (!in.GetRecord(p) || p.size() < 4) return false;
        c = IntAt(p, 0);
        return true;
    };
    if (!count(n)) return fail();
    // The slot count comes from the file: slots are added as they are
    // read, so a damaged count allocates nothing it cannot fill.
    ResizeModelSlotArray(slots, 0, false);
    for (int32_t k = 1; k <= n; ++k) {
        ViewerModelSlot& s = slots.emplace_back();
        if (!ReadAtomsAndBonds(in, s.Atoms, s.Bonds, error)) return;
        if (!in.GetRecord(p) || p.size() < ViewerModelSlot::ValuesBytes) return fail();
        for (std::size_t k2 = 0; k2 < ViewerModelSlot::ValueCount; ++k2) s.ValueBits[k2] = WordAt(p, 4 * k2);
    }
}

} // namespace vek
