// The display list of the current model for the 2D structure display.
#include "core/model/Display2D.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "core/model/ModelLoading.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/MathHelpers.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

constexpr double kTwoPiSquared = 2.0 * 3.14159265358979323846 * 3.14159265358979323846;
constexpr float kEightPiSquared = 78.95683520871486f;

bool ModelRecordsExist() {
    return CurrentModel >= 1 && static_cast<std::size_t>(CurrentModel) <= ZubiModel.ModelRecords.size() &&
           ZubiModel.ModelAtomCount.allocated();
}

int32_t ModelAtomCountShown() {
    if (!Atomi.Exists()) return 0;
    const int64_t cap = std::max(0, Molcom.MolcomCapacity - 9 - 8);
    return static_cast<int32_t>(std::clamp<int64_t>(AtomCounts.AtomCount, 0, std::min(Atomi.Columns(), cap)));
}

int32_t SpeciesIndexOf(int32_t code) { return std::abs(code) / 10000; }

// B of atom i, decoded when it carries the -100000 offset.
float DecodedB(std::size_t i) {
    float b = Atomi.AtBiso(i);
    if (b <= -5000.0f) b += 100000.0f;
    return b;
}

void SizeItemTables(std::size_t n) {
    auto& d = Display2D;
    if (d.EllipsoidMatrix.size() < n) {
        d.EllipsoidMatrix.resize(n, Mat3f::Identity());
        d.EllipsoidAxes.resize(n, Mat3f::Identity());
        d.EllipsoidRadii.resize(n, Vec3f(0, 0, 0));
        d.ThermalMode.resize(n, 0);
        d.MadeIsotropic.resize(n, 0);
        d.OuterRadius.resize(n, 0.0f);
        d.AtomColour.resize(n, 0);
    }
    if (d.ItemSpecies.size() < n + 9) d.ItemSpecies.resize(n + 9, 0);
}

// Moves the model by whole cells; true when it moved.
bool CentreModel(int32_t n) {
    auto& d = Display2D;
    bool moved = false;
    for (int k = 1; k <= 3; ++k) {
        double c = 0;
        for (int32_t i = 1; i <= n; ++i) c += Atomi.AtPosition(static_cast<std::size_t>(k), static_cast<std::size_t>(i));
        c /= n;
        float shift = 0;
        while (std::fabs(c) > 1.5) {
            const float step = c >= 1 ? -1.0f : 1.0f;
            shift += step;
            c += step;
        }
        if (c < -0.5) {
            shift += 1.0f;
            c += 1.0;
        }
        float lo = 99.0f, hi = -99.0f;
        for (int32_t i = 1; i <= n; ++i) {
            float& x = Atomi.AtPosition(static_cast<std::size_t>(k), static_cast<std::size_t>(i));
            x += shift;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        d.ModelExtent[static_cast<std::size_t>(k - 1)] = lo;
        d.ModelExtent[static_cast<std::size_t>(k + 2)] = hi;
        if (shift != 0) moved = true;
    }
    return moved;
}

void WriteBackPositions(int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (SpeciesIndexOf(Atomi.AtCode(k)) == 0) continue;
        const std::array<float, 6> v{Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k),
                                     Atomi.AtPosition(4, k), Atomi.AtPosition(5, k), DecodedB(k)};
        ModelArrayAccess(i, 6, Atomi.AtLabel.Get(k), SpeciesIndexOf(Atomi.AtCode(k)), v);
    }
    ModelArrayAccess(0, 100, "", 0, {});
}

// The warning of an atom made isotropic.
void WarnAnisotropic(std::size_t i) {
    std::string text = "Problems with anisotropic thermal parameters of atom " + Padded(Atomi.AtLabel.Get(i), 16) +
                       ": set to isotropic.";
    CollapseBlanks(text);
    ShowMessage("W A R N I N G ...", text, MessageKinds.MsgWarning);
}

void IsotropicEllipsoidOf(std::size_t item, float u, float s2) {
    auto& d = Display2D;
    const float inv = 1.0f / (u * s2);
    d.EllipsoidMatrix[item - 1] = Mat3f::FromRows(inv, 0, 0, 0, inv, 0, 0, 0, inv);
    d.EllipsoidAxes[item - 1] = Mat3f::Identity();
    const float r = std::sqrt(u);
    d.EllipsoidRadii[item - 1] = Vec3f(r, r, r);
}

Mat3f Scaled(Mat3f m, float f) {
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) m(r, c) *= f;
    return m;
}

// Uf of the stored terms of model atom i.
Mat3f StoredFractionalU(std::size_t i) {
    const auto t = [&](std::size_t k) { return static_cast<float>(static_cast<double>(Atomi.AtAniso(k, i)) / kTwoPiSquared); };
    return Mat3f::FromRows(t(1), t(2) / 2, t(3) / 2, t(2) / 2, t(4), t(5) / 2, t(3) / 2, t(5) / 2, t(6));
}

// The checked ellipsoid of Uf (double precision); false when a check fails.
bool CheckedEllipsoid(const Mat3f& ufIn, Mat3f& inverse, Vec3f& radii, Mat3f& axes) {
    Mat3d uf, md;
    const Mat3f& m = DisplayOrthMatrix();
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            uf(r, c) = ufIn(r, c);
            md(r, c) = m(r, c);
        }
    // Uc = M Uf Mᵀ.
    const Mat3d uc = md * uf * md.Transposed();
    const double det = uc.Determinant();
    if (std::fabs(det) < 1e-15) return false;
    const Mat3d a = uc.Inverse();
    double values[3];
    Mat3d vectors;
    SymmetricEigen3(a, values, vectors);
    for (int k = 0; k < 3; ++k)
        for (int l = k + 1; l < 3; ++l) {
            double dot = 0;
            for (int r = 1; r <= 3; ++r) dot += vectors(r, k + 1) * vectors(r, l + 1);
            if (std::fabs(dot) > 1e-6) return false;
        }
    for (int k = 0; k < 3; ++k) {
        if (!(values[k] > 0)) return false;
        const double rms = 1.0 / std::sqrt(std::fabs(values[k]));
        if (rms > 2.0) return false;
        radii(k + 1) = static_cast<float>(rms);
        double len = 0;
        for (int r = 1; r <= 3; ++r) len += vectors(r, k + 1) * vectors(r, k + 1);
        len = std::sqrt(len);
        for (int r = 1; r <= 3; ++r) axes(r, k + 1) = static_cast<float>(len > 1e-15 ? vectors(r, k + 1) / len : vectors(r, k + 1));
    }
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) inverse(r, c) = static_cast<float>(a(r, c));
    return true;
}

// The ellipsoid of model atom i; false when the check fails.
bool AnisoEllipsoidOf(std::size_t i, float s2) {
    auto& d = Display2D;
    Mat3f a, axes;
    Vec3f radii;
    if (!CheckedEllipsoid(StoredFractionalU(i), a, radii, axes)) return false;
    d.EllipsoidMatrix[i - 1] = Scaled(a, 1.0f / s2);
    d.EllipsoidAxes[i - 1] = axes;
    d.EllipsoidRadii[i - 1] = radii;
    return true;
}

void IsotropicFallback(int32_t atom, Mat3f& tensor, Vec3f& radii, Mat3f& axes) {
    const auto k = static_cast<std::size_t>(atom);
    WarnAnisotropic(k);
    auto& d = Display2D;
    if (k >= 1 && k <= d.ThermalMode.size()) d.ThermalMode[k - 1] = 2;
    if (k >= 1 && k <= d.MadeIsotropic.size()) d.MadeIsotropic[k - 1] = 1;
    const float u = std::max(DecodedB(k) / kEightPiSquared, 1e-7f);
    tensor = Mat3f::FromRows(1 / u, 0, 0, 0, 1 / u, 0, 0, 0, 1 / u);
    axes = Mat3f::Identity();
    const float r = std::sqrt(u);
    radii = Vec3f(r, r, r);
}

bool ModelAtomExists(int32_t atom) { return Atomi.Exists() && atom >= 1 && atom <= Atomi.Columns(); }

} // namespace

float EllipsoidScaleOf(float p) {
    if (p <= 0.975f) return ((((23.326f * p - 55.693f) * p + 51.552f) * p - 22.75f) * p + 6.447f) * p + 0.296f;
    return 141.072f * p - 136.496f;
}

void IsotropicEllipsoid(int32_t i) {
    auto& d = Display2D;
    if (!ModelAtomExists(i) || static_cast<std::size_t>(i) > d.EllipsoidMatrix.size()) return;
    const auto k = static_cast<std::size_t>(i);
    float u = DecodedB(k) / kEightPiSquared;
    if (u <= 1e-7f) {
        const float ball = Molcom.Exists() && k <= Molcom.McRadius.size() ? Molcom.McRadius(k) : 0.0f;
        u = ball * ball;
    }
    if (u <= 0) u = 1e-7f;
    IsotropicEllipsoidOf(k, u, Display2D.EllipsoidScale * Display2D.EllipsoidScale);
}

bool AnisoEllipsoid(int32_t atom, Mat3f& tensor, Vec3f& radii, Mat3f& axes, int32_t& isotropic) {
    if (!ModelAtomExists(atom)) return false;
    if (CheckedEllipsoid(tensor, tensor, radii, axes)) return true;
    IsotropicFallback(atom, tensor, radii, axes);
    isotropic = 1;
    return false;
}

void AnisoFallback(int32_t atom, Mat3f& tensor, Vec3f& radii, Mat3f& axes) {
    if (ModelAtomExists(atom)) IsotropicFallback(atom, tensor, radii, axes);
}

void ShiftModelIntoCell(int32_t mode) {
    const int32_t n = ModelAtomCountShown();
    if (n < 1) return;
    if (CentreModel(n) && mode > 0 && ModelRecordsExist()) WriteBackPositions(n);
}

void AppendPendingTraceAtoms() {
    auto& d = Display2D;
    const int32_t n = std::max(0, AtomCounts.AtomCount);
    const int64_t room = std::max<int64_t>(0, std::min<int64_t>(Atomi.Columns(), std::max(0, Molcom.MolcomCapacity - 9 - 8)) - n);
    const auto e = static_cast<int32_t>(std::min<int64_t>(room, static_cast<int64_t>(d.PendingTracePoints.size())));
    if (e < static_cast<int32_t>(d.PendingTracePoints.size()))
        WriteListing(" " + std::to_string(d.PendingTracePoints.size() - static_cast<std::size_t>(e)) +
                     " trace points do not fit into the atom list of the model");
    for (int32_t k = 1; k <= e; ++k) {
        const auto i = static_cast<std::size_t>(n + k);
        const Vec3f& x = d.PendingTracePoints[static_cast<std::size_t>(k - 1)];
        for (int r = 1; r <= 3; ++r) Atomi.AtPosition(static_cast<std::size_t>(r), i) = x(r);
        Atomi.AtPosition(4, i) = 100.0f;
        Atomi.AtPosition(5, i) = 1.0f;
        Atomi.AtBiso(i) = 3.0f;
        Atomi.AtCode(i) = 10000;
        for (std::size_t t = 1; t <= 6; ++t) Atomi.AtAniso(t, i) = 0;
    }
    auto& list = Atomi.AtBondList;
    if (list.allocated() && list.size() >= 1) {
        int32_t count = std::max(0, list(1));
        const auto room2 = static_cast<int32_t>((list.size() - 1) / 3);
        int32_t dropped = 0;
        for (const auto& b : d.PendingTraceBonds) {
            if (b[0] < 1 || b[1] < 1 || b[0] > e || b[1] > e) continue;
            if (count >= room2) {
                ++dropped;
                continue;
            }
            ++count;
            list(static_cast<std::size_t>(3 * count - 1)) = b[0] + n;
            list(static_cast<std::size_t>(3 * count)) = b[1] + n;
            list(static_cast<std::size_t>(3 * count + 1)) = b[2];
        }
        list(1) = count;
        if (dropped > 0)
            WriteListing(" " + std::to_string(dropped) + " trace bonds do not fit into the bond list of the model");
    }
    AtomCounts.AtomCount = n + e;
    d.PendingTracePoints.clear();
    d.PendingTraceBonds.clear();
}

void FillDisplayList(int32_t mode) {
    auto& d = Display2D;
    if (!Molcom.Exists()) AllocMolcom(1);
    // 1. Reset.
    for (int32_t i = 1; i <= Molcom.MolcomCapacity; ++i) {
        const auto k = static_cast<std::size_t>(i);
        Molcom.McLabel.Set(k, "");
        Molcom.McParent(k) = 0;
    }
    d.AtomColour.assign(d.AtomColour.size(), 0);
    d.LabelOffsets.assign(static_cast<std::size_t>(std::max(0, Molcom.MolcomCapacity)), {0.0f, 0.0f});
    d.BondCapacity = Molcom.MolcomCapacity2;
    d.EllipsoidProbability = 0.5f;
    const bool records = ModelRecordsExist();
    // 2. Without model records the model shown is the kept one, as long as
    // it holds atoms: an empty kept model leaves the working atoms alone.
    if (mode >= 1 && !records && Atomi.Exists() && KeptModel.Kept.Count >= 1) {
        int32_t value = 0;
        SaveModelFigures(2, value);
    }
    // Just after a model file was loaded the reflection counts saved before
    // come back (a backup that holds no reflections would only wipe them)
    // and the working model is the current model record. The first display
    // takes the flag: later displays show the working model with its edits.
    if (mode == 1 && records && ModelLoadSettings.ModelLoaded == 1) {
        ModelLoadSettings.ModelLoaded = 2;
        if (ReflectionCountsBackup.Word(1) != 0) RestoreReflectionCounts();
        const int32_t ops = ReflLimits.ExpandToP1 == 1 ? std::max(1, SymmetryData.opCount) : 1;
        ReflectionStoreSize.nreflDim = ReflectionCounts.nrefl * ops;
        LoadCurrentModel();
    }
    // 3-4. Centring and its write-back.
    if (const int32_t shown = ModelAtomCountShown(); d.KeepPosition == 0 && shown >= 1) {
        for (int32_t i = 1; i <= shown; ++i)
            if (static_cast<std::size_t>(i) <= d.MadeIsotropic.size()) d.MadeIsotropic[static_cast<std::size_t>(i - 1)] = 0;
        std::fill(d.AtomMarks.begin(), d.AtomMarks.begin() + std::min<std::ptrdiff_t>(shown, static_cast<std::ptrdiff_t>(d.AtomMarks.size())), 0);
        if (CentreModel(shown) && mode >= 1 && records) WriteBackPositions(shown);
    }
    // 5. Ellipsoid scale: the surface xᵀ (A / s²) x = 1 encloses the probability p.
    d.EllipsoidScale = EllipsoidScaleOf(d.EllipsoidProbability);
    const float s2 = d.EllipsoidScale * d.EllipsoidScale;
    // 6. Pending trace points become atoms of species 1, their bonds join
    // the model's bond list.
    if (d.TraceMode == 1 && !d.PendingTracePoints.empty()) AppendPendingTraceAtoms();
    const int32_t n = ModelAtomCountShown();
    // 7. Display entries.
    SizeItemTables(static_cast<std::size_t>(n) + 1);
    const Mat3f& m = DisplayOrthMatrix();
    d.DisplayAtomCount = n;
    d.AsymAtomCount = n;
    bool anyIsotropic = false;
    for (int32_t i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int32_t species = SpeciesIndexOf(Atomi.AtCode(k));
        d.ItemSpecies[k - 1] = species;
        SetItemXYZ(i, m * Vec3f(Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k)));
        Molcom.McLabel.Set(k, Atomi.AtLabel.Get(k));
        Molcom.McLabelShown(k) = 1;
        Molcom.McOrder(k) = i;
        int32_t table = species > kMaxSpecies || species < 1 ? 1 : species;
        int32_t colour = 2; // a peak
        if (species != 0) colour = d.ColourBase + (table <= CrystalData.nSpecies ? CrystalData.speciesZ(table) : 0);
        Molcom.McColumn13(k).SetInt(colour);
        d.AtomColour[k - 1] = colour;
        // An item keeps a style of its own: the 2D display's reset decides
        // whether every item takes the current style.
        if (Molcom.McColour(k) == 0) Molcom.McColour(k) = d.CurrentStyle;
        const float r = CrystalData.speciesCovRadius(table);
        Molcom.McRadius(k) = r / 3.0f;
        d.OuterRadius[k - 1] = 2 * r;
        if (Molcom.McParent(k) == 0) Molcom.McParent(k) = i;
        if (Molcom.McSymmetry(k) == 0) Molcom.McSymmetry(k) = 1555;
        if (mode != 1) continue;
        // 8. Thermal ellipsoid.
        const float b = DecodedB(k);
        if (!(Atomi.AtAniso(1, k) > 0)) {
            float u = b / kEightPiSquared;
            if (u <= 1e-7f) u = (r / 3.0f) * (r / 3.0f);
            IsotropicEllipsoidOf(k, u, s2);
        } else if (!AnisoEllipsoidOf(k, s2)) {
            Mat3f tensor, axes;
            Vec3f radii;
            IsotropicFallback(i, tensor, radii, axes);
            d.EllipsoidMatrix[k - 1] = Scaled(tensor, 1.0f / s2);
            d.EllipsoidAxes[k - 1] = axes;
            d.EllipsoidRadii[k - 1] = radii;
            anyIsotropic = true;
        }
    }
    Molcom.MolcomCount = n;
    // 9. Atoms made isotropic, in the model and its record.
    if (anyIsotropic) {
        for (int32_t i = 1; i <= n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (d.MadeIsotropic[k - 1] == 0) continue;
            d.MadeIsotropic[k - 1] = 0;
            if (records) {
                const std::array<float, 6> v{Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k),
                                             Atomi.AtPosition(4, k), Atomi.AtPosition(5, k), DecodedB(k)};
                ModelArrayAccess(i, 3, Atomi.AtLabel.Get(k), SpeciesIndexOf(Atomi.AtCode(k)), v);
            }
            for (std::size_t t = 1; t <= 6; ++t) Atomi.AtAniso(t, k) = 0;
            if (k <= Atomi.AtThermalKind.size()) Atomi.AtThermalKind(k) = 2;
        }
        if (records) ModelArrayAccess(0, 100, "", 0, {});
    }
    // 10. The cell frame.
    d.LabelsFixed = 0;
    d.BondCount = 0;
    AddCellCornerAtoms();
    d.ModelAtomsShown = d.DisplayAtomCount;
}

void EllipsoidMatricesToParameters(std::vector<std::array<float, 6>>& terms) {
    const auto& d = Display2D;
    const int32_t n = std::min<int32_t>(d.DisplayAtomCount, static_cast<int32_t>(d.EllipsoidMatrix.size()));
    terms.assign(static_cast<std::size_t>(std::max(n, 0)), {});
    const Mat3f& f = DisplayFracMatrix();
    const double s2 = static_cast<double>(d.EllipsoidScale) * d.EllipsoidScale;
    Mat3d fd;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) fd(r, c) = f(r, c);
    for (int32_t i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (Molcom.McRadius(k) < 0) continue;
        Mat3d a;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) a(r, c) = d.EllipsoidMatrix[k - 1](r, c) * s2;
        if (std::fabs(a.Determinant()) < 1e-15) continue;
        const Mat3d uf = fd * a.Inverse() * fd.Transposed();
        terms[k - 1] = {static_cast<float>(kTwoPiSquared * uf(1, 1)), static_cast<float>(2 * kTwoPiSquared * uf(1, 2)),
                        static_cast<float>(2 * kTwoPiSquared * uf(1, 3)), static_cast<float>(kTwoPiSquared * uf(2, 2)),
                        static_cast<float>(2 * kTwoPiSquared * uf(2, 3)), static_cast<float>(kTwoPiSquared * uf(3, 3))};
    }
}

std::array<float, 6> DefaultViewAngles(const Vec3f& v) {
    const float len = std::sqrt(v.dot(v));
    const float r = len > 0 ? std::clamp(std::sqrt(v(1) * v(1) + v(2) * v(2)) / len, -1.0f, 1.0f) : 1.0f;
    float tilt = std::acos(r) * 57.29577951308232f;
    if (v(3) < 0) tilt = -tilt;
    return {tilt, -v(1), v(2), 4.0f, 1.0f, 0.0f};
}

void StoreDisplayBonds() {
    auto& d = Display2D;
    auto& list = Atomi.AtBondList;
    if (!list.allocated() || !Molcom.Exists()) return;
    const int32_t wanted = std::max(0, d.BondCount - d.ExtraBondCount);
    const int32_t room = static_cast<int32_t>((list.size() - 1) / 3);
    const int32_t n = std::min(wanted, room);
    if (n < wanted)
        WriteListing(" " + std::to_string(wanted - n) + " display bonds do not fit into the bond list of the model");
    list(1) = n;
    for (int32_t k = 1; k <= n; ++k)
        for (std::size_t w = 1; w <= 3; ++w)
            list(static_cast<std::size_t>(3 * k - 2) + w) = Molcom.McBonds(w, static_cast<std::size_t>(k));
}

void FillDisplayListWithBonds(int32_t mode) {
    auto& d = Display2D;
    FillDisplayList(mode == 15 ? 0 : 1);
    int32_t used = 0;
    MoleculePrincipalAxes(used, 1);
    if (used > 0) d.ViewAngles = DefaultViewAngles(d.ViewingVector);
    auto& list = Atomi.AtBondList;
    if (!list.allocated() || list(1) == -1) {
        InitDrawingWithBonds(1);
        StoreDisplayBonds();
        return;
    }
    // The stored bonds of the model as display bonds.
    InitDrawingAtoms(1);
}

} // namespace vek
